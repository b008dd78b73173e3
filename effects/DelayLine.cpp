#include "effects/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
float limit (float value, float lower, float upper) noexcept
{
    return value < lower ? lower : std::min (value, upper);
}

bool isUsable (float x) noexcept { return std::isfinite (x); }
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

    fade.setRampLength ((int) std::floor ((double) sampleRate * (double) 0.025f));
    fade.setCurrentAndTargetValue (fade.getTargetValue());

    restart();
}

void DelayLine::clear() noexcept
{
    if (buffer != nullptr)
        std::fill (buffer.get(), buffer.get() + length, 0.0f);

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

void DelayLine::process (const float* in, float* out) noexcept
{
    if (buffer == nullptr || length <= 0)
    {
        *out = *in;
        return;
    }

    const float g = fade.getNextValue();

    float x = *in;
    if (! isUsable (x))
        x = 0.0f;

    if (readIndex < 0)
        readIndex = 0;
    if (readIndex >= length)
        readIndex = length - 1;

    const float current = (readIndex == writeIndex && delaySamples < 1.0f) ? x : buffer[(size_t) readIndex];
    const float previous = readIndex == 0 ? buffer[(size_t) (length - 1)] : buffer[(size_t) (readIndex - 1)];

    float o;
    if (g == 0.0f)
    {
        // Faded out, both taps are the input; interpolating x with itself could move it by
        // a rounding step.
        o = x;
    }
    else
    {
        const float a = g * current + (1.0f - g) * x;
        const float b = g * previous + (1.0f - g) * x;
        const float frac = delaySamples - (float) (int) delaySamples;
        o = (1.0f - frac) * a + frac * b;
    }

    lastDelayed = o;
    buffer[(size_t) writeIndex] = feedback * o + x;

    float y = o * mix + x * (1.0f - mix);
    if (! isUsable (y))
        y = 0.0f;

    if (++readIndex >= length)
        readIndex = 0;
    if (++writeIndex >= length)
        writeIndex = 0;

    *out = y;
}
