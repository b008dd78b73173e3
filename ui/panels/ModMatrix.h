#pragma once

#include "content/PresetManager.h"
#include "modulation/ModulationMatrix.h"
#include "ui/panels/ModSource.h"
#include "ui/panels/TransformPanel.h"
#include "ui/toolkit/ComponentHelper.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace quarn
{
class V2Eg;
class V2Lfo;

// The theme colour of each modulation source: its tile, its overlay, its transform panel and the
// knobs it modulates.
extern const std::array<juce::String, Sources::numNamedSources> modSourceColourNames;

// One addition, removal or route edit on the modulation page: the whole source table before and
// after. Its functions hold a weak reference to the page that made it, so the step still applies
// its table to the engine when that page (or the whole editor) is gone.
class V2MatrixUndoableAction : public juce::UndoableAction
{
public:
    using Function = std::function<void (Sources, Destinations, ModulationMatrix::SourceTable)>;

    V2MatrixUndoableAction (const Sources& source, const Destinations& destination, const ModulationMatrix::SourceTable& newState,
                            const ModulationMatrix::SourceTable& oldState, Function performFunction, Function undoFunction);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    Sources getSource() const { return source; }
    const ModulationMatrix::SourceTable& getNewState() const { return newState; }
    const ModulationMatrix::SourceTable& getOldState() const { return oldState; }

private:
    Sources source;
    Destinations destination;
    ModulationMatrix::SourceTable newState;
    ModulationMatrix::SourceTable oldState;
    Function performFunction;
    Function undoFunction;
};

// The modulation-matrix page: a row of source tiles over the panels of the selected source and
// its pair partner, and the destination overlay where a source's routes are added and removed.
// Every addition and removal is one step of the processor's undo history holding the whole table
// before and after; so is every gesture on a route's intensity or enable parameter, which the
// engine applies to whichever source "MM row" names at the time. "MM row" and the route
// parameters mirror the selected source and never enter the undo history themselves.
class V2ModMatrix : public V2ComponentHelper,
                    public V2ModSource::Listener,
                    public V2ModDestinationOverlay::Listener,
                    public V2Transform::Listener,
                    public PresetManager::Listener
{
public:
    static constexpr int numTiles = Sources::numNamedSources;
    static constexpr int numPanels = 22; // every source but pitch bend has one

    V2ModMatrix (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ModMatrix() override;

    V2ModSource& getTile (int source) const { return *tiles[(size_t) source]; }
    V2ModDestinationOverlay& getOverlay() const { return *overlay; }
    // The editing panel of source 0 to 21.
    V2ComponentHelper& getPanel (int source) const { return *panels[(size_t) source]; }
    V2Transform& getTransform (int source) const { return *transforms[(size_t) source]; }
    const ModulationMatrix::SourceTable& getPageCopy() const { return pageCopy; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sourceHighlighted (int source, bool on) override;
    void sourceSelected (int source) override;
    void sourceDestinationsRequested (int source) override;

    void overlayClosed (int source) override;
    void destinationAdded (Sources source, Destinations destination) override;
    void destinationRemoved (Sources source, Destinations destination, int route) override;

    void presetLoaded() override;

    void refreshSourceTiles();
    void writeRowParameters (int source);
    void applyAddedState (Sources source, ModulationMatrix::SourceTable table);
    void applyRemovedState (Sources source, Destinations destination, ModulationMatrix::SourceTable table);

private:
    class RouteEdits;

    enum class Apply
    {
        added,
        removed
    };

    // The page's step function; without the page it puts the table into the engine alone.
    V2MatrixUndoableAction::Function stepFunction (Apply kind);
    void performStep (Sources source, Destinations destination, const ModulationMatrix::SourceTable& newState,
                      const ModulationMatrix::SourceTable& oldState, Apply performKind, Apply undoKind);
    void recordRouteEdit (int source, const ModulationMatrix::SourceTable& before, const ModulationMatrix::SourceTable& after);
    void tellListeners (bool active, int destination, const juce::String& colourName, bool routed);

    std::vector<std::unique_ptr<juce::Component>> components; // the 55, deleted last first
    std::array<V2ModSource*, numTiles> tiles {};
    V2ModDestinationOverlay* overlay = nullptr;
    std::array<V2Lfo*, 4> lfos {};
    std::array<V2Eg*, 4> egs {};
    std::array<V2Transform*, numTiles> transforms {};
    std::array<V2ComponentHelper*, numPanels> panels {};
    ModulationMatrix::SourceTable pageCopy;
    std::unique_ptr<RouteEdits> routeEdits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ModMatrix)
};
} // namespace quarn
