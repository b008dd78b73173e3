#pragma once

#include "content/PresetManager.h"
#include "ui/editor/PluginEditor.h"
#include "ui/panels/Interceptor.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/SliderLooks.h"

#include <array>
#include <memory>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterRange;
class V2RangeControl;

// The arpeggiator's step area: the sixteen step sliders over their switches, and a chevron from
// the end of the last step in use to the middle of the right edge.
class ArpComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    // Written by the page.
    int endMarkerX = 0;
    int endMarkerTop = 0;
    int endMarkerBottom = 0;
};

// The "ARPEGGIATOR" page: the arpeggiator's global settings on the left, its sixteen steps on
// the right, each with an on/off switch and a slider that shows one of six layers at a time
// (velocity, tune, duration, two controllers, expression). Steps past the pattern length are
// hidden; the step being played lights up from the arpeggiator's markers in the played MIDI; a
// bubble shows a slider's value while it is dragged; one stroke across the sliders sets every
// slider it passes. Each slider's drag is one change gesture and one undo step.
class V2Arp : public V2ComponentHelper,
              public juce::AudioProcessorParameter::Listener,
              public juce::MessageListener,
              public PresetManager::Listener,
              public juce::Slider::Listener,
              public TavorineAudioProcessorEditor::Listener
{
public:
    static constexpr int numSteps = 16;
    static constexpr int numLayers = 6;

    V2Arp (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Arp() override;

    void setVisible (bool visible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    void presetLoaded() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void midiMessagesReceived (std::vector<juce::MidiMessage> messages) override;

    // Shows a layer (0 to 5) on the sliders; it never writes a parameter.
    void setLayer (int layer);
    int getLayer() const { return currentLayer; }
    juce::RangedAudioParameter* parameterForSlider (juce::Slider& slider) const;
    void refreshStepColours();

    ArpComponent& getStepArea() const { return *stepArea; }
    juce::Slider& getStepSlider (int step) const { return *sliders[(size_t) step]; }
    V2ParameterButton& getStepSwitch (int step) const { return *switches[(size_t) step]; }
    juce::CallOutBox& getValueBubble (int step) const { return *bubbles[(size_t) step]; }
    juce::Label& getValueLabel (int step) const { return *valueLabels[(size_t) step]; }
    Interceptor& getInterceptor() const { return *interceptor; }
    V2RangeControl& getLayerSelector() const { return *layerSelector; }
    V2ParameterButton& getEnableSwitch() const { return *enableSwitch; }
    V2ParameterButton& getLatchSwitch() const { return *latchSwitch; }
    V2ParameterRange& getLengthRange() const { return *lengthRange; }
    V2ParameterRange& getRatchetRange() const { return *ratchetRange; }
    V2ParameterRange* getTempoRange() const { return tempoRange; }
    V2ParameterKnob& getSwingKnob() const { return *swingKnob; }
    V2ParameterKnob& getChanceKnob() const { return *chanceKnob; }

private:
    int stepOf (const juce::Slider& slider) const { return slider.getComponentID().getIntValue(); }
    juce::RangedAudioParameter* stepParameter (int layer, int step) const;
    // The slider position that shows a value of the layer's parameter.
    float shownValue (int layer, float plainValue) const;
    int patternLength() const;
    void showPatternLength();
    void placeEndMarker();
    void light (int step, bool on);
    // The slider's value in its bubble, which points at the slider.
    void showValue (juce::Slider& slider);

    LookAndFeel::V2ArpSlider stepLook;
    ArpComponent* stepArea = nullptr;
    V2ParameterButton* enableSwitch = nullptr;
    V2ParameterRange* directionRange = nullptr;
    V2ParameterRange* octaveRange = nullptr;
    V2ParameterRange* divisionRange = nullptr;
    V2ParameterRange* lengthRange = nullptr;
    V2ParameterRange* ratchetRange = nullptr;
    V2ParameterButton* latchSwitch = nullptr;
    V2ParameterKnob* swingKnob = nullptr;
    V2ParameterKnob* chanceKnob = nullptr;
    V2ParameterRange* tempoRange = nullptr;
    juce::RangedAudioParameter* enableParameter = nullptr;
    juce::RangedAudioParameter* lengthParameter = nullptr;
    // Layer by layer (State, Velocity, Pitch, Duration, CC1, CC2, Expr), step by step.
    std::array<juce::RangedAudioParameter*, (numLayers + 1) * numSteps> stepParameters {};
    std::unique_ptr<juce::Label> tempoCaption;
    std::array<V2ParameterButton*, numSteps> switches {};
    std::unique_ptr<Interceptor> interceptor;
    std::array<std::unique_ptr<juce::Slider>, numSteps> sliders;
    std::unique_ptr<V2RangeControl> layerSelector;
    std::array<std::unique_ptr<juce::Label>, 5> captions;
    std::array<std::unique_ptr<juce::CallOutBox>, numSteps> bubbles;
    std::array<std::unique_ptr<juce::Label>, numSteps> valueLabels;
    int currentLayer = 0;
    int nextStep = 0;
    int litStep = 0;
    // Set while the page writes a step parameter, whose echo it does not follow.
    bool writingStep = false;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Arp)
};
} // namespace quarn
