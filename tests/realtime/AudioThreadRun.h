#pragma once

#include "AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace lumivane::test
{
struct AudioThreadCounts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

// Runs `blocks` blocks of `blockSize` through the processor on a thread of its own, calling
// fill (block, midi) before each block with the buffer and MIDI cleared, then automate (block) as
// a host's automation arrives with its block, and inspect (block, buffer) after it. Counts what
// automate and processBlock allocate and free in the blocks after the first. Meanwhile the calling
// thread runs meanwhile() over and over until the last block is done.
template <typename Fill, typename Automate, typename Inspect, typename Meanwhile>
AudioThreadCounts countAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill, Automate&& automate,
                                        Inspect&& inspect, Meanwhile&& meanwhile)
{
    AudioThreadCounts counts;
    std::atomic<bool> finished { false };
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (h.numChannels(), blockSize);
        juce::MidiBuffer midi;
        // Room for a block of keyboard MIDI with a panic burst, as a host's own buffer needs.
        midi.ensureSize (Fretless_blockMidiBytes);

        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            midi.clear();
            fill (block, midi);

            const CountAllocations counter;
            automate (block);
            h.processor->processBlock (buffer, midi);
            if (block > 0)
            {
                counts.allocations += counter.count();
                counts.frees += counter.freeCount();
            }
            inspect (block, std::as_const (buffer));
        }
        finished = true;
    });
    while (! finished.load())
        meanwhile();
    audioThread.join();
    return counts;
}

// As countAfterFirstBlock, the allocations only.
template <typename Fill, typename Automate, typename Inspect, typename Meanwhile>
std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill, Automate&& automate,
                                        Inspect&& inspect, Meanwhile&& meanwhile)
{
    return countAfterFirstBlock (h, blocks, blockSize, fill, automate, inspect, meanwhile).allocations;
}

template <typename Fill, typename Inspect, typename Meanwhile>
std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill, Inspect&& inspect,
                                        Meanwhile&& meanwhile)
{
    return countAfterFirstBlock (h, blocks, blockSize, fill, [] (int) {}, inspect, meanwhile).allocations;
}

template <typename Fill>
std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill)
{
    return allocationsAfterFirstBlock (
        h, blocks, blockSize, fill, [] (int, const juce::AudioBuffer<float>&) {},
        [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
}

inline std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize)
{
    return allocationsAfterFirstBlock (h, blocks, blockSize, [] (int, juce::MidiBuffer&) {});
}
} // namespace lumivane::test
