#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace quarn
{
class ModulationMatrix;
class MidiControllerMap;

// Interim form until the voice filter lands: passes its input through unchanged.
class Filter
{
public:
    Filter() = default;

    void init_parameters (juce::AudioProcessorValueTreeState*, MidiControllerMap*, const juce::String&) {}
    void setMatrix (ModulationMatrix* m) { matrix = m; }
    void prepare (double newSampleRate, int) { sampleRate = newSampleRate; reset(); }
    void reset() {}

    void process (const float* input, float* output, int count) { std::copy (input, input + count, output); }
    void process (const double* input, double* output, int count) { std::copy (input, input + count, output); }

private:
    [[maybe_unused]] ModulationMatrix* matrix = nullptr;
    double sampleRate = 44100.0;
};
} // namespace quarn
