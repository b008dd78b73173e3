#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

// Interim form of the loop player: it adds nothing until loops can be loaded.
class LoopPlayer
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void process (juce::AudioBuffer<float>&) {}
    void releaseBuffer() {}

    // 0 at or below -100 dB.
    void setLevelDb (float decibels) { gain = decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f; }
    float getGain() const { return gain; }

private:
    double sampleRate = 44100.0;
    std::atomic<float> gain { 1.0f };
};
