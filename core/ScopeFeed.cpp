/*
 * Mixes each buffer down to one channel and gathers it in a FIFO, whose full contents are copied
 * out for the reader when the flag allows.
 */
#include "core/ScopeFeed.h"

#include <algorithm>

void ScopeFeed::pushBuffer (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 1)
    {
        const float* mono = buffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
            pushSample (mono[i]);
    }
    else if (buffer.getNumChannels() == 2)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            pushSample ((left[i] + right[i]) * 0.5f);
    }
}

void ScopeFeed::pushSample (float sample) noexcept
{
    // Sample 2049 triggers the handover of the 2048 before it, then takes slot 0.
    if (fifoIndex == fftSize)
    {
        if (! blockReady.load (std::memory_order_acquire))
        {
            std::copy (fifo.begin(), fifo.end(), block.begin());
            // Stored after the copy, so a reader that sees the flag sees the whole block.
            blockReady.store (true, std::memory_order_release);
        }
        fifoIndex = 0;
    }
    fifo[(size_t) fifoIndex++] = sample;
}
