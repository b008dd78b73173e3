#pragma once

#include "ui/editor/MenuBar.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterRange.h"

#include <memory>

namespace quarn
{
class V2BottomPanel;
class V2CombinedTopPanel;
class V2FretlessKeyboard;
class V2PresetEditor;
class V2SourceManager;
class V2SubPanel;
class V2TopPanel;

// What both layouts share: the menu bar on top, and the preset editor and the source manager as
// hidden overlays over the panel area, which the menu bar and the sources panel's selectors show.
class V2ContentPanel : public V2ComponentHelper, public V2MenuBar::Listener, public V2SourcesRange::Listener
{
public:
    ~V2ContentPanel() override;

    void presetListsChanged() override;

    V2MenuBar& getMenuBar() const { return *menuBar; }
    V2PresetEditor& getPresetEditor() const { return *presetEditor; }
    V2SourceManager& getSourceManager() const { return *sourceManager; }

protected:
    // Makes the menu bar, which this component follows.
    V2ContentPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    // The overlays, made last so that they lie above the panels.
    void addOverlays();
    // Deletes the overlays, then stops following the menu bar.
    void releaseOverlays();

    std::unique_ptr<V2MenuBar> menuBar;
    std::unique_ptr<V2PresetEditor> presetEditor;
    std::unique_ptr<V2SourceManager> sourceManager;

    JUCE_DECLARE_NON_COPYABLE (V2ContentPanel)
};

// The plug-in's layout, also the standalone program's when started with "--no-keyboard": the
// menu bar over three bands, the top panel (sources and main panels), the bottom panel (the
// modulation page) and the sub panel (arpeggiator and effects). The overlays cover the top and
// bottom bands.
class V2PluginComponent : public V2ContentPanel
{
public:
    V2PluginComponent (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2PluginComponent() override;

    void setPresetEditorVisible (bool visible) override;
    void sourceManagerRequested (bool show, juce::RangedAudioParameter* slotParameter) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    V2TopPanel& getTopPanel() const { return *topPanel; }
    V2BottomPanel& getBottomPanel() const { return *bottomPanel; }
    V2SubPanel& getSubPanel() const { return *subPanel; }

private:
    std::unique_ptr<V2TopPanel> topPanel;
    std::unique_ptr<V2BottomPanel> bottomPanel;
    std::unique_ptr<V2SubPanel> subPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PluginComponent)
};

// The plain background under the on-screen keyboard.
class V2FretlessKeyboardBackground : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

// The standalone program's keyboard layout: the menu bar over a band of panels that is collapsed
// (mode 0), expanded (1) or expanded large (2), and the on-screen keyboard below it. The overlays
// cover exactly that band. Showing the preset editor or the source manager opens a collapsed
// band; hiding the preset editor closes it again unless the expand button opened it.
class V2StandaloneComponent : public V2ContentPanel
{
public:
    static constexpr float expandedFraction = 0.222f;
    static constexpr float expandedLargeFraction = 0.2959260046482086f;

    V2StandaloneComponent (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2StandaloneComponent() override;

    void setPresetEditorVisible (bool visible) override;
    void toggleTopPanel() override;
    void getTopPanelMode (int& mode) override { mode = topPanelMode; }
    void sourceManagerRequested (bool show, juce::RangedAudioParameter* slotParameter) override;

    // Lays out again with the fraction of the current mode.
    void setTopPanelMode();
    // A source set or audio file the program was asked to open: the source manager opens it for
    // the first slot, in an expanded band.
    void openSourceFile (const juce::URL& file);

    bool isTopPanelPinned() const { return topPanelPinned; }
    bool isKeyboardRenderingActive() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    V2CombinedTopPanel& getCombinedTopPanel() const { return *combinedTopPanel; }
    V2FretlessKeyboardBackground& getKeyboardBackground() const { return *keyboardBackground; }
    V2FretlessKeyboard& getKeyboard() const { return *keyboard; }

private:
    // A collapsed band opens, large with "showBigView".
    void expandCollapsedArea();

    std::unique_ptr<V2CombinedTopPanel> combinedTopPanel;
    std::unique_ptr<V2FretlessKeyboardBackground> keyboardBackground;
    std::unique_ptr<V2FretlessKeyboard> keyboard;
    float topPanelFraction = 0.0f;
    int topPanelMode = 0;
    bool topPanelPinned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2StandaloneComponent)
};
} // namespace quarn
