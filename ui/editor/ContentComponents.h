#pragma once

#include "ui/toolkit/ComponentHelper.h"

#include <memory>
#include <vector>

namespace quarn
{
class V2ParameterKnob;
class V2ParameterButton;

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

// The content of both layouts: the program's name over the filter, master and morph controls.
class V2ContentPanel : public V2ComponentHelper
{
public:
    V2ContentPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ContentPanel() override;

    void setPresetEditorVisible (bool) {}
    void openSourceFile (const juce::URL&) {}

    // Every strip of the panel, top to bottom.
    const juce::Array<V2ControlStrip*>& getStrips() const { return strips; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Label> versionLabel;
    juce::Array<V2ControlStrip*> strips;
};

// The standalone program's keyboard layout.
class V2StandaloneComponent : public V2ContentPanel
{
public:
    using V2ContentPanel::V2ContentPanel;

    void setKeyboardRenderingActive (bool active) { keyboardRendering = active; }
    bool isKeyboardRenderingActive() const { return keyboardRendering; }

private:
    bool keyboardRendering = true;
};

// The plug-in's layout, also the standalone program's when started with "--no-keyboard".
class V2PluginComponent : public V2ContentPanel
{
public:
    using V2ContentPanel::V2ContentPanel;
};
} // namespace quarn
