#pragma once

#include "AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace lumivane::test
{
// Runs `blocks` blocks of `blockSize` through the processor on a thread of its own, calling
// fill (block, midi) before each block with the buffer and MIDI cleared, automate (block) right
// before it (counted with it, as a host applies automation inside its process call) and
// inspect (block, buffer) after it, and counts what the blocks after the first allocate inside
// automate and processBlock. Meanwhile the calling thread runs meanwhile() over and over until
// the last block is done.
template <typename Fill, typename Automate, typename Inspect, typename Meanwhile>
std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill, Automate&& automate,
                                        Inspect&& inspect, Meanwhile&& meanwhile)
{
    std::size_t allocations = 0;
    std::atomic<bool> finished { false };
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
                automate (block);
                h.processor->processBlock (buffer, midi);
            }
            else
            {
                const CountAllocations counter;
                automate (block);
                h.processor->processBlock (buffer, midi);
                allocations += counter.count();
            }
            inspect (block, std::as_const (buffer));
        }
        finished = true;
    });
    while (! finished.load())
        meanwhile();
    audioThread.join();
    return allocations;
}

template <typename Fill, typename Inspect, typename Meanwhile>
std::size_t allocationsAfterFirstBlock (ProcessorHarness& h, int blocks, int blockSize, Fill&& fill, Inspect&& inspect,
                                        Meanwhile&& meanwhile)
{
    return allocationsAfterFirstBlock (h, blocks, blockSize, fill, [] (int) {}, inspect, meanwhile);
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
