#pragma once

#include "core/ScopeFeed.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

// Turns the blocks of a ScopeFeed into a 512-point magnitude spectrum on a frequency axis that
// stretches the low end, and draws it, for the voice scope. Message thread only. It is a feed
// itself, for analysing a signal pushed into it directly; the scope analyses the processor's.
class ScopeAnalyser : public ScopeFeed
{
public:
    static constexpr int scopeSize = 512;
    static constexpr float floorDb = -100.0f;
    static constexpr float ceilingDb = 0.0f;
    // -20 log10 (2048): the gain of an unnormalised 2048-point transform.
    static constexpr float levelOffsetDb = -66.22659f;

    ScopeAnalyser();

    // Only while the feed's block is ready: analyses and releases it; the display levels (0..1).
    const float* updateSpectrum (ScopeFeed& feed);
    const float* updateSpectrum() { return updateSpectrum (*this); }

    // The last levels as 511 line segments across width x height, in the context's current colour.
    void paintSpectrum (juce::Graphics& g, int width, int height) const;

    const std::array<float, scopeSize>& getScopeData() const { return scopeData; }

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, scopeSize> scopeData {};
};
