#pragma once

#include "core/ParameterRegistration.h"
#include "core/SourceChangeQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <string>

class TavorineAudioProcessor;

namespace quarn
{
class Synth;
class SynthInstrument;
class MidiControllerMap;

// The core's own 44 parameters: registers them after the voice modules and before the
// arpeggiator, maps controllers 113 and 114 to the morph position, and turns each change into a
// call on the hub, the voices, the spectral host or the loop player.
class SynthParams : public ParameterRegistrar
{
public:
    SynthParams (juce::AudioProcessorValueTreeState& tree, Synth& synth, SynthInstrument& instrument, TavorineAudioProcessor& owner);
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

    // The host prepares the processor: from now on source changes from threads other than the
    // message thread are handed to the source change thread.
    void prepare() noexcept { sourceChanges.markProcessing(); }
    // Audio thread, at the start of every block; offline, the source changes asked for before it
    // reach the voices before it renders.
    void beginBlock (bool offline) noexcept;

    SourceChangeQueue& getSourceChanges() noexcept { return sourceChanges; }

private:
    void loadModel (float value, int slot);
    void setMorphMode (float value);

    // "models", "model1".."model4" and "morph linear" list files and prepare spectral plans.
    // They are made on the thread that changes them, except where that may be the audio thread:
    // there they are recorded and made, in order, by the source change thread.
    void changeSource (SourceSetting setting, float value);
    void makeSourceChanges (const SourceSelection& selection);

    Synth& synth;
    TavorineAudioProcessor& processor; // its loop player follows "loop level"
    [[maybe_unused]] SynthInstrument& instrument;
    std::atomic<double> reverbType { 0.0 };
    std::array<std::atomic<int>, 4> modelIndex {};

    SourceChangeQueue sourceChanges;
};
} // namespace quarn
