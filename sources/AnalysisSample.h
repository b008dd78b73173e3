#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The sample editor's record of the sample being edited; the preview player reads it.
struct AnalysisSample
{
    float sampleRate = 44100.0f;
    int32_t startMarker = 0;
    int32_t endMarker = 0;
    int32_t loopStart = 0; // inclusive
    int32_t loopEnd = 0;   // inclusive
    int32_t loopMode = 0;  // 0: "One Shot", otherwise looping
    juce::AudioBuffer<float> samples; // channel 0 is played
};
