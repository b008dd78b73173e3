#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// The audio thread's half of the voice scope: collects the output into blocks of fftSize samples
// and hands one block at a time to the message thread, which analyses and draws it (the UI's
// ScopeAnalyser). The two meet through one flag: while it is clear the audio thread may fill the
// block when its FIFO wraps, while it is set the block waits for the message thread, and blocks
// that arrive meanwhile are dropped. Nothing locks or allocates after construction.
class ScopeFeed
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    // Audio thread. One channel as it is, two as their mean; any other layout is ignored.
    void pushBuffer (const juce::AudioBuffer<float>& buffer);
    void pushSample (float sample) noexcept;

    // True while a block waits to be analysed.
    bool isBlockReady() const noexcept { return blockReady.load (std::memory_order_acquire); }

    // Message thread, only while a block is ready: the waiting block, then its release, after
    // which the audio thread may fill it again.
    const std::array<float, fftSize>& getBlock() const noexcept { return block; }
    void releaseBlock() noexcept { blockReady.store (false, std::memory_order_release); }

private:
    std::array<float, fftSize> fifo {};
    std::array<float, fftSize> block {};
    int fifoIndex = 0;
    std::atomic<bool> blockReady { false };
};
