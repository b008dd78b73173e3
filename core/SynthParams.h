#pragma once

#include "core/ParameterRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <string>

namespace quarn
{
class Synth;
class SynthInstrument;
class MidiControllerMap;

// The core's own 44 parameters: registers them after the voice modules and before the
// arpeggiator, maps controllers 113 and 114 to the morph position, and turns each change into a
// call on the hub, the voices, the spectral host or the loop player.
class SynthParams : public ParameterRegistrar, private juce::Timer
{
public:
    SynthParams (juce::AudioProcessorValueTreeState& tree, Synth& synth, SynthInstrument& instrument);
    ~SynthParams() override;

    void initParameters (MidiControllerMap& controllerMap, MidiControllerMap* secondMap = nullptr);

    void parameterChanged (const juce::String& id, float value) override;

    void resetVoices();
    void reset() { resetVoices(); }
    void resetAll() { resetVoices(); }

    float getReverbType() const { return (float) reverbType.load (std::memory_order_relaxed); }

    // The source path a source index names in the content library's list: "Category/File.smset"
    // for a factory source, "sources/File.smset" for a user source, empty when out of range.
    static std::string sourcePathForIndex (int index);

    static std::vector<ParameterSpec> parameterSpecs();

private:
    void refreshVoiceModels();
    void loadModel (float value, int slot);
    void setMorphMode (float value);

    // "models", "model1".."model4" and "morph linear" list files and prepare spectral plans;
    // hosts may change them on the audio thread, so such changes wait for the message thread.
    bool deferUnlessOnMessageThread();
    void timerCallback() override;

    Synth& synth;
    [[maybe_unused]] SynthInstrument& instrument;
    std::atomic<double> reverbType { 0.0 };
    std::array<std::atomic<int>, 4> modelIndex {};

    std::atomic<bool> modelsPending { false };
    std::array<std::atomic<bool>, 4> modelPending {};
    std::array<std::atomic<float>, 4> pendingModelValue {};
    std::atomic<bool> morphModePending { false };
    std::atomic<float> pendingMorphMode { 0.0f };
};
} // namespace quarn
