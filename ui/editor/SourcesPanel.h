#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/ParameterRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace quarn
{
class V2OctaveStepper;
class V2ParameterButton;
class V2ParameterKnob;

// A small scope of the sounding voice: a ring of 2048 samples drawn from its first rising zero
// crossing, 512 samples across the width, repainted 30 times a second.
class Oscilloscope : public juce::Component, public juce::Timer
{
public:
    static constexpr int ringSize = 2048;
    static constexpr int displayLength = 512;

    explicit Oscilloscope (juce::Colour colour);

    // Appends the samples times gain, wrapping at the ring's end.
    void appendSamples (const float* samples, int count, float gain);
    // Silences the ring; the write position stays.
    void clearSamples();

    const std::array<float, ringSize>& getRing() const { return ring; }
    juce::Colour getColour() const { return colour; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

private:
    std::array<float, ringSize> ring {};
    int writePosition = 0;
    juce::Path trace;
    juce::Colour colour;
};

// The "SOURCES" panel: the four source slots A, B, C and D that a voice morphs between, each
// with a solo switch, a source selector, a "Vol" knob and an oscilloscope of the first sounding
// voice scaled by twenty times the slot's share of the morph over all sounding voices. The solo
// switches of slots the morph mode leaves out turn grey. In the keyboard layout it also carries
// the keyboard octave stepper.
//
// Slots in panel order: A ("model1", top left), D ("model2", bottom left), B ("model3", top
// right), C ("model4", bottom right): the letters run clockwise in the colours "source1" to
// "source4" while the parameter numbers follow A, D, B, C.
class V2Sources : public V2ComponentHelper, public juce::AudioProcessorParameter::Listener, public juce::MessageListener
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2Sources>;

    static constexpr int numSlots = 4;
    enum Letter
    {
        letterA,
        letterB,
        letterC,
        letterD
    };

    V2Sources (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Sources() override;

    // The four source selectors, A, B, C, D.
    void addSourcesRangeListener (V2SourcesRange::Listener* listener);
    void removeSourcesRangeListener (V2SourcesRange::Listener* listener);

    // The panel's position in its parent, as wide and high as slot C's selector reaches.
    juce::Rectangle<int> getContentBounds() override;

    V2ParameterButton& getSoloButton (Letter letter) { return *soloButtons[slotOf (letter)]; }
    V2SourcesRange& getSelector (Letter letter) { return *selectors[slotOf (letter)]; }
    V2ParameterKnob& getLevelKnob (Letter letter) { return *levelKnobs[slotOf (letter)]; }
    Oscilloscope& getOscilloscope (Letter letter) { return *oscilloscopes[(size_t) letter]; }
    // Null outside the keyboard layout.
    V2OctaveStepper* getOctaveStepper() const { return octaveStepper.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    static constexpr int refreshHz = 30;

private:
    static size_t slotOf (Letter letter);
    void colourSoloButtons (int morphMode);

    std::array<V2ParameterButton*, numSlots> soloButtons {};
    std::array<std::unique_ptr<V2SourcesRange>, numSlots> selectors;
    std::array<V2ParameterKnob*, numSlots> levelKnobs {};
    std::unique_ptr<V2OctaveStepper> octaveStepper;
    juce::RangedAudioParameter* morphMode = nullptr;
    std::array<std::unique_ptr<Oscilloscope>, numSlots> oscilloscopes;
    ParameterHandOff handOff;
};
} // namespace quarn
