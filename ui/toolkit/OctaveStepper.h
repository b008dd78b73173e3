#pragma once

#include "ui/toolkit/CustomArrowButton.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TavorineAudioProcessor;

namespace quarn
{
// The keyboard octave stepper over "fretless octave": a down arrow, the octave number and an up
// arrow side by side, the arrows square at the stepper's height. Down stops at the range start;
// up stops one below the range end, which the arrow never reaches (from 9 it goes to 8). Each
// click is one undo step and one change gesture. The number shows the parameter's value from
// construction on and follows it from any thread.
class V2OctaveStepper : public juce::Component, public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* parameterId = "fretless octave";

    V2OctaveStepper (TavorineAudioProcessor* processor, juce::Colour pressedColour);
    ~V2OctaveStepper() override;

    void stepDown();
    void stepUp();

    V2CustomArrowButton& getDownButton() { return downArrow; }
    V2CustomArrowButton& getUpButton() { return upArrow; }
    juce::Label& getLabel() { return label; }
    juce::RangedAudioParameter* getParameter() const { return parameter; }

    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:
    int currentOctave() const;
    void write (int octave);
    void show (float normalisedValue);

    TavorineAudioProcessor* processor;
    juce::RangedAudioParameter* parameter = nullptr;
    V2CustomArrowButton downArrow;
    V2CustomArrowButton upArrow;
    juce::Label label;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2OctaveStepper)
};
} // namespace quarn
