#include "effects/GranularDiffuser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarn
{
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

    for (int i = 0; i < n; ++i)
    {
        writeIndex = writeIndex == 0 ? ringSize - 1 : writeIndex - 1;

        float& left = frames[2 * i];
        float x = allpass (left, 0, 125);
        x = allpass (x, 127, 306);
        x = allpass (x, 308, 576);
        x = allpass (x, 578, 1021);
        left = left + (x - left) * amount;

        float& right = frames[2 * i + 1];
        x = allpass (right, 1023, 1173);
        x = allpass (x, 1175, 1379);
        x = allpass (x, 1381, 1625);
        x = allpass (x, 1627, 2031);
        right = right + (x - right) * amount;
    }
}

//==============================================================================
std::int16_t GranularReverb::store (float v) noexcept
{
    const float scaled = v * 4096.0f;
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

    const float g = diffusion;

    for (int i = 0; i < n; ++i)
    {
        writeIndex = writeIndex == 0 ? ringSize - 1 : writeIndex - 1;
        if ((writeIndex & 31) == 0)
        {
            lfo1.step();
            lfo2.step();
        }
        const float m1 = lfo1.value(), m2 = lfo2.value();

        // Modulated smear inside the first input allpass.
        {
            const float o = 10.0f + 60.0f * m1;
            const int at = (int) o;
            const float t = o - (float) at;
            const float a = read (at);
            write (100, a + (read (at + 1) - a) * t);
        }

        float& left = frames[2 * i];
        float& right = frames[2 * i + 1];

        float acc = (left + right) * inputGain;
        acc = allpass (acc, g, 0, 112);
        acc = allpass (acc, g, 114, 275);
        acc = allpass (acc, g, 277, 517);
        const float d = allpass (acc, g, 519, 917);

        // Left branch, fed by the modulated end of the right branch's delay.
        {
            const float o = 4680.0f + 100.0f * m2;
            const int at = (int) o;
            const float t = o - (float) at;
            const float a = read (11602 + at);
            const float tap = a + (read (11603 + at) - a) * t;

            float x = d + tap * decay;
            lowpassLeft = lowpassLeft + (x - lowpassLeft) * damping;
            x = allpass (lowpassLeft, -g, 919, 2571);
            x = allpass (x, g, 2573, 4610);
            write (4612, x);
            left = left + (2.0f * x - left) * amount;
        }

        // Right branch, fed by the end of the left branch's delay.
        {
            const float tap = read (8022);
            float x = d + tap * decay;
            lowpassRight = lowpassRight + (x - lowpassRight) * damping;
            x = allpass (lowpassRight, g, 8024, 9936);
            x = allpass (x, -g, 9938, 11600);
            write (11602, x);
            right = right + (2.0f * x - right) * amount;
        }
    }
}
} // namespace quarn
