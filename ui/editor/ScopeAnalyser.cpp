/*
 * Copies a feed's block, windows and transforms it, and keeps one display level per horizontal
 * point in scopeData, which painting reads without touching the feed.
 */
#include "ui/editor/ScopeAnalyser.h"

#include <algorithm>
#include <cmath>

ScopeAnalyser::ScopeAnalyser() = default;

const float* ScopeAnalyser::updateSpectrum (ScopeFeed& feed)
{
    const auto& block = feed.getBlock();
    std::copy (block.begin(), block.end(), fftData.begin());
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    feed.releaseBlock();

    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int i = 0; i < scopeSize; ++i)
    {
        // The argument of the logarithm stays above zero because i stops at 511. With 2048 points,
        // i = 256 gives a skew of about 0.129 and bin 132, and i = 511 gives bin 729, so the left
        // half of the display covers only the lowest 132 or so bins.
        const float skew = 1.0f - std::exp (std::log (1.0f - (float) i * 0.001953125f) * 0.2f);
        const int bin = juce::jlimit (0, fftSize / 2, (int) (skew * (float) fftSize * 0.5f));
        const float m = fftData[(size_t) bin];
        const float db = m > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (m)) : floorDb;
        scopeData[(size_t) i] = (juce::jlimit (floorDb, ceilingDb, db + levelOffsetDb) - floorDb) / (ceilingDb - floorDb);
    }

    return scopeData.data();
}

void ScopeAnalyser::paintSpectrum (juce::Graphics& g, int width, int height) const
{
    const auto x = [width] (int j) { return (float) (width * j / (scopeSize - 1)); };
    const auto y = [this, height] (int j) { return (float) height * (1.0f - scopeData[(size_t) j]); };
    for (int i = 0; i < scopeSize - 1; ++i)
        g.drawLine (x (i), y (i), x (i + 1), y (i + 1), 1.0f);
}
