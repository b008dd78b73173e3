#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

// Turns the synthesiser's output into a 512-point magnitude spectrum on a frequency axis that
// stretches the low end, for the voice scope. The audio thread feeds every output block; the
// message thread analyses and draws. The two meet through one flag: while it is clear the audio
// thread may fill the analysis block when its FIFO wraps, while it is set the block waits for the
// message thread, and blocks that arrive meanwhile are dropped. Nothing locks or allocates after
// construction.
class ScopeAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int scopeSize = 512;
    static constexpr float floorDb = -100.0f;
    static constexpr float ceilingDb = 0.0f;
    // -20 log10 (2048): the gain of an unnormalised 2048-point transform.
    static constexpr float levelOffsetDb = -66.22659f;

    ScopeAnalyser();

    // Audio thread. One channel as it is, two as their mean; any other layout is ignored.
    void pushBuffer (const juce::AudioBuffer<float>& buffer);
    void pushSample (float sample) noexcept;

    // True while a block waits to be analysed.
    bool isBlockReady() const noexcept { return blockReady.load (std::memory_order_acquire); }

    // Message thread, only while a block is ready: the display levels (0..1) of that block.
    const float* updateSpectrum();

    // Message thread: the last levels as 511 line segments across width x height, in the
    // context's current colour.
    void paintSpectrum (juce::Graphics& g, int width, int height) const;

    const std::array<float, scopeSize>& getScopeData() const { return scopeData; }

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<float, fftSize> fifo {};
    std::array<float, 2 * fftSize> fftData {};
    int fifoIndex = 0;
    std::atomic<bool> blockReady { false };
    std::array<float, scopeSize> scopeData {};
};
