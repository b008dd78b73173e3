#pragma once

#include "AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <thread>

namespace lumivane::test
{
// Runs `blocks` blocks of `blockSize` through the processor on a thread of its own, calling
// fill (block, midi) before each block with the MIDI cleared, and counts what the blocks after
// the first allocate inside processBlock.
template <typename Fill>
std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill)
{
    std::size_t allocations = 0;
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (h.numChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            midi.clear();
            fill (block, midi);

            if (block == 0)
            {
                h.processor->processBlock (buffer, midi);
                continue;
            }

            const CountAllocations counter;
            h.processor->processBlock (buffer, midi);
            allocations += counter.count();
        }
    });
    audioThread.join();
    return allocations;
}

inline std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize)
{
    return allocationsAfterFirstBlock (h, blocks, blockSize, [] (int, juce::MidiBuffer&) {});
}
} // namespace lumivane::test
