#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct AnalysisSample;

// Interim form of the sample editor's audition player: it knows its source and answers whether
// it has one; playback arrives with the sample editor's own work.
class SamplePreviewPlayer
{
public:
    void prepare (double newSampleRate, int newBlockSize)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
    }

    // Called under the processor's callback lock; null stops the preview.
    void setSource (const AnalysisSample* newSource) { source = newSource; }
    bool hasSource() const { return source != nullptr; }

    void render (juce::AudioBuffer<float>& output) { output.clear(); }

private:
    const AnalysisSample* source = nullptr;
    double sampleRate = 44100.0;
    int blockSize = 0;
};
