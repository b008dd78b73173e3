#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Interim form of the loop player: it adds nothing until loops can be loaded.
class LoopPlayer
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void process (juce::AudioBuffer<float>&) {}
    void releaseBuffer() {}

private:
    double sampleRate = 44100.0;
};
