/*
 * Tests the modulation page by clicking its tiles, overlay rows and buttons and then reading the
 * routes back from the synth's voices, the mirrored "MM" parameters and the undo history. A click
 * on the upper half of a source's tile opens the overlay with its routes, and one on the lower
 * half selects the source and shows its pair of panels. The "MM" parameters describe the selected
 * source alone, while undo steps must act on the source they were made on, so several tests change
 * the selection between an edit and its undo. Tests that count steps plant their routes first and
 * then clear the history.
 */
#include "PanelHost.h"
#include "content/PresetManager.h"
#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"
#include "support/UiSnapshot.h"
#include "content/ContentFolders.h"
#include "ui/panels/LfoPanel.h"
#include "ui/panels/MatrixRoutes.h"
#include "ui/panels/ModMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/RangeControl.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;
using quarn::V2ModMatrix;
using Route = quarn::ModulationMatrix::ModRoute;
using Routes = std::vector<Route>;
using Table = quarn::ModulationMatrix::SourceTable;

namespace
{
// commandModifier stands for Cmd on macOS and Ctrl on other platforms, so the same keys work on
// each.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

// Source numbers count from 0 and serve both as tile numbers and as indices into the source table.
// The destinations below are a separate numbering, so 30 there has nothing to do with a tile.
constexpr int lfo4 = 3, eg1 = 4, pressure = 12, modWheel = 14, cc3 = 20;
constexpr int cutoff = 37, vectorY = 30, vcaLevel = 39;

// The route that the overlay is expected to create: full intensity, enabled and editable. A
// built-in route differs in the last value, which is false.
Route added (int destination) { return { destination, 1.0, true, true }; }

// Each test starts with the default matrix, an empty undo history and a page 1150 wide. The driver
// refers to the host's component and the host to the harness, hence the order of the members.
struct ModPage : ::testing::Test
{
    EditorHarness h;
    std::unique_ptr<PanelHost<V2ModMatrix>> host;
    std::unique_ptr<UiDriver> ui;

    ModPage()
    {
        h.processor().resetModulationMatrix();
        forgetHistory();
        openPage (1150);
    }

    ~ModPage() override { closePage(); }

    void openPage (int width)
    {
        // Closing the old page first leaves a single page on the processor, so a test that reopens
        // at another width does not have two of them reacting to the same change.
        closePage();
        host = std::make_unique<PanelHost<V2ModMatrix>> (h, width, 236);
        ui = std::make_unique<UiDriver> (host->parent);
    }

    void closePage()
    {
        ui.reset();
        host.reset();
    }

    void forgetHistory()
    {
        // Pending messages are handled first because they may still add steps. copyState() then
        // writes outstanding parameter values into the tree; left for later, that write could
        // itself be recorded as a step after the history was cleared.
        UiDriver::pump (50);
        h.processor().getValueTreeState().copyState();
        h.processor().getUndoManager().clearUndoHistory();
    }

    V2ModMatrix& page() { return **host; }
    quarn::V2ModDestinationOverlay& overlay() { return page().getOverlay(); }
    juce::UndoManager& history() { return h.processor().getUndoManager(); }

    // Reads what a voice really plays and not the processor's table. The routes are returned by
    // value, so a result taken before an undo stays as it was.
    Routes routesIn (int voice, int source)
    {
        return h.processor().getSynth().getInstrument().getVoiceManager().getVoice (voice).getMatrix().getSources()[(size_t) source].routes;
    }

    // The source's routes as every voice plays them (the first and the last voice checked).
    void expectRoutes (int source, const Routes& expected, const char* what)
    {
        for (int voice : { 0, 15 })
        {
            const auto actual = routesIn (voice, source);
            // The sizes are asserted first because the loop below indexes both lists with the same
            // i. Order counts too: routes are compared position by position.
            ASSERT_EQ (actual.size(), expected.size()) << what << ", voice " << voice;
            for (size_t i = 0; i < actual.size(); ++i)
            {
                EXPECT_EQ (actual[i].destination_index, expected[i].destination_index) << what << ", route " << i;
                EXPECT_DOUBLE_EQ (actual[i].mod_intensity, expected[i].mod_intensity) << what << ", route " << i;
                EXPECT_EQ (actual[i].enabled, expected[i].enabled) << what << ", route " << i;
                EXPECT_EQ (actual[i].editable, expected[i].editable) << what << ", route " << i;
            }
        }
    }

    // Replaces one source's routes in a copy of the table and hands the whole table back, past the
    // overlay. That way a test can plant routes the overlay does not add, such as disabled,
    // negative or built-in ones.
    void setRoutes (int source, const Routes& routes)
    {
        auto table = h.processor().getModulationSources();
        table[(size_t) source].routes = routes;
        h.processor().setModulationSources (table);
    }

    // Parameters store a normalised value from 0 to 1; this turns it back into the parameter's own
    // range, so "MM row" reads as a source number.
    float plain (const juce::String& id) { return param (h.processor(), id).convertFrom0to1 (param (h.processor(), id).getValue()); }

    juce::Point<float> tilePoint (int source, bool upperHalf)
    {
        // A quarter and three quarters of the height keep the click well clear of the middle line,
        // where the meaning of a click changes.
        const auto& tile = page().getTile (source);
        return ui->pointIn (tile, { tile.getWidth() / 2.0f, upperHalf ? tile.getHeight() / 4.0f : tile.getHeight() * 0.75f });
    }

    void clickTile (int source, bool upperHalf)
    {
        ui->click (tilePoint (source, upperHalf));
        UiDriver::pump (UiDriver::separateClicksMs / 4);
    }

    // The "Add Dest" menu's choice of a destination (its item id is the destination number).
    void addDestination (int destination) { overlay().getAddSelector().menuItemChosen (destination); }

    void clickRemove (int row)
    {
        ASSERT_LT (row, overlay().getRows().size());
        // The row must hold an editable route, because a built-in one has a null remove button and
        // this dereferences it.
        ui->click (ui->centreOf (*overlay().getRows()[row]->getRemoveButton()));
        UiDriver::pump (50);
    }

    // The page lies in a window of its own here: the keys go to the editor as they do when they
    // rise to it from a focused child of its content.
    bool undo() { return h.editor->keyPressed (undoKey); }
    bool redo() { return h.editor->keyPressed (redoKey); }

    template <typename Predicate>
    std::vector<int> sourcesWhere (int count, Predicate&& holds)
    {
        // Numbers are collected in ascending order, so callers can compare the result with a
        // literal list.
        std::vector<int> found;
        for (int n = 0; n < count; ++n)
            if (holds (n))
                found.push_back (n);
        return found;
    }

    std::vector<int> visiblePanels()
    {
        return sourcesWhere (V2ModMatrix::numPanels, [this] (int n) { return page().getPanel (n).isVisible(); });
    }

    std::vector<int> markedTiles()
    {
        return sourcesWhere (V2ModMatrix::numTiles, [this] (int n) { return page().getTile (n).isShown(); });
    }
};
} // namespace

TEST_F (ModPage, TilesSitInARowAndAClickOnTheLowerHalfShowsTheSourcesPair)
{
    // At this width each of the 22 tiles is 1100 / 22 = 50 pixels wide and each of the two panels
    // 550, which gives the expected rectangles whole numbers.
    openPage (1100);
    const int k = page().knobSize;
    for (int n = 0; n < 22; ++n)
        EXPECT_EQ (page().getTile (n).getBounds(), juce::Rectangle<int> (3 + 50 * n, 0, 50, k)) << n;
    // The pitch bend source does have a tile object, but it gets no room in the row.
    EXPECT_TRUE (page().getTile (quarn::Sources::pitchBend).getBounds().isEmpty());

    // Opening: LFO 2 selected, LFO 1 and LFO 2 shown and marked.
    EXPECT_FLOAT_EQ (plain ("MM row"), 1.0f);
    EXPECT_EQ (visiblePanels(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (markedTiles(), (std::vector<int> { 0, 1 }));
    EXPECT_NE (dynamic_cast<quarn::V2Lfo*> (&page().getPanel (0)), nullptr);
    EXPECT_EQ (page().getPanel (0).getBounds(), juce::Rectangle<int> (0, k, 550, 236 - k));
    EXPECT_EQ (page().getPanel (1).getBounds(), juce::Rectangle<int> (550, k, 550, 236 - k));

    struct Case
    {
        int clicked;
        std::vector<int> pair;
    };
    // A pair starts at an even number, so the clicked source can be either half of it: 9 and 8
    // both show 8 and 9, while 21 shows 20 and 21.
    for (const auto& c : { Case { 9, { 8, 9 } }, Case { 8, { 8, 9 } }, Case { 4, { 4, 5 } }, Case { 21, { 20, 21 } } })
    {
        clickTile (c.clicked, false);
        EXPECT_FLOAT_EQ (plain ("MM row"), (float) c.clicked);
        EXPECT_EQ (visiblePanels(), c.pair) << c.clicked;
        EXPECT_EQ (markedTiles(), c.pair) << c.clicked;
        EXPECT_FALSE (overlay().isVisible());
    }
    EXPECT_EQ (&page().getPanel (8), &page().getTransform (8));
    EXPECT_TRUE (page().getTransform (8).hasRandomRate());
    EXPECT_FALSE (page().getTransform (9).hasRandomRate());
    EXPECT_EQ (page().getTransform (9).titleLabel->getText(), "NOTE");

    // A release exactly on the middle line counts as the lower half; above it opens the overlay.
    const auto& tile = page().getTile (12);
    ui->click (ui->pointIn (tile, { 20.0f, (float) (tile.getHeight() / 2) }));
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_FLOAT_EQ (plain ("MM row"), 12.0f);
    ui->click (ui->pointIn (tile, { 20.0f, (float) (tile.getHeight() / 2) - 1.0f }));
    EXPECT_TRUE (overlay().isVisible());
    // The overlay covers the row of tiles and leaves the panels below it uncovered.
    EXPECT_EQ (overlay().getBounds(), juce::Rectangle<int> (0, 0, 1100, k));
}

TEST_F (ModPage, RouteChangesAreUndoStepsThatReachEveryVoice)
{
    clickTile (lfo4, true);
    ASSERT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().getSource(), lfo4);
    EXPECT_EQ (overlay().titleLabel->getText(), "LFO 4");
    ASSERT_TRUE (overlay().getRows().isEmpty());
    // Searched in the editor and not in the page, because the mark has to appear on the knob that
    // controls the destination.
    auto* cutoffKnob = findKnob (*h.editor, "FLT1 cutoff");
    ASSERT_NE (cutoffKnob, nullptr);
    const auto marked = [cutoffKnob] { return (cutoffKnob->getRotaryLook().styleFlags & quarn::LookAndFeel::V2LFSlider::ModActive) != 0; };

    // An addition is one step holding the new route.
    addDestination (cutoff);
    expectRoutes (lfo4, { added (cutoff) }, "added");
    EXPECT_TRUE (history().canUndo());
    EXPECT_EQ (overlay().getRows().size(), 1);
    EXPECT_EQ (overlay().getRows()[0]->titleLabel->getText(), "Filter Cutoff");
    EXPECT_TRUE (page().getTile (lfo4).hasRoutes());
    EXPECT_TRUE (marked());
    // "MM0" is the first route slot of the selected source, so opening the overlay has also
    // selected LFO 4.
    EXPECT_FLOAT_EQ (plain ("MM0 destination"), (float) cutoff);

    // Undone it goes and the knob loses its mark; redone it is back at full intensity.
    EXPECT_TRUE (undo());
    expectRoutes (lfo4, {}, "undone");
    EXPECT_FALSE (marked());
    EXPECT_FALSE (page().getTile (lfo4).hasRoutes());
    EXPECT_TRUE (overlay().getRows().isEmpty());
    EXPECT_TRUE (redo());
    expectRoutes (lfo4, { added (cutoff) }, "redone");
    EXPECT_TRUE (marked());

    // Up to five; a sixth changes nothing and records nothing, and "Add Dest" is gone.
    for (int d : { 1, 2, 3, 62 })
        addDestination (d);
    expectRoutes (lfo4, { added (cutoff), added (1), added (2), added (3), added (62) }, "five");
    EXPECT_EQ (overlay().getRows().size(), 5);
    EXPECT_FALSE (overlay().getAddSelector().isVisible());
    EXPECT_EQ (overlay().getRows()[4]->titleLabel->getText(), "Arp Expr");
    EXPECT_EQ (overlay().getRows()[1]->titleLabel->getText(), "LFO1 Rate");
    // The add menu is hidden by now, so the page is called directly to show that it refuses a
    // sixth route by itself.
    page().destinationAdded ((quarn::Sources) lfo4, (quarn::Destinations) 5);
    expectRoutes (lfo4, { added (cutoff), added (1), added (2), added (3), added (62) }, "sixth");
    // One undo must take away the fifth route. Had the refused sixth left a step, this undo would
    // have used that up and five routes would remain.
    EXPECT_TRUE (undo());
    expectRoutes (lfo4, { added (cutoff), added (1), added (2), added (3) }, "the fifth undone, the sixth left no step");
    EXPECT_TRUE (overlay().getAddSelector().isVisible());
    EXPECT_EQ (overlay().getAddSelector().getValueButton().getButtonText(), "Add Dest");
}

TEST_F (ModPage, UndoBringsBackTheTableAsItWasAndARemovalTakesOnlyTheClickedRoute)
{
    // A row of the table makes one change, an addition or a removal, so each case is expected to
    // leave exactly one undo step. Since 0 means no addition, destination 0 cannot be added
    // through it.
    struct Case
    {
        const char* what;
        int source;
        Routes before;
        int added;     // destination added through the overlay, 0 for none
        int removed;   // row clicked, -1 for none
        Routes after;
    };
    const Route pressureDefault { vectorY, 1.0, true, true }, eg1Default { vcaLevel, 1.0, true, false };
    const Route custom { cutoff, -0.25, false, true };
    const Case cases[] = {
        { "undoing an addition keeps an older route to the same destination", pressure, { pressureDefault }, vectorY, -1,
          { pressureDefault, added (vectorY) } },
        { "a removal keeps the other route to that destination", pressure, { pressureDefault, added (vectorY) }, 0, 1, { pressureDefault } },
        { "the first of two routes to one destination goes alone", pressure, { custom, { cutoff, 0.5, true, true } }, 0, 0,
          { { cutoff, 0.5, true, true } } },
        { "a built-in route stays when the added one to its destination goes", eg1, { eg1Default, added (vcaLevel) }, 0, 1, { eg1Default } },
        { "a removal from the middle", modWheel, { added (1), custom, added (2) }, 0, 1, { added (1), added (2) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRoutes (c.source, c.before);
        // Planting the routes must not count as a step, otherwise the check for an empty history
        // after one undo would fail.
        forgetHistory();
        clickTile (c.source, true);
        ASSERT_TRUE (overlay().isVisible());
        ASSERT_EQ (overlay().getRows().size(), (int) c.before.size());

        if (c.added != 0)
            addDestination (c.added);
        if (c.removed >= 0)
            clickRemove (c.removed);
        expectRoutes (c.source, c.after, "done");
        EXPECT_EQ (overlay().getRows().size(), (int) c.after.size());

        EXPECT_TRUE (undo());
        expectRoutes (c.source, c.before, "undone");
        EXPECT_EQ (overlay().getRows().size(), (int) c.before.size());
        // An empty history after a single undo proves that the change was recorded as one step.
        EXPECT_FALSE (history().canUndo());
        EXPECT_TRUE (redo());
        expectRoutes (c.source, c.after, "redone");
        EXPECT_TRUE (undo());

        // The open overlay lies over the tiles, so it has to be closed before the next case can
        // click one.
        ui->click (ui->centreOf (overlay().getBackButton()));
        EXPECT_FALSE (overlay().isVisible());
    }

    // Built-in routes have no remove button and no enable switch.
    setRoutes (eg1, { eg1Default });
    clickTile (eg1, true);
    ASSERT_EQ (overlay().getRows().size(), 1);
    // A built-in route can be neither removed nor switched off, but it still has a knob for its
    // intensity.
    EXPECT_EQ (overlay().getRows()[0]->getRemoveButton(), nullptr);
    EXPECT_EQ (overlay().getRows()[0]->getEnableButton(), nullptr);
    EXPECT_NE (overlay().getRows()[0]->getKnob(), nullptr);
}

TEST_F (ModPage, AKnobOrSwitchGestureOnARouteIsUndoneOnTheSourceItWasMadeOn)
{
    setRoutes (pressure, { { vectorY, 0.5, true, true } });
    setRoutes (modWheel, { { cutoff, -0.5, true, true } });
    forgetHistory();

    clickTile (pressure, true);
    ASSERT_EQ (overlay().getRows().size(), 1);
    auto* row = overlay().getRows()[0];
    auto& slider = row->getKnob()->getSlider();
    const auto centre = ui->centreOf (slider);
    ui->drag (centre, centre.translated (0.0f, -50.0f), 10);
    // The value reached is read back instead of being predicted, since it depends on the slider's
    // sensitivity. The bound of 0.6 just makes sure that it clearly left 0.5.
    const double dragged = routesIn (0, pressure)[0].mod_intensity;
    EXPECT_GT (dragged, 0.6);
    EXPECT_DOUBLE_EQ (routesIn (15, pressure)[0].mod_intensity, dragged);

    // The pause keeps the click apart from the drag that ended a moment ago.
    UiDriver::pump (UiDriver::separateClicksMs);
    ui->click (ui->centreOf (*row->getEnableButton()));
    EXPECT_FALSE (routesIn (0, pressure)[0].enabled);
    EXPECT_FLOAT_EQ (plain ("MM0 enable"), 0.0f);

    // Another source is selected now: "MM row" and the route parameters name its routes.
    ui->click (ui->centreOf (overlay().getBackButton()));
    clickTile (modWheel, false);
    ASSERT_FLOAT_EQ (plain ("MM row"), (float) modWheel);
    UiDriver::pump (300); // the tree's timer has run

    // Steps come back newest first: this undo restores the switch and leaves the dragged
    // intensity, and the next one takes back the whole drag, so its many mouse moves made one
    // step.
    EXPECT_TRUE (undo());
    expectRoutes (pressure, { { vectorY, dragged, true, true } }, "the switch undone");
    expectRoutes (modWheel, { { cutoff, -0.5, true, true } }, "the other source untouched");
    EXPECT_TRUE (undo());
    expectRoutes (pressure, { { vectorY, 0.5, true, true } }, "the drag undone");
    expectRoutes (modWheel, { { cutoff, -0.5, true, true } }, "the other source untouched");
    EXPECT_FLOAT_EQ (plain ("MM0 intensity"), -0.5f) << "the route parameters still show the selected source";
    EXPECT_FALSE (history().canUndo()) << "the selections and their mirrored parameters are no steps";

    EXPECT_TRUE (redo());
    EXPECT_TRUE (redo());
    expectRoutes (pressure, { { vectorY, dragged, false, true } }, "both redone");
    expectRoutes (modWheel, { { cutoff, -0.5, true, true } }, "the other source untouched");

    // With the source selected again, the knob and switch follow an undo.
    clickTile (pressure, true);
    EXPECT_TRUE (undo());
    EXPECT_FLOAT_EQ (plain ("MM0 enable"), 1.0f);
    // The parameter has followed the undo at once, while the button is checked only after the
    // message loop has run.
    UiDriver::pump (50);
    EXPECT_TRUE (overlay().getRows()[0]->getEnableButton()->getToggleState());
}

TEST_F (ModPage, ASecondPageOfTheSameProcessorAddsNoSecondStep)
{
    // Both pages see the same parameter changes. If each of them recorded the switch, a single
    // undo would not empty the history.
    PanelHost<V2ModMatrix> second (h, 1150, 236);
    setRoutes (pressure, { { vectorY, 0.5, true, true } });
    forgetHistory();

    clickTile (pressure, true);
    ASSERT_EQ (overlay().getRows().size(), 1);
    ui->click (ui->centreOf (*overlay().getRows()[0]->getEnableButton()));
    expectRoutes (pressure, { { vectorY, 0.5, false, true } }, "switched off");

    EXPECT_TRUE (undo());
    expectRoutes (pressure, { { vectorY, 0.5, true, true } }, "one undo");
    EXPECT_FALSE (history().canUndo());
}

TEST_F (ModPage, HoveringATileColoursTheKnobsOfItsDestinations)
{
    auto* vectorYKnob = findKnob (*h.editor, "vector y");
    auto* cutoffKnob = findKnob (*h.editor, "FLT1 cutoff");
    ASSERT_NE (vectorYKnob, nullptr);
    ASSERT_NE (cutoffKnob, nullptr);
    const auto fill = [] (quarn::V2ParameterKnob* k) { return k->getSlider().findColour (juce::Slider::rotarySliderFillColourId); };
    // The colours are stored before any hovering, so the checks can tell a restored colour from
    // one that merely changed.
    const auto own = fill (vectorYKnob);
    const auto cutoffOwn = fill (cutoffKnob);

    ui->hover (tilePoint (pressure, true)); // routed to "vector y" by default
    EXPECT_EQ (fill (vectorYKnob), quarn::getThemeColour ("modTransform"));
    EXPECT_EQ (fill (cutoffKnob), cutoffOwn);
    EXPECT_TRUE (page().getTile (pressure).isHighlighted());

    // Moving to a tile without routes has to undo the colouring as well as add none of its own.
    ui->hover (tilePoint (11, true)); // release velocity: no routes
    EXPECT_EQ (fill (vectorYKnob), own);
    EXPECT_EQ (fill (cutoffKnob), cutoffOwn);
    EXPECT_FALSE (page().getTile (pressure).isHighlighted());

    // While the overlay is open other tiles change nothing.
    setRoutes (lfo4, { added (cutoff) });
    // The overlay opens on a source without routes, so any coloured knob after this comes from the
    // calls below.
    clickTile (11, true);
    ASSERT_TRUE (overlay().isVisible());
    // The overlay covers the tiles and the mouse cannot reach them, so the page is called
    // directly. Both sources have a route to one of the two knobs, so a page that reacted would
    // change a colour.
    page().sourceHighlighted (lfo4, true);
    page().sourceHighlighted (pressure, true);
    EXPECT_EQ (fill (vectorYKnob), own);
    EXPECT_EQ (fill (cutoffKnob), cutoffOwn);
}

TEST_F (ModPage, ControllerTilesNameTheirControllerNumber)
{
    EXPECT_EQ (page().getTile (cc3).getLabelText(), "CC16");
    // The parameters count controllers from 0, so "MM2 cc" belongs to the third one, on tile 20,
    // and "MM3 cc" to tile 21.
    setPlain (h.processor(), "MM2 cc", 20.0f);
    UiDriver::pump (50);
    EXPECT_EQ (page().getTile (cc3).getLabelText(), "CC20");

    // From another thread (host automation) too, after the hand-off.
    std::thread ([this] { param (h.processor(), "MM3 cc").setValueNotifyingHost (param (h.processor(), "MM3 cc").convertTo0to1 (99.0f)); })
        .join();
    // join() only waits for the parameter to be set. The label changes later on the message
    // thread, so the test pumps messages until it does, for at most 2 seconds.
    EXPECT_TRUE (UiDriver::pumpUntil ([this] { return page().getTile (21).getLabelText() == "CC99"; }, 2000));

    clickTile (cc3, true);
    EXPECT_EQ (overlay().titleLabel->getText(), "CC20");
    EXPECT_EQ (page().getTile (lfo4).getLabelText(), "LFO 4");
}

TEST_F (ModPage, APresetLoadClosesTheOverlayAndLeavesNothingToUndo)
{
    auto& manager = h.processor().getPresetManager();
    // A preset whose source carries eight routes, more than the page has parameters for.
    Routes eight;
    // Each route can be told from the others: for d = 5 the destination is 5, the intensity 0.625
    // and the route is disabled, because only even d are enabled. The multiples of 0.125 are exact
    // in binary, so saving and loading can be compared exactly.
    for (int d = 1; d <= 8; ++d)
        eight.push_back ({ d, 0.125 * d, d % 2 == 0, true });
    setRoutes (lfo4, eight);
    ASSERT_TRUE (manager.savePreset ("Eight Routes"));
    // A destructor does the cleaning up so that the preset file also goes when an assertion ends
    // the test early.
    const struct Remove
    {
        ~Remove()
        {
            for (const auto& f : quarn::ContentFolders::getUserPresetsFolder().findChildFiles (juce::File::findFiles, true, "Eight Routes.*"))
                f.deleteFile();
        }
    } removeAfterwards;
    // Empties LFO 4 again, so the routes found after the load can only have come from the preset.
    h.processor().resetModulationMatrix();

    clickTile (pressure, true);
    ASSERT_TRUE (overlay().isVisible());
    ASSERT_TRUE (manager.loadPresetByName (manager.getCurrentBank(), "Eight Routes"));
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_FLOAT_EQ (plain ("MM row"), 0.0f);
    EXPECT_EQ (visiblePanels(), (std::vector<int> { 0, 1 }));
    EXPECT_TRUE (page().getTile (lfo4).hasRoutes());
    // A second of messages gives timers the chance to write mirrored parameters into the tree,
    // which must not appear as something to undo.
    UiDriver::pump (1000);
    EXPECT_FALSE (h.editor->canUndo());

    const auto table = h.processor().getModulationSources();
    clickTile (lfo4, true);
    // The page shows the first five of the eight routes. The last row is therefore the route with
    // d = 5, which the checks below find in slot "MM4".
    EXPECT_EQ (overlay().getRows().size(), 5);
    EXPECT_FALSE (overlay().getAddSelector().isVisible());
    EXPECT_EQ (overlay().getRows()[4]->titleLabel->getText(), "LFO2 PW");
    EXPECT_FLOAT_EQ (plain ("MM4 destination"), 5.0f);
    EXPECT_NEAR (plain ("MM4 intensity"), 0.625f, 1.0e-6f);
    clickTile (pressure, false);
    clickTile (9, false);
    UiDriver::pump (300);
    EXPECT_FALSE (h.editor->canUndo());
    // The result is ignored because there should be nothing to undo; the point is that the key
    // press leaves the table as it was.
    undo();
    for (int s = 0; s < quarn::ModulationMatrix::numSources; ++s)
        EXPECT_TRUE (quarn::MatrixRoutes::sameRoutes (h.processor().getModulationSources()[(size_t) s].routes, table[(size_t) s].routes)) << s;
    // Had the page written its five slots back as the source's routes, the last three would be
    // gone.
    expectRoutes (lfo4, eight, "all eight kept");
}

TEST_F (ModPage, ARouteToADestinationWithoutANameShowsNone)
{
    setRoutes (lfo4, { { 99, 0.5, true, true }, added (cutoff) });
    clickTile (lfo4, true);
    ASSERT_EQ (overlay().getRows().size(), 2);
    EXPECT_EQ (overlay().getRows()[0]->titleLabel->getText(), "");
    EXPECT_EQ (overlay().getRows()[1]->titleLabel->getText(), "Filter Cutoff");
    // The slot reads 0 for the unnamed destination and not 99, while the second route keeps its
    // own slot and is not moved up.
    EXPECT_FLOAT_EQ (plain ("MM0 destination"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("MM1 destination"), (float) cutoff);
    writeSnapshot (host->parent, "modulation-page-unnamed-route");
}

TEST_F (ModPage, MatrixStepsOutliveThePageAndTheEditor)
{
    clickTile (lfo4, true);
    addDestination (cutoff);
    expectRoutes (lfo4, { added (cutoff) }, "added");

    closePage();
    h.closeEditor();
    // The undo manager belongs to the processor, so this reference stays valid while the editor is
    // closed and after a new one opens. It is called directly because there is no editor to send
    // keys to.
    auto& manager = history();
    ASSERT_TRUE (manager.canUndo());
    EXPECT_TRUE (manager.undo());
    expectRoutes (lfo4, {}, "undone without an editor");
    EXPECT_TRUE (manager.redo());
    expectRoutes (lfo4, { added (cutoff) }, "redone without an editor");

    // A page opened since shows the table, also when a step changes it while it is open.
    h.openEditor();
    openPage (1150);
    EXPECT_TRUE (page().getTile (lfo4).hasRoutes());
    clickTile (lfo4, true);
    ASSERT_EQ (overlay().getRows().size(), 1);
    // This undo does not pass through the new page or its editor, so the page has to notice the
    // changed table by itself.
    EXPECT_TRUE (manager.undo());
    expectRoutes (lfo4, {}, "undone with a new page");
    EXPECT_FALSE (page().getTile (lfo4).hasRoutes());
    EXPECT_TRUE (overlay().getRows().isEmpty());
}

TEST_F (ModPage, SnapshotsShowTheTilesThePanelsAndTheOverlay)
{
    const auto image = writeSnapshot (host->parent, "modulation-page");
    EXPECT_EQ (image.getWidth(), 1150);
    EXPECT_EQ (image.getHeight(), 236);
    // knobSize is the height of the tile row, and the panels fill the rest. At 1150 pixels a tile
    // is 52 wide, so the first two cover x from 3 to 107, the 104 pixels in which the bar is
    // looked for.
    const int k = page().knobSize;
    EXPECT_FALSE (isUniform (image, { 0, 0, 1150, k }));
    EXPECT_FALSE (isUniform (image, { 0, k, 575, 236 - k }));
    EXPECT_FALSE (isUniform (image, { 575, k, 575, 236 - k }));
    // LFO 1's and LFO 2's tiles carry the shown bar in the LFO colour.
    EXPECT_GT (countPixels (image, quarn::getThemeColour ("lfo"), 4, { 3, 0, 104, 2 }), 100);

    // One route of each kind for the picture: a new one, a disabled one with negative intensity
    // and a built-in one without buttons.
    setRoutes (modWheel, { added (cutoff), { vectorY, -0.5, false, true }, { vcaLevel, 0.3, true, false } });
    clickTile (modWheel, true);
    const auto withOverlay = writeSnapshot (host->parent, "modulation-page-overlay");
    EXPECT_FALSE (isUniform (withOverlay, { 0, 0, 1150, k }));
}
