/*
 * Delays a signal through a ring two seconds long, interpolating between neighbouring samples so
 * that the delay can glide by fractions of a sample. step handles one sample: it reads, fades,
 * feeds back, mixes and advances. process runs at a fixed delay, four samples at a time where it
 * can, while processModulated places the read index anew before each step. prepare must have
 * allocated the ring, or the input passes through unchanged. Switching on or off only moves a fade
 * between the delayed signal and the input.
 */
#include "effects/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define LUMIVANE_DELAY_SSE2 1
#endif

namespace
{
float limit (float value, float lower, float upper) noexcept
{
    return value < lower ? lower : std::min (value, upper);
}

bool isUsable (float x) noexcept { return std::isfinite (x); }

#if LUMIVANE_DELAY_SSE2
// Each lane as it is when finite, else 0.
__m128 finiteOrZero (__m128 x) noexcept
{
    // Clearing the sign bit leaves the magnitude; the comparison is false for infinity and for
    // NaN, so those lanes are masked to 0.
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    return _mm_and_ps (x, _mm_cmplt_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::infinity())));
}
#endif
} // namespace

DelayLine::DelayLine()
{
    updateSettings();
}

void DelayLine::updateSettings() noexcept
{
    feedbackPercent = limit (feedbackPercent, 0.0f, maximumFeedbackPercent);
    feedback = feedbackPercent / 100.0f;

    mixPercent = limit (mixPercent, 0.0f, 100.0f);
    mix = mixPercent / 100.0f;

    delayMs = limit (delayMs, minimumDelayMs, maximumDelayMs);
    delaySamples = (float) sampleRate / 1000.0f * delayMs;

    // 5 ms at 44100 Hz is 220.5 samples: the whole 220 place the read index and step interpolates
    // the half. From write index 100 that gives -120, which wraps to 88080.
    readIndex = writeIndex - (int) delaySamples;
    if (readIndex < 0)
        readIndex += length;
}

void DelayLine::prepare (int newSampleRate)
{
    if (newSampleRate < 1 || newSampleRate > maximumSampleRate)
        return;

    sampleRate = newSampleRate;
    length = 2 * sampleRate;
    // The old ring is released before the new one is requested, so the two never take up memory
    // together.
    buffer.reset();
    buffer.reset (new (std::nothrow) float[(size_t) length]);

    if (buffer == nullptr)
    {
        length = 0;
        enabled = false;
        return;
    }

    std::fill (buffer.get(), buffer.get() + length, 0.0f);

    updateSettings();
    clear();

    // A ramp of 25 ms, 1102 steps at 44100 Hz. The fade then jumps to its present target, so
    // preparing does not itself finish an old ramp in the new sound.
    fade.setRampLength ((int) std::floor ((double) sampleRate * (double) 0.025f));
    fade.setCurrentAndTargetValue (fade.getTargetValue());

    restart();
}

void DelayLine::clear() noexcept
{
    if (buffer != nullptr)
        std::fill (buffer.get(), buffer.get() + length, 0.0f);

    // The indices meet here, so updateSettings or processModulated must place the read index again
    // before the set delay holds.
    readIndex = 0;
    writeIndex = 0;
    lastDelayed = 0.0f;
}

void DelayLine::restart() noexcept
{
    clear();
    fade.setTargetValue (enabled ? 1.0f : 0.0f);
}

void DelayLine::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled = shouldBeEnabled;
    fade.setTargetValue (enabled ? 1.0f : 0.0f);
}

inline float DelayLine::step (float input, int& r, int& w, float& last, float frac, bool fresh) noexcept
{
    const float g = fade.getNextValue();

    float x = input;
    if (! isUsable (x))
        x = 0.0f;

    if (r < 0)
        r = 0;
    if (r >= length)
        r = length - 1;

    float* const ring = buffer.get();
    // With a delay under one sample the read position is the one about to be written and still
    // holds the ring's oldest sample, so the input stands in for it.
    const float current = (r == w && fresh) ? x : ring[(size_t) r];
    const float previous = r == 0 ? ring[(size_t) (length - 1)] : ring[(size_t) (r - 1)];

    float o;
    if (g == 0.0f)
    {
        // Faded out, both taps are the input; interpolating x with itself could move it by
        // a rounding step.
        o = x;
    }
    else
    {
        // previous is one sample older than current, so a delay of 220.5 takes half of each. The
        // fade g blends both taps toward the input.
        const float a = g * current + (1.0f - g) * x;
        const float b = g * previous + (1.0f - g) * x;
        o = (1.0f - frac) * a + frac * b;
    }

    // Kept before the wet/dry mix, since the chorus cross-feeds the delayed signal alone.
    last = o;
    ring[(size_t) w] = feedback * o + x;

    float y = o * mix + x * (1.0f - mix);
    if (! isUsable (y))
        y = 0.0f;

    if (++r >= length)
        r = 0;
    if (++w >= length)
        w = 0;

    return y;
}

void DelayLine::process (const float* in, float* out) noexcept
{
    process (in, out, 1);
}

void DelayLine::process (const float* in, float* out, int count) noexcept
{
    if (buffer == nullptr || length <= 0)
    {
        std::copy (in, in + count, out);
        return;
    }

    // The state in locals for the loop; the steps are those of one sample at a time.
    int r = readIndex, w = writeIndex;
    float last = lastDelayed;
    const float frac = delaySamples - (float) (int) delaySamples;
    const bool fresh = delaySamples < 1.0f;

    int i = 0;
#if LUMIVANE_DELAY_SSE2
    // While the fade stands still and no read reaches a position written in this call, four
    // samples at a time between the ring's ends, with the steps of step().
    const int distance = (int) delaySamples;
    // Reads must stay clear of this call's writes on both sides, given a read index that distance
    // behind the write index. For 64 samples a delay of 220 qualifies, while one of 44 goes to the
    // plain loop below.
    if (! fade.isSmoothing() && distance >= count && distance <= length - count - 1 && r >= 0 && r < length)
    {
        const float g = fade.getTargetValue();
        const __m128 gv = _mm_set1_ps (g), rest = _mm_set1_ps (1.0f - g), fraction = _mm_set1_ps (frac), whole = _mm_set1_ps (1.0f - frac);
        const __m128 fb = _mm_set1_ps (feedback), wet = _mm_set1_ps (mix), dry = _mm_set1_ps (1.0f - mix);
        float* const ring = buffer.get();

        while (i < count)
        {
            // The older tap wraps to the ring's end here, and loading from r - 1 would start
            // before the buffer, so step takes this sample.
            if (r == 0)
            {
                out[i] = step (in[i], r, w, last, frac, fresh);
                ++i;
                continue;
            }
            // The run ends where either index would wrap. With 64 samples to go, length 88200, r
            // at 88190 and w at 210, it is 10: two groups of four, then two by step.
            const int segment = std::min ({ count - i, length - r, length - w });
            int k = 0;
            for (; k + 4 <= segment; k += 4)
            {
                const __m128 x = finiteOrZero (_mm_loadu_ps (in + i + k));
                __m128 o = x;
                if (g != 0.0f)
                {
                    const __m128 a = _mm_add_ps (_mm_mul_ps (gv, _mm_loadu_ps (ring + r + k)), _mm_mul_ps (rest, x));
                    const __m128 b = _mm_add_ps (_mm_mul_ps (gv, _mm_loadu_ps (ring + r + k - 1)), _mm_mul_ps (rest, x));
                    o = _mm_add_ps (_mm_mul_ps (whole, a), _mm_mul_ps (fraction, b));
                }
                _mm_storeu_ps (ring + w + k, _mm_add_ps (_mm_mul_ps (fb, o), x));
                _mm_storeu_ps (out + i + k, finiteOrZero (_mm_add_ps (_mm_mul_ps (o, wet), _mm_mul_ps (x, dry))));
                // The highest lane is the newest of the four samples.
                last = _mm_cvtss_f32 (_mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 3, 3, 3)));
            }
            r += k;
            w += k;
            if (r >= length)
                r = 0;
            if (w >= length)
                w = 0;
            i += k;
            for (; k < segment; ++k, ++i)
                out[i] = step (in[i], r, w, last, frac, fresh);
        }
    }
#endif

    // Takes the whole call when the block above did not apply, otherwise nothing is left.
    for (; i < count; ++i)
        out[i] = step (in[i], r, w, last, frac, fresh);

    readIndex = r;
    writeIndex = w;
    lastDelayed = last;
}

void DelayLine::processModulated (const float* in, const float* delays, float* out, float* delayed, int count) noexcept
{
    if (buffer == nullptr || length <= 0 || count <= 0)
    {
        for (int i = 0; i < count; ++i)
        {
            delayMs = delays[i];
            updateSettings();
            process (in + i, out + i);
            delayed[i] = lastDelayed;
        }
        return;
    }

    // As updateSettings for the delay, once per sample; feedback and mix hold still.
    const float samplesPerMs = (float) sampleRate / 1000.0f;
    int r = readIndex, w = writeIndex;
    float last = lastDelayed;
    float ms = delayMs;

    for (int i = 0; i < count; ++i)
    {
        ms = limit (delays[i], minimumDelayMs, maximumDelayMs);
        delaySamples = samplesPerMs * ms;
        // The read index is derived from w each time, replacing the advance made by step. From
        // 220.9 to 221.1 samples it moves back by one while the fraction drops from 0.9 to 0.1, so
        // the sweep stays smooth.
        r = w - (int) delaySamples;
        if (r < 0)
            r += length;

        out[i] = step (in[i], r, w, last, delaySamples - (float) (int) delaySamples, delaySamples < 1.0f);
        delayed[i] = last;
    }

    // Leaves the members as updateSettings and process would after the last sample, so the two
    // paths can be mixed.
    delayMs = ms;
    readIndex = r;
    writeIndex = w;
    lastDelayed = last;
}
