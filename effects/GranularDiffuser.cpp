/*
 * Smears interleaved stereo in place through chains of allpass delays, using rings of memory lent
 * by the engine. Both effects step their write position backwards once per frame, so a value
 * written at offset w is found at w + d after d more frames. Positions and filter state carry over
 * between calls, so the stream may be split at any frame. Without a ring, the frames pass through
 * untouched.
 */
#include "effects/GranularDiffuser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarn
{
// A zero frequency, like a rate of zero or less, gives x = -0.25, hence k = 2 and y0 = y1 = 0.5:
// the oscillator stands still with value() at 1.
void RecurrenceOscillator::start (float frequency, float sampleRate) noexcept
{
    float x = sampleRate > 0.0f ? frequency * 32.0f / sampleRate - 0.25f : -0.25f;
    float s = -16.0f;
    if (x < 0.0f)
    {
        x = -x;
        s = 16.0f;
    }
    else if (x > 0.5f)
    {
        x -= 0.5f;
        s = 16.0f;
    }

    // The parabola peaks at k = 2 for x = 0.25. Starting at y0 = k / 4 and y1 = 0.5 gives a swing
    // of about 0.5 either side of zero.
    k = s * x * (1.0f - 2.0f * x);
    initialAmplitude = k / 4.0f;
    y0 = k / 4.0f;
    y1 = 0.5f;
}

//==============================================================================
void GranularDiffuser::clear() noexcept
{
    if (ring != nullptr)
        std::memset (ring, 0, sizeof (float) * ringSize);
    writeIndex = 0;
}

void GranularDiffuser::process (float* frames, int n) noexcept
{
    if (ring == nullptr)
        return;

    // The ring and its position in locals, so the loop keeps them in registers.
    float* const r = ring;
    int at = writeIndex;
    const float mix = amount;
    // A stage's delay is read minus write, for example 306 - 127 = 179 samples. The mask wraps
    // correctly only because ringSize is a power of two, and the stages' offset ranges must not
    // overlap.
    const auto allpass = [r, &at] (float x, int write, int read) noexcept {
        const float delayed = r[(at + read) & (ringSize - 1)];
        const float v = x + 0.625f * delayed;
        r[(at + write) & (ringSize - 1)] = v;
        return delayed - 0.625f * v;
    };

    for (int i = 0; i < n; ++i)
    {
        at = at == 0 ? ringSize - 1 : at - 1;

        float& left = frames[2 * i];
        float x = allpass (left, 0, 125);
        x = allpass (x, 127, 306);
        x = allpass (x, 308, 576);
        x = allpass (x, 578, 1021);
        left = left + (x - left) * mix;

        float& right = frames[2 * i + 1];
        x = allpass (right, 1023, 1173);
        x = allpass (x, 1175, 1379);
        x = allpass (x, 1381, 1625);
        x = allpass (x, 1627, 2031);
        right = right + (x - right) * mix;
    }

    writeIndex = at;
}

//==============================================================================
std::int16_t GranularReverb::store (float v) noexcept
{
    const float scaled = v * 4096.0f;
    // std::clamp lets NaN through, and converting NaN to an integer is undefined. Other values are
    // limited: 1.0 is stored as 4096, 9.0 as 32767.
    if (std::isnan (scaled))
        return 0;
    return (std::int16_t) std::clamp (scaled, -32768.0f, 32767.0f);
}

void GranularReverb::init (std::int16_t* newRing, float sampleRate) noexcept
{
    ring = newRing;
    if (ring != nullptr)
        std::memset (ring, 0, sizeof (std::int16_t) * ringSize);
    writeIndex = 0;
    lfo1.start (0.5f, sampleRate);
    lfo2.start (0.3f, sampleRate);
    diffusion = 0.625f;
    damping = 0.7f;
}

void GranularReverb::process (float* frames, int n) noexcept
{
    if (ring == nullptr)
        return;

    // The state in locals, so the loop keeps it in registers; the steps are those of a sample.
    std::int16_t* const r = ring;
    int at = writeIndex;
    RecurrenceOscillator m1Lfo = lfo1, m2Lfo = lfo2;
    float lowLeft = lowpassLeft, lowRight = lowpassRight;
    const float g = diffusion, gainIn = inputGain, tail = decay, damp = damping, wet = amount;

    const auto read = [r, &at] (int offset) noexcept { return load (r[(at + offset) & (ringSize - 1)]); };
    const auto write = [r, &at] (int offset, float v) noexcept { r[(at + offset) & (ringSize - 1)] = store (v); };
    const auto allpass = [&] (float x, float c, int w, int rd) noexcept {
        const float delayed = read (rd);
        const float v = x + c * delayed;
        write (w, v);
        return delayed - c * v;
    };

    for (int i = 0; i < n; ++i)
    {
        at = at == 0 ? ringSize - 1 : at - 1;
        // Tied to the ring position and not to i, so the oscillators step every 32 frames however
        // the calls are split.
        if ((at & 31) == 0)
        {
            m1Lfo.step();
            m2Lfo.step();
        }
        const float m1 = m1Lfo.value(), m2 = m2Lfo.value();

        // Modulated smear inside the first input allpass.
        {
            // As m1 goes from 0 to 1 the read point glides from offset 10 to 70, with t blending
            // neighbouring samples. The result replaces offset 100, which the first allpass reads
            // 12 frames later at 112.
            const float o = 10.0f + 60.0f * m1;
            const int k = (int) o;
            const float t = o - (float) k;
            const float a = read (k);
            write (100, a + (read (k + 1) - a) * t);
        }

        float& left = frames[2 * i];
        float& right = frames[2 * i + 1];

        float acc = (left + right) * gainIn;
        acc = allpass (acc, g, 0, 112);
        acc = allpass (acc, g, 114, 275);
        acc = allpass (acc, g, 277, 517);
        const float d = allpass (acc, g, 519, 917);

        // Left branch, fed by the modulated end of the right branch's delay.
        {
            // At m2 = 1 the two reads are 11602 + 4780 = 16382 and 16383, the last slots of the
            // ring; a deeper sweep would wrap onto the newest samples.
            const float o = 4680.0f + 100.0f * m2;
            const int k = (int) o;
            const float t = o - (float) k;
            const float a = read (11602 + k);
            const float tap = a + (read (11603 + k) - a) * t;

            float x = d + tap * tail;
            lowLeft = lowLeft + (x - lowLeft) * damp;
            x = allpass (lowLeft, -g, 919, 2571);
            x = allpass (x, g, 2573, 4610);
            write (4612, x);
            left = left + (2.0f * x - left) * wet;
        }

        // Right branch, fed by the end of the left branch's delay.
        {
            // The left branch wrote this at 4612, so it is 8022 - 4612 = 3410 frames old.
            const float tap = read (8022);
            float x = d + tap * tail;
            lowRight = lowRight + (x - lowRight) * damp;
            x = allpass (lowRight, g, 8024, 9936);
            x = allpass (x, -g, 9938, 11600);
            write (11602, x);
            right = right + (2.0f * x - right) * wet;
        }
    }

    writeIndex = at;
    lfo1 = m1Lfo;
    lfo2 = m2Lfo;
    lowpassLeft = lowLeft;
    lowpassRight = lowRight;
}
} // namespace quarn
