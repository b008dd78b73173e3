#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quarn
{
struct AnalysisSample;
}

enum class PreviewInterpolation
{
    Linear = 1,
    Hermite6 = 2,
    Optimal2x = 3
};

// Auditions the sample open in the sample editor: plays channel 0 from the start marker at the
// sample's own rate, resampled to the output rate, looping between the loop points when the
// sample loops, silent after the end marker.
class SamplePreviewPlayer
{
public:
    SamplePreviewPlayer() = default;

    // Not while processing: allocates the block buffer.
    void prepare (double outputSampleRate, int maxBlockSize);

    // Under the processor's callback lock. Null stops the preview. The sample's buffer must stay
    // alive and unchanged while it is set; its markers, loop and rate are taken here, so the
    // editor may move them meanwhile. A loop that is empty or reaches outside the sample's
    // buffer is played as no loop.
    void setSource (const quarn::AnalysisSample* sample);
    bool hasSource() const noexcept { return source != nullptr; }
    const quarn::AnalysisSample* getSource() const noexcept { return source; }

    // Where the preview plays, in samples of the source (doubled in the 2x mode), as of the last
    // rendered block; any thread.
    double getPlayPosition() const noexcept { return playPosition.load (std::memory_order_relaxed); }

    // Under the processor's callback lock; restarts the current source in the new mode.
    void setInterpolation (PreviewInterpolation mode);
    PreviewInterpolation getInterpolation() const noexcept { return interpolation; }

    // Audio thread. Adds the preview to channel 0; a two-channel buffer gets channel 0 copied
    // over channel 1. Blocks longer than the prepared size are rendered in prepared-size pieces.
    void render (juce::AudioBuffer<float>& buffer);

private:
    static constexpr int scratchSize = 20;
    static constexpr int maxCachedPairs = 10;
    static constexpr int pairWindowHalf = 24;

    int factor() const noexcept { return interpolation == PreviewInterpolation::Optimal2x ? 2 : 1; }
    bool loops() const noexcept { return loopStart >= 0; }

    void renderChunk (float* out, int numSamples) noexcept;
    float nextSample (juce::int64 delta, float frac) noexcept;

    // A source sample by index, with the loop fold and zero outside the buffer.
    float readSource (int index, bool fold) const noexcept;
    // `count` source samples from `first`: in place when nothing needs folding or zero-filling,
    // else copied into `destination`.
    const float* fetchWindow (int first, int count, bool fold, float* destination) const noexcept;
    const float* fetchUpsampled (bool fold) noexcept;
    void computePairs (int firstPair, int count, bool fold) noexcept;

    const quarn::AnalysisSample* source = nullptr;
    float sourceSampleRate = 44100.0f;
    int32_t endMarker = 0;
    std::atomic<double> playPosition { 0.0 };
    double sampleRate = 44100.0;
    PreviewInterpolation interpolation = PreviewInterpolation::Optimal2x;
    double position = 0.0;
    juce::int64 lastIntPosition = 0;
    int32_t readIndex = 0;
    int32_t loopStart = -1;
    int32_t loopEnd = -1;
    int32_t cachedPairs = 0;
    std::array<float, scratchSize> scratch {};
    int32_t cacheBase = -1000;
    std::vector<float> blockBuffer;

    // Per-block view of the source.
    const float* samples = nullptr;
    int numSourceSamples = 0;
    std::array<float, 2 * pairWindowHalf> pairWindow {};
};
