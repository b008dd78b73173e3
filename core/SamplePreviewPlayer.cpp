/*
 * Mixes channel 0 of one sample, resampled to the output rate, into the caller's buffer. render
 * splits a block into pieces that fit blockBuffer; renderChunk moves a fractional position along
 * and passes each whole-index step and fraction to nextSample, which folds readIndex into the loop
 * and interpolates. In the Optimal2x mode positions and readIndex count half samples, and scratch
 * caches pairs of a source sample and the half-way value after it. Until prepare has sized
 * blockBuffer, render returns at once. setSource resets the playback state, so it also serves a
 * change of mode.
 */
#include "core/SamplePreviewPlayer.h"

#include "core/AnalysisSample.h"

#include <algorithm>
#include <cmath>

namespace
{
// Half-band interpolator for the half-way points of the 2x stream, h0 first (linear phase,
// 22 taps). The design values sum to 0.50005776, a DC gain of 1.0001155 that would lift a
// constant 1.0 to 1.0000257; they are scaled to unity gain at DC.
constexpr double halfBandDesign[] = { 0.6323712,   -0.1997498,   0.1074886,  -0.0649962,    0.040215548,   -0.024427947,
                                      0.014168419, -0.007638989, 0.00369362, -0.0015023374, 0.00043564747 };
constexpr int halfBandTaps = (int) std::size (halfBandDesign);

constexpr std::array<float, halfBandTaps> normalisedHalfBand()
{
    double sum = 0.0;
    // Each coefficient weighs one sample on either side of the half-way point, so it counts twice
    // in the DC gain.
    for (const double h : halfBandDesign)
        sum += 2.0 * h;

    std::array<float, halfBandTaps> result {};
    for (int i = 0; i < halfBandTaps; ++i)
        result[(size_t) i] = (float) (halfBandDesign[i] / sum);
    return result;
}

constexpr auto halfBand = normalisedHalfBand();

// Rounds towards minus infinity, so that value - 2 * result is 0 or 1 for negative indices too: -3
// gives -2, where plain division would give -1.
inline int floorDiv2 (int value) noexcept { return value >= 0 ? value / 2 : -((1 - value) / 2); }

inline float linear (const float* y, float x) noexcept { return y[0] + (y[1] - y[0]) * x; }

// Six-point, third-order Hermite (x-form); y points at y[-2].
inline float hermite6 (const float* w, float x) noexcept
{
    const float ym2 = w[0], ym1 = w[1], y0 = w[2], y1 = w[3], y2 = w[4], y3 = w[5];
    // a, b and c are twelve times the cubic's coefficients; the last factor is 1/12. The curve
    // passes through the samples: x = 0 gives y0, and at x = 1 the sum a + b + c is 12 * (y1 -
    // y0), which gives y1.
    const float a = 8.0f * (y1 - ym1) + (ym2 - y2);
    const float b = -6.0f * y2 + 20.0f * y1 + 15.0f * ym1 - 28.0f * y0 + y3 - 2.0f * ym2;
    const float c = 16.0f * (y0 - y1) + 7.0f * (y2 - ym1) + (ym2 - y3);
    return y0 + ((c * x + b) * x + a) * x * 0.083333336f;
}

// Optimal 4-point, 4th-order interpolator for 2x-oversampled input (z-form); u points at u[-1].
inline float optimal2x (const float* u, float x) noexcept
{
    // Centring x on the middle of the interval lets the sums of mirrored points feed the even
    // powers of z and the differences the odd ones.
    const float z = x - 0.5f;
    const float even1 = u[2] + u[1], odd1 = u[2] - u[1];
    const float even2 = u[3] + u[0], odd2 = u[3] - u[0];
    const float c0 = even1 * 0.4564592f + even2 * 0.04354174f;
    const float c1 = odd1 * 0.47236675f + odd2 * 0.17686613f;
    const float c2 = even1 * -0.2536748f + even2 * 0.25371918f;
    const float c3 = odd1 * -0.37917092f + odd2 * 0.11952966f;
    const float c4 = even1 * 0.042521644f + even2 * -0.04289144f;
    return (((c4 * z + c3) * z + c2) * z + c1) * z + c0;
}
} // namespace

void SamplePreviewPlayer::prepare (double outputSampleRate, int maxBlockSize)
{
    // Must be above zero: renderChunk divides by it.
    sampleRate = outputSampleRate;
    blockBuffer.assign ((size_t) std::max (0, maxBlockSize), 0.0f);
}

void SamplePreviewPlayer::setSource (const quarn::AnalysisSample* sample)
{
    position = 0.0;
    lastIntPosition = 0;
    readIndex = 0;

    // A replaced or edited sample must not reuse pairs computed from the old data.
    cachedPairs = 0;
    // The empty cache alone forces a refill: with cachedPairs at 0, fetchUpsampled would need e >=
    // 0 and e < -2 for a hit.
    cacheBase = -1000;

    loopStart = -1;
    loopEnd = -1;

    if (sample != nullptr)
    {
        const int available = sample->buffer.getNumChannels() > 0 ? sample->buffer.getNumSamples() : 0;
        // loopEnd is the last sample played, so equal loop points make a valid loop of one sample.
        const bool validLoop = sample->loopType != 0 && sample->loopStart >= 0 && sample->loopStart <= sample->loopEnd
                               && sample->loopEnd < available;
        if (validLoop)
        {
            loopStart = sample->loopStart;
            loopEnd = sample->loopEnd;
        }

        // readIndex and lastIntPosition stay at 0, so the first delta carries the whole start
        // offset: a start marker of 100 in the 2x mode gives position 200 and a first delta of
        // 200.
        position = factor() * (double) sample->startPosition;
        sourceSampleRate = sample->sampleRate;
        endMarker = sample->endPosition;
    }

    playPosition.store (position, std::memory_order_relaxed);

    source = sample;
}

void SamplePreviewPlayer::setInterpolation (PreviewInterpolation mode)
{
    // Set before the restart, because setSource scales the start position by the factor of the new
    // mode.
    interpolation = mode;
    setSource (source);
}

void SamplePreviewPlayer::render (juce::AudioBuffer<float>& buffer)
{
    const int total = buffer.getNumSamples();
    const int chunkSize = (int) blockBuffer.size();

    if (source == nullptr || chunkSize == 0 || buffer.getNumChannels() == 0 || total <= 0)
        return;

    // A source without channels gives a null pointer and a length of 0; readSource then returns
    // zeros without touching the pointer.
    samples = source->buffer.getNumChannels() > 0 ? source->buffer.getReadPointer (0) : nullptr;
    numSourceSamples = samples != nullptr ? source->buffer.getNumSamples() : 0;

    for (int offset = 0; offset < total; offset += chunkSize)
    {
        const int n = std::min (chunkSize, total - offset);
        renderChunk (blockBuffer.data(), n);
        buffer.addFrom (0, offset, blockBuffer.data(), n);
    }

    if (buffer.getNumChannels() == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, total);

    playPosition.store (position, std::memory_order_relaxed);
}

void SamplePreviewPlayer::renderChunk (float* out, int numSamples) noexcept
{
    const double f = factor();
    // Source steps per output sample: 44100 Hz played at 48000 Hz in the 2x mode advances 2 *
    // 44100 / 48000 = 1.8375.
    const double step = f * (double) sourceSampleRate / sampleRate;
    const double loopStartPosition = f * loopStart;
    const double loopEndPosition = f * loopEnd;
    const double endPosition = f * endMarker;

    for (int i = 0; i < numSamples; ++i)
    {
        // Tested before the end marker, so a loop that ends at or before the marker keeps playing.
        // The jump reaches readIndex as a negative delta: from 18 back to a loop start of 10 it is
        // -8.
        if (loops() && position > loopEndPosition)
            position = loopStartPosition;

        if (position > endPosition)
        {
            // Past the end marker: silent until the editor stops the preview.
            out[i] = 0.0f;
            // Holding the position one step past the marker keeps it, and the value render
            // publishes, from running on through the silence.
            lastIntPosition = (juce::int64) endPosition;
            position = endPosition + step;
            continue;
        }

        const auto d = (juce::int64) position;
        const auto delta = d - lastIntPosition;
        lastIntPosition = d;
        const auto frac = (float) (position - (double) d);
        position += step;

        out[i] = nextSample (delta, frac);
    }
}

float SamplePreviewPlayer::nextSample (juce::int64 delta, float frac) noexcept
{
    readIndex += (int32_t) delta;

    const int f = factor();
    bool fold = false;

    if (loops())
    {
        // Until the loop start is reached, the samples before it must be read as they are; folding
        // would replace them with the loop's tail.
        fold = readIndex >= f * loopStart;

        const int32_t folded = f * loopEnd;
        if (readIndex > folded)
        {
            const int32_t length = f * (loopEnd - loopStart + 1);
            // The division rounds up to whole loop lengths. For a loop from 10 to 19 with a factor
            // of 1, index 30 takes off 10 * ((11 + 9) / 10) = 20 and lands on 10.
            readIndex -= length * ((readIndex - folded + length - 1) / length);
        }
    }

    // All modes share scratch, as a window copy or as the pair cache, so a change of mode has to
    // empty the cache.
    switch (interpolation)
    {
        case PreviewInterpolation::Linear:
            return linear (fetchWindow (readIndex, 2, fold, scratch.data()), frac);
        case PreviewInterpolation::Hermite6:
            return hermite6 (fetchWindow (readIndex - 2, 6, fold, scratch.data()), frac);
        case PreviewInterpolation::Optimal2x:
            return optimal2x (fetchUpsampled (fold), frac);
    }

    return 0.0f;
}

float SamplePreviewPlayer::readSource (int index, bool fold) const noexcept
{
    if (fold)
    {
        // For a loop from 10 to 19, index 21 becomes 10 + 11 % 10 = 11 and index 8 becomes 19 - 11
        // % 10 = 18.
        const int length = loopEnd - loopStart + 1;
        if (index > loopEnd)
            index = loopStart + (index - loopStart) % length;
        else if (index < loopStart)
            index = loopEnd - (loopEnd - index) % length;
    }

    return index >= 0 && index < numSourceSamples ? samples[index] : 0.0f;
}

const float* SamplePreviewPlayer::fetchWindow (int first, int count, bool fold, float* destination) const noexcept
{
    const int last = first + count - 1;
    const bool inBuffer = first >= 0 && last < numSourceSamples;
    const bool inLoop = ! fold || (first >= loopStart && last <= loopEnd);

    // A window across the loop end is copied even when the buffer holds it all: six samples from
    // 17 in a loop from 10 to 19 are 17, 18, 19, 10, 11, 12.
    if (inBuffer && inLoop)
        return samples + first;

    for (int i = 0; i < count; ++i)
        destination[i] = readSource (first + i, fold);

    return destination;
}

const float* SamplePreviewPlayer::fetchUpsampled (bool fold) noexcept
{
    const int n = floorDiv2 (readIndex);
    const int parity = readIndex - 2 * n;
    const int e = n - cacheBase;

    // Pair e + 1 holds source index n, so this points one half sample before readIndex. The four
    // values read from there reach into pair e + 2, which must be cached.
    if (e >= 0 && e < cachedPairs - 2)
        return scratch.data() + 2 * e + parity + 1;

    const int remaining = cachedPairs - e;
    cacheBase = n;

    if (e >= 0 && (remaining == 1 || remaining == 2))
    {
        // Forward playback ran off the cached pairs: keep the last ones and fill up.
        std::copy (scratch.begin() + 2 * e, scratch.begin() + 2 * cachedPairs, scratch.begin());
        // Old pair e belongs to source index n - 1, as pair 0 of the new base must. Leaving a
        // three-pair cache at e = 1 keeps two pairs and computes eight.
        computePairs (remaining, maxCachedPairs - remaining, fold);
        cachedPairs = maxCachedPairs;
    }
    else
    {
        // After a start or a jump only the three pairs needed now are computed; the cache grows to
        // ten once playback runs on.
        computePairs (0, 3, fold);
        cachedPairs = 3;
    }

    return scratch.data() + parity + 1;
}

void SamplePreviewPlayer::computePairs (int firstPair, int count, bool fold) noexcept
{
    // s[cacheBase - 24] .. s[cacheBase + 23]; pair k belongs to source index cacheBase - 1 + k.
    const float* window = fetchWindow (cacheBase - pairWindowHalf, 2 * pairWindowHalf, fold, pairWindow.data());

    for (int k = firstPair; k < firstPair + count; ++k)
    {
        // k runs from 0 to 9 at most, so m lies between 23 and 32 and the taps touch window[13] to
        // window[43], inside the 48 samples fetched.
        const int m = k - 1 + pairWindowHalf;
        float half = 0.0f;
        for (int j = 0; j < halfBandTaps; ++j)
            half += halfBand[(size_t) j] * (window[m - j] + window[m + 1 + j]);

        scratch[(size_t) (2 * k)] = window[m];
        scratch[(size_t) (2 * k + 1)] = half;
    }
}
