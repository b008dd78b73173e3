#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace quarn
{
// The sample open in the sample editor: where it came from, its markers and ranges, and one
// channel of its samples at full scale 1.0. The editor owns it; the preview player reads it while
// it auditions. Positions are sample indices: the start is the first sample played, the end one
// past the last, the loop points are both inclusive.
struct AnalysisSample
{
    juce::String id;       // a new unique identifier for every reading
    juce::String filePath; // its base name names the source
    juce::String category { "Synth" };
    float sampleRate = 44100.0f;
    int32_t bitsPerSample = 16;
    int32_t numChannels = 1;
    int32_t rootNote = 69;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    int32_t lowVelocity = 0;
    int32_t highVelocity = 127;
    float gain = 0.0f;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t loopType = 0; // 0 "One Shot", 1 "Loop Fwd", 2 "Loop Rev"
    int32_t length = 0;
    int32_t lowNote = 0;
    int32_t highNote = 127;
    juce::AudioBuffer<float> buffer;
};
} // namespace quarn
