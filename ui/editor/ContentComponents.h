#pragma once

#include "ui/editor/MenuBar.h"
#include "ui/toolkit/ComponentHelper.h"

#include <memory>
#include <vector>

namespace quarn
{
class V2ParameterKnob;
class V2ParameterButton;
class V2PresetEditor;

// A titled band of knobs and parameter buttons.
class V2ControlStrip : public V2ComponentHelper
{
public:
    struct KnobSpec
    {
        const char* parameterId;
        int modulationDestination;
        int styleFlags;
        const char* caption;
    };

    struct ButtonSpec
    {
        const char* text;
        const char* parameterId;
        int buttonValue; // -1: a toggle
    };

    V2ControlStrip (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, const juce::String& title,
                    const std::vector<KnobSpec>& knobs, const std::vector<ButtonSpec>& buttons, juce::Colour accent);
    ~V2ControlStrip() override;

    const juce::Array<V2ParameterKnob*>& getKnobs() const { return knobs; }
    const juce::Array<V2ParameterButton*>& getButtons() const { return buttons; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Array<V2ParameterKnob*> knobs;
    juce::Array<V2ParameterButton*> buttons;
};

// The content of both layouts: the menu bar over the program's name and the filter, master and
// morph controls, with the preset editor as a hidden overlay that the menu bar shows. Shown, the
// preset editor covers two panel bands below the menu bar.
class V2ContentPanel : public V2ComponentHelper, public V2MenuBar::Listener
{
public:
    V2ContentPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ContentPanel() override;

    void setPresetEditorVisible (bool visible) override;
    void presetListsChanged() override;
    void openSourceFile (const juce::URL&) {}

    V2MenuBar& getMenuBar() { return *menuBar; }
    V2PresetEditor& getPresetEditor() { return *presetEditor; }

    // Every strip of the panel, top to bottom.
    const juce::Array<V2ControlStrip*>& getStrips() const { return strips; }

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
    std::unique_ptr<juce::Label> versionLabel;
    juce::Array<V2ControlStrip*> strips;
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
