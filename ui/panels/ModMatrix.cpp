/*
 * Runs the modulation page: it shows the routes of the selected source and turns each edit into an
 * undo step that carries the whole source table. An edit reads the engine's table into pageCopy,
 * changes it there and hands the old and new tables to performStep. The undo manager then runs the
 * step's function, which ends in applyAddedState, where overlay, tiles, engine and route
 * parameters are brought in line. Gestures on the route parameters take the same path through
 * RouteEdits and recordRouteEdit. A step finds its page through a weak pointer or the list of live
 * pages, and falls back to the processor alone.
 */
#include "ui/panels/ModMatrix.h"

#include "core/ParameterChoices.h"
#include "core/ParameterRegistration.h"
#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/panels/EnvelopePanel.h"
#include "ui/panels/LfoPanel.h"
#include "ui/panels/MatrixRoutes.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterHandOff.h"

namespace quarn
{
// Indexed by source number, so the order must follow Sources: 0 to 3 are "lfo", 4 to 7 "eg", 8 to
// 17 "modTransform", 18 to 21 "buttonOn" and 22 "modTransform" again.
const std::array<juce::String, Sources::numNamedSources> modSourceColourNames {
    "lfo",          "lfo",          "lfo",          "lfo",          "eg",           "eg",           "eg",           "eg",
    "modTransform", "modTransform", "modTransform", "modTransform", "modTransform", "modTransform", "modTransform", "modTransform",
    "modTransform", "modTransform", "buttonOn",     "buttonOn",     "buttonOn",     "buttonOn",     "modTransform",
};

namespace
{
    // The limit on routes added per source equals the number of mirrored routes, so a route added
    // here has parameters of its own.
    constexpr int maxRoutes = ModulationMatrix::numRoutesPerPage;

    // The pages alive now (message thread only), so that a step whose own page has gone shows its
    // table on the page of an editor opened since.
    juce::Array<V2ModMatrix*>& livePages()
    {
        static juce::Array<V2ModMatrix*> pages;
        return pages;
    }
} // namespace

//==============================================================================
V2MatrixUndoableAction::V2MatrixUndoableAction (const Sources& s, const Destinations& d, const ModulationMatrix::SourceTable& n,
                                                const ModulationMatrix::SourceTable& o, Function performFn, Function undoFn)
    : source (s), destination (d), newState (n), oldState (o), performFunction (std::move (performFn)), undoFunction (std::move (undoFn))
{
}

// False tells the undo manager that the step failed, and it then does not keep the action. The
// function receives a copy of the table, so newState is still intact for a later redo.
bool V2MatrixUndoableAction::perform()
{
    if (performFunction == nullptr)
        return false;
    performFunction (source, destination, newState);
    return true;
}

// A false result here makes the undo manager clear its history.
bool V2MatrixUndoableAction::undo()
{
    if (undoFunction == nullptr)
        return false;
    undoFunction (source, destination, oldState);
    return true;
}

// The undo manager sums these sizes to decide when to drop old steps. Memory that the route
// vectors hold elsewhere is not counted.
int V2MatrixUndoableAction::getSizeInUnits() { return (int) sizeof (*this); }

//==============================================================================
// Turns each gesture on a route's intensity or enable parameter into one matrix step for the
// source "MM row" named when it began. The parameter's own change stays out of the undo history:
// undone later it would land on whatever source "MM row" names by then.
class V2ModMatrix::RouteEdits : private juce::AudioProcessorParameter::Listener
{
public:
    RouteEdits (V2ModMatrix& p, TavorineAudioProcessor& proc) : page (p), processor (proc)
    {
        // The "destination" parameters are not watched. An id that the processor does not have is
        // skipped, so the list holds only valid pointers.
        for (int i = 0; i < maxRoutes; ++i)
            for (const char* name : { "enable", "intensity" })
                if (auto* parameter = processor.getValueTreeState().getParameter (MatrixRoutes::routeParameterId (i, name)))
                {
                    parameters.push_back (parameter);
                    parameter->addListener (this);
                }
    }

    ~RouteEdits() override
    {
        // The parameters belong to the processor and outlive the page; a listener left registered
        // would be called after its deletion.
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

private:
    void parameterValueChanged (int index, float) override
    {
        // Host automation arrives on other threads, and outside gestures: it is not a step.
        if (! ParameterHandOff::isMessageThread() || openGestures == 0)
            return;
        // The callback brings only an index, so the watched parameter is looked up by it. This
        // runs for each change within a gesture, not once at its end.
        for (auto* parameter : parameters)
            if (parameter->getParameterIndex() == index)
                keepOutOfHistory (processor.getValueTreeState(), *parameter);
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (! ParameterHandOff::isMessageThread())
            return;

        if (starting)
        {
            // Overlapping gestures count as one: with two controls held the count goes 0, 1, 2, 1,
            // 0, and only the first start takes the snapshot and only the last end records.
            if (openGestures++ == 0)
            {
                // The source is fixed here because "MM row" may name another one by the time the
                // gesture ends.
                source = MatrixRoutes::selectedRow (processor);
                before = processor.getModulationSources();
            }
        }
        else if (openGestures > 0 && --openGestures == 0)
        {
            // The changes are already in the engine, so its present table is the "after" state. An
            // end whose start was not counted, as when this object was made in mid-gesture, never
            // gets here.
            page.recordRouteEdit (source, before, processor.getModulationSources());
        }
    }

    V2ModMatrix& page;
    TavorineAudioProcessor& processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    int openGestures = 0;
    int source = 0;
    // Set together with source when the first gesture opens, and meaningful only while
    // openGestures is above 0.
    ModulationMatrix::SourceTable before;
};

//==============================================================================
V2ModMatrix::V2ModMatrix (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    processor->getPresetManager().addListener (this);

    const auto& shortNames = ParameterChoices::modSourceShortNames;
    for (int s = 0; s < numTiles; ++s)
    {
        // Ownership goes to components; the arrays keep plain pointers for access by source
        // number, valid until the destructor empties components.
        auto tile = std::make_unique<V2ModSource> (editor, processor, s, shortNames[(size_t) s], modSourceColourNames[(size_t) s]);
        tiles[(size_t) s] = tile.get();
        addAndMakeVisible (*tile);
        tile->addListener (this);
        components.push_back (std::move (tile));
    }

    auto destinations = std::make_unique<V2ModDestinationOverlay> (editor, processor);
    overlay = destinations.get();
    // Added hidden; sourceDestinationsRequested shows it.
    addChildComponent (*overlay);
    overlay->addListener (this);
    components.push_back (std::move (destinations));

    for (int i = 0; i < 4; ++i)
    {
        auto lfo = std::make_unique<V2Lfo> (editor, processor, i);
        auto eg = std::make_unique<V2Eg> (editor, processor, i);
        lfos[(size_t) i] = lfo.get();
        egs[(size_t) i] = eg.get();
        addChildComponent (*lfo);
        addChildComponent (*eg);
        components.push_back (std::move (lfo));
        components.push_back (std::move (eg));
    }

    for (int s = 0; s < numTiles; ++s)
    {
        // One is made for every tile, including the first eight, whose place in panels is taken by
        // an LFO or envelope panel.
        auto transform = std::make_unique<V2Transform> (editor, processor, s, juce::String (shortNames[(size_t) s]),
                                                        modSourceColourNames[(size_t) s], s == Sources::random);
        transforms[(size_t) s] = transform.get();
        addChildComponent (*transform);
        transform->addListener (this);
        components.push_back (std::move (transform));
    }

    lfos[0]->setVisible (true);
    lfos[1]->setVisible (true);
    // Maps a source number to its editing panel: 2 gives lfos[2], 5 gives egs[1] and 9 gives
    // transforms[9].
    for (int n = 0; n < numPanels; ++n)
        panels[(size_t) n] = n < 4 ? static_cast<V2ComponentHelper*> (lfos[(size_t) n])
                           : n < 8 ? static_cast<V2ComponentHelper*> (egs[(size_t) (n - 4)])
                                   : static_cast<V2ComponentHelper*> (transforms[(size_t) n]);

    routeEdits = std::make_unique<RouteEdits> (*this, *processor);
    livePages().add (this);

    // Comes last because it uses the tiles and panels built above. It also writes "MM row", so
    // opening the page changes the selected source for the host too. RouteEdits ignores these
    // writes, as no gesture is open.
    sourceSelected (Sources::lfo2);
}

V2ModMatrix::~V2ModMatrix()
{
    // Leaves the list first, so that no undo step can pick a page that is being taken apart.
    livePages().removeFirstMatchingValue (this);
    // Stops the parameter callbacks while the page they report to is still whole.
    routeEdits.reset();
    processor->getPresetManager().removeListener (this);
    for (auto* tile : tiles)
        tile->removeListener (this);
    for (auto* transform : transforms)
        transform->removeListener (this);
    overlay->removeListener (this);

    // A vector's own destructor does not promise an order, so the loop fixes it: last added, first
    // deleted.
    while (! components.empty())
        components.pop_back();
}

//==============================================================================
void V2ModMatrix::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2ModMatrix::resized()
{
    updateLayoutMetrics();
    const int w = getWidth(), h = getHeight(), k = knobSize;
    // Integer division: a width of 1110 gives tiles of 50, with tile 3 at x = 153. Tile 22 has no
    // panel and gets no bounds.
    const int t = w / numPanels;

    for (int n = 0; n < numPanels; ++n)
        tiles[(size_t) n]->setBounds (3 + n * t, 0, t, k);

    // Children get the reference height before their bounds, because setBounds can call their
    // resized() at once.
    const int r = referenceHeight > 0 ? referenceHeight : h;
    overlay->referenceHeight = r;
    overlay->setBounds (0, 0, w, k);

    for (int n = 0; n < numPanels; ++n)
    {
        auto* panel = panels[(size_t) n];
        panel->referenceHeight = r;
        // Even sources take the left half and odd ones the right. The pairs lie on top of each
        // other, which works because sourceSelected shows one pair at a time.
        panel->setBounds ((n % 2) == 0 ? 0 : w / 2, k, w / 2, h - k);
    }
}

//==============================================================================
void V2ModMatrix::tellListeners (bool active, int destination, const juce::String& colourName, bool routed)
{
    // Without an editor there is nobody to tell, and the call does nothing.
    if (editor != nullptr)
        editor->callListeners ([&] (TavorineAudioProcessorEditor::Listener& l) { l.modulationDisplayChanged (active, destination, colourName, routed); });
}

void V2ModMatrix::refreshSourceTiles()
{
    for (int s = 0; s < numTiles; ++s)
        tiles[(size_t) s]->setHasRoutes (! pageCopy[(size_t) s].routes.empty());

    // Reports the routes of every source as routed but not active, which also ends a highlight on
    // them. A destination fed by sources 0 and 5 is reported twice, with the colour of source 5
    // last.
    for (int s = 0; s < numTiles; ++s)
        for (const auto& route : pageCopy[(size_t) s].routes)
            tellListeners (false, route.destination_index, modSourceColourNames[(size_t) s], true);
}

void V2ModMatrix::writeRowParameters (int source) { MatrixRoutes::writeRowParameters (*processor, source, pageCopy); }

void V2ModMatrix::sourceHighlighted (int source, bool on)
{
    // While the overlay is open the highlight belongs to the source it lists, so passing over
    // other tiles must not alter it. Callers that need a change make it before showing the overlay
    // or after hiding it.
    if (overlay->isVisible() || source < 0 || source >= numTiles)
        return;
    for (const auto& route : pageCopy[(size_t) source].routes)
        tellListeners (on, route.destination_index, modSourceColourNames[(size_t) source], true);
}

void V2ModMatrix::sourceSelected (int source)
{
    if (source < 0 || source >= numPanels)
        return;

    // "MM row" must change first: writeRowParameters does nothing unless it already names this
    // source.
    MatrixRoutes::writeMirror (*processor, "MM row", (float) source);
    // Gestures on the route parameters change the engine's table directly, so the page's copy is
    // read again before it is shown.
    pageCopy = processor->getModulationSources();
    refreshSourceTiles();
    writeRowParameters (source);

    for (int n = 0; n < numPanels; ++n)
    {
        tiles[(size_t) n]->setShown (false);
        panels[(size_t) n]->setVisible (false);
    }

    // Clearing the lowest bit gives the pair: 9 and 8 both show 8 and 9. numPanels is even, so the
    // odd partner is always in range.
    const int even = source & ~1, odd = even + 1;
    for (int n : { even, odd })
    {
        panels[(size_t) n]->setVisible (true);
        panels[(size_t) n]->resized();
        tiles[(size_t) n]->setShown (true);
    }
    for (int n = 0; n < numPanels; ++n)
        tiles[(size_t) n]->repaint();
}

void V2ModMatrix::sourceDestinationsRequested (int source)
{
    if (source < 0 || source >= numPanels)
        return;

    sourceSelected (source);
    // Has to come before the overlay is shown, since sourceHighlighted returns early once it is
    // visible.
    sourceHighlighted (source, true);

    overlay->setVisible (true);
    overlay->setSource (source);
    overlay->setSourceColour (getThemeColour (modSourceColourNames[(size_t) source]));
    tiles[(size_t) source]->setHasRoutes (! pageCopy[(size_t) source].routes.empty());
    overlay->setRoutes (pageCopy[(size_t) source].routes);
}

void V2ModMatrix::overlayClosed (int source)
{
    // Hidden first, or the call that ends the highlight would be ignored.
    overlay->setVisible (false);
    sourceHighlighted (source, false);
}

//==============================================================================
V2MatrixUndoableAction::Function V2ModMatrix::stepFunction (Apply kind)
{
    // The action can outlive the page, so the function holds a weak pointer to it and keeps the
    // processor separately.
    const juce::Component::SafePointer<V2ModMatrix> madeBy (this);
    auto* owner = processor;
    return [madeBy, owner, kind] (Sources source, Destinations destination, ModulationMatrix::SourceTable table) {
        V2ModMatrix* page = madeBy.getComponent();
        // With several pages on the same processor, the one opened last is taken.
        if (page == nullptr)
            for (auto* live : livePages())
                if (live->processor == owner)
                    page = live;

        if (page == nullptr)
            MatrixRoutes::applyTable (*owner, source, table);
        else if (kind == Apply::added)
            page->applyAddedState (source, std::move (table));
        else
            page->applyRemovedState (source, destination, std::move (table));
    };
}

void V2ModMatrix::performStep (Sources source, Destinations destination, const ModulationMatrix::SourceTable& newState,
                               const ModulationMatrix::SourceTable& oldState, Apply performKind, Apply undoKind)
{
    // The undo manager takes ownership and performs the action at once, so the edit is applied
    // here and not by the caller. The action copies both tables, so passing pageCopy is fine even
    // though applying the step overwrites it.
    processor->getUndoManager().perform (
        new V2MatrixUndoableAction (source, destination, newState, oldState, stepFunction (performKind), stepFunction (undoKind)));
}

void V2ModMatrix::destinationAdded (Sources source, Destinations destination)
{
    if (source < 0 || source >= numPanels || destination <= Destinations::none || destination >= ModulationMatrix::numDestinations)
        return;

    processor->beginUndoStep();
    // Starts from the engine's table, not the page's older copy. The step stores every source, so
    // a stale copy would put back old values for the others as well.
    pageCopy = processor->getModulationSources();
    const auto before = pageCopy;
    auto& routes = pageCopy[(size_t) source].routes;
    // With five routes present a sixth is refused, before the engine or the history is touched.
    if ((int) routes.size() >= maxRoutes)
        return;

    // A new route starts at intensity 1.0, enabled and editable.
    routes.push_back ({ destination, 1.0, true, true });
    // Undone, the table saved before comes back whole: a route to the same destination that was
    // there already stays.
    performStep (source, destination, pageCopy, before, Apply::added, Apply::removed);
}

void V2ModMatrix::destinationRemoved (Sources source, Destinations destination, int route)
{
    if (source < 0 || source >= numPanels)
        return;

    processor->beginUndoStep();
    pageCopy = processor->getModulationSources();
    const auto before = pageCopy;
    auto& routes = pageCopy[(size_t) source].routes;

    // Only the clicked row's route goes; a table changed meanwhile shows as it is.
    if (route < 0 || route >= (int) routes.size() || routes[(size_t) route].destination_index != destination)
    {
        // Only the overlay's list is refreshed; no step is recorded.
        if (overlay->getSource() == source)
            overlay->setRoutes (routes);
        return;
    }

    // Later routes move down by one: with route 1 of three removed, the former route 2 becomes
    // route 1 and its values are mirrored into the MM1 parameters.
    routes.erase (routes.begin() + route);
    performStep (source, destination, pageCopy, before, Apply::removed, Apply::added);
}

void V2ModMatrix::recordRouteEdit (int source, const ModulationMatrix::SourceTable& before, const ModulationMatrix::SourceTable& after)
{
    // A gesture that ends where it began, such as a knob turned and brought back, leaves no step.
    if (source < 0 || source >= ModulationMatrix::numSources
        || MatrixRoutes::sameRoutes (before[(size_t) source].routes, after[(size_t) source].routes))
        return;

    // One step per gesture, however many pages of this processor heard it.
    for (auto* live : livePages())
        if (live->processor == processor)
            if (live != this)
                return;
            else
                break;

    // Into the transaction that the control opened for its gesture.
    performStep ((Sources) source, Destinations::none, after, before, Apply::added, Apply::added);
}

void V2ModMatrix::applyAddedState (Sources source, ModulationMatrix::SourceTable table)
{
    if (source < 0 || source >= ModulationMatrix::numSources)
        return;

    // The copy is replaced first, because everything below reads from it.
    pageCopy = std::move (table);
    const auto& routes = pageCopy[(size_t) source].routes;

    // The overlay may be listing another source's routes.
    if (overlay->getSource() == source)
        overlay->setRoutes (routes);
    refreshSourceTiles();
    // The engine gets the table before the route parameters are written, so the mirrored values
    // describe what it already holds.
    processor->setModulationSources (pageCopy);
    writeRowParameters (source);

    // refreshSourceTiles has just reported these routes as not active, so they are lit again while
    // the overlay lists their source.
    if (overlay->isVisible() && overlay->getSource() == source && source < numTiles)
        for (const auto& route : routes)
            tellListeners (true, route.destination_index, modSourceColourNames[(size_t) source], true);
}

void V2ModMatrix::applyRemovedState (Sources source, Destinations destination, ModulationMatrix::SourceTable table)
{
    // Sent before the new table is shown: if another route still reaches the destination, the
    // refresh that follows marks it as routed again. In the opposite order that mark would be
    // lost.
    if (source >= 0 && source < numTiles)
        tellListeners (false, destination, modSourceColourNames[(size_t) source], false);
    applyAddedState (source, std::move (table));
}

//==============================================================================
void V2ModMatrix::presetLoaded()
{
    // Hidden before the loop, since an open overlay would block the calls that end the highlights.
    overlay->setVisible (false);
    for (int s = 0; s < numPanels; ++s)
    {
        // Passes through every source with a panel, so "MM row" runs from 0 to 21 and each
        // source's routes are mirrored from the newly loaded table.
        sourceSelected (s);
        sourceHighlighted (s, false);
    }
    // The loop leaves source 21 selected; this returns to the first pair, 0 and 1.
    sourceSelected (0);
    resized();
}
} // namespace quarn
