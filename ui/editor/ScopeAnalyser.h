#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Keeps the last 2048 output samples for the spectrum display: one channel as is, two as their mean.
class ScopeAnalyser
{
public:
    static constexpr int windowSize = 2048;

    void pushBuffer (const juce::AudioBuffer<float>& buffer);

    // Copies the window, oldest sample first.
    void copyWindow (float* destination) const;

private:
    std::array<float, windowSize> window {};
    int writePosition = 0;
};
