#pragma once

#include "content/PresetManager.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/SliderLooks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class TavorineAudioProcessor;

namespace quarn
{
class V2Slider : public juce::Slider
{
};

// The rotary control of a continuous parameter, with a caption under it that shows the value for
// one second after each change. Drags, double-clicks (or Alt-clicks, which set the default) and
// typed values are each one undo step inside a change gesture; changes from anywhere else arrive
// through a ParameterHandOff. A knob with a modulation destination also shows, as a band around
// its ring, the route of the modulation page's selected source aimed at it.
class V2ParameterKnob : public juce::Component,
                        public juce::Slider::Listener,
                        public juce::Label::Listener,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::MessageListener,
                        public TavorineAudioProcessorEditor::Listener,
                        public PresetManager::Listener,
                        public juce::MultiTimer
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2ParameterKnob>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void knobDragStarted (V2ParameterKnob*) = 0;
        virtual void knobValueChanged (V2ParameterKnob*) = 0;
        virtual void knobDragEnded (V2ParameterKnob*) = 0;
    };

    static constexpr int numRoutes = 5;
    static constexpr int captionTimer = 1;
    static constexpr int captionHoldMs = 1000;

    // parameterId must name a parameter of the tree; styleFlags are V2LFSlider's (20, 21, 36 or
    // 37); an empty caption shows the parameter's name.
    V2ParameterKnob (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, const juce::String& parameterId,
                     int modulationDestination, int styleFlags, const juce::String& caption, const juce::Colour& accentColour);
    ~V2ParameterKnob() override;

    void setName (const juce::String& newName) override;
    void setValueAvailable (bool available);
    void updateValueLabel();

    juce::String getValueText (float value01) const;
    juce::String getEditText (float value01) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const juce::String& getParameterId() const { return parameterId; }
    int getModulationDestination() const { return modulationDestination; }
    juce::RangedAudioParameter* getParameter() const { return parameter; }
    V2Slider& getSlider() { return *slider; }
    juce::Label& getCaptionLabel() { return *captionLabel; }
    const juce::String& getCaption() const { return caption; }
    LookAndFeel::V2LFSlider& getRotaryLook() { return rotaryLook; }

    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& textEditor) override;
    void editorHidden (juce::Label*, juce::TextEditor& textEditor) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    void modulationDisplayChanged (bool active, int destination, const juce::String& colourName, bool routed) override;
    void presetLoadStarting() override;
    void timerCallback (int timerId) override;

private:
    // The caption label; it remembers whether its editor was dismissed with Escape.
    class CaptionLabel : public juce::Label
    {
    public:
        bool dismissed = false;

    protected:
        void textEditorEscapeKeyPressed (juce::TextEditor& textEditor) override
        {
            dismissed = true;
            juce::Label::textEditorEscapeKeyPressed (textEditor);
        }
    };

    void reevaluateRoute (int route, int destination);
    void setModulationActive (bool active);
    float sliderValue01() const;
    juce::AudioProcessorValueTreeState& tree() const;
    PresetManager* presetManager() const;

    juce::String parameterId;
    int modulationDestination;
    juce::RangedAudioParameter* parameter = nullptr;
    TavorineAudioProcessorEditor* editor;
    TavorineAudioProcessor* processor;
    std::array<juce::RangedAudioParameter*, numRoutes> routeEnable {};
    std::array<juce::RangedAudioParameter*, numRoutes> routeDestination {};
    std::array<juce::RangedAudioParameter*, numRoutes> routeIntensity {};
    LookAndFeel::V2LabelBasic captionLook;
    LookAndFeel::V2LFSlider rotaryLook;
    std::unique_ptr<V2Slider> slider;
    std::unique_ptr<CaptionLabel> captionLabel;
    juce::String caption;
    bool valueAvailable = true;
    juce::Colour accentColour;
    juce::ListenerList<Listener> listeners;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterKnob)
};
} // namespace quarn
