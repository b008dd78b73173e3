#include "ui/editor/ScopeAnalyser.h"

void ScopeAnalyser::pushBuffer (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    if (channels == 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = channels > 1 ? buffer.getReadPointer (1) : nullptr;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        window[(size_t) writePosition] = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
        writePosition = (writePosition + 1) % windowSize;
    }
}

void ScopeAnalyser::copyWindow (float* destination) const
{
    for (int i = 0; i < windowSize; ++i)
        destination[i] = window[(size_t) ((writePosition + i) % windowSize)];
}
