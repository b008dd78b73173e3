#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarn
{
class Synth;
class ModulationMatrix;

// Interim form: the block's MIDI passes through unchanged until the step engine lands.
class Arpeggiator
{
public:
    explicit Arpeggiator (Synth& owner) : synth (owner) {}

    void init_parameters (juce::AudioProcessorValueTreeState&) {}

    void setSampleRate (double newRate) { sampleRate = newRate; }
    void clearHeldNotes() {}
    void refreshState() {}
    void buildTimeline (int) {}
    void setTempo (double bpm) { tempo = bpm; }
    double getTempo() const { return tempo; }

    void setModulationSource (ModulationMatrix* matrix) { modulationSource = matrix; }

    template <typename SampleCount>
    void processBlock (SampleCount, juce::MidiBuffer&) {}

private:
    [[maybe_unused]] Synth& synth;
    ModulationMatrix* modulationSource = nullptr;
    double sampleRate = 44100.0;
    double tempo = 120.0;
};
} // namespace quarn
