#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace quarn
{
class Synth;
class SynthInstrument;
class MidiControllerMap;

// Interim form of the core parameter listener: the core's parameters arrive with their own work;
// until then it holds the reverb type and the reset hooks the hub calls.
class SynthParams
{
public:
    SynthParams (juce::AudioProcessorValueTreeState& tree, Synth& synth, SynthInstrument& instrument);

    void initParameters (MidiControllerMap& controllerMap);

    void reset();
    void resetAll();

    float getReverbType() const { return reverbType.load (std::memory_order_relaxed); }
    void setReverbType (float value) { reverbType.store (value, std::memory_order_relaxed); }

private:
    [[maybe_unused]] juce::AudioProcessorValueTreeState& valueTreeState;
    [[maybe_unused]] Synth& synth;
    SynthInstrument& instrument;
    std::atomic<float> reverbType { 0.0f };
};
} // namespace quarn
