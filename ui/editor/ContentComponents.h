#pragma once

#include "ui/editor/MenuBar.h"
#include "ui/toolkit/ComponentHelper.h"

#include <memory>

namespace quarn
{
class V2Filter;
class V2Master;
class V2Morph;
class V2PresetEditor;
class V2PresetRange;
class V2Scope;
class V2Sources;
class V2Voices;

// The content of both layouts: the menu bar over two bands of panels, the sources, filter,
// master, voice scope and voices panels in the upper band and the morph panel in the lower one,
// with the preset editor as a hidden overlay that the menu bar shows over both bands.
class V2ContentPanel : public V2ComponentHelper, public V2MenuBar::Listener
{
public:
    V2ContentPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ContentPanel() override;

    void setPresetEditorVisible (bool visible) override;
    void presetListsChanged() override;
    void openSourceFile (const juce::URL&) {}

    V2MenuBar& getMenuBar() { return *menuBar; }
    V2PresetRange& getPresetSelector() { return menuBar->getPresetSelector(); }
    V2PresetEditor& getPresetEditor() { return *presetEditor; }
    V2Sources& getSources() { return *sources; }
    V2Filter& getFilter() { return *filter; }
    V2Master& getMaster() { return *master; }
    V2Scope& getScope() { return *scope; }
    V2Voices& getVoices() { return *voices; }
    V2Morph& getMorph() { return *morph; }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    // The menu bar's height: 7.5 % of the content's, at least that of the 26-pixel font.
    int menuBarHeight() const;
    // The height of one panel band below the menu bar.
    int bandHeight() const;

    std::unique_ptr<V2MenuBar> menuBar;
    std::unique_ptr<V2PresetEditor> presetEditor;

private:
    std::unique_ptr<V2Sources> sources;
    std::unique_ptr<V2Filter> filter;
    std::unique_ptr<V2Master> master;
    std::unique_ptr<V2Voices> voices;
    std::unique_ptr<V2Morph> morph;
    std::unique_ptr<V2Scope> scope;
};

// The standalone program's keyboard layout. Its top area below the menu bar is collapsed (mode 0),
// expanded (1) or expanded large (2); the preset editor covers exactly that area.
class V2StandaloneComponent : public V2ContentPanel
{
public:
    using V2ContentPanel::V2ContentPanel;

    void setKeyboardRenderingActive (bool active) { keyboardRendering = active; }
    bool isKeyboardRenderingActive() const { return keyboardRendering; }

    void setPresetEditorVisible (bool visible) override;
    void toggleTopPanel() override;
    void getTopPanelMode (int& mode) override { mode = topPanelMode; }
    void setTopPanelMode();

    void resized() override;

    static constexpr float expandedFraction = 0.222f;
    static constexpr float expandedLargeFraction = 0.2959260046482086f;

private:
    void expandCollapsedArea();

    bool keyboardRendering = true;
    float topPanelFraction = 0.0f;
    int topPanelMode = 0;
    bool topPanelPinned = false;
};

// The plug-in's layout, also the standalone program's when started with "--no-keyboard".
class V2PluginComponent : public V2ContentPanel
{
public:
    using V2ContentPanel::V2ContentPanel;
};
} // namespace quarn
