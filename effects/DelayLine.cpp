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
        const float a = g * current + (1.0f - g) * x;
        const float b = g * previous + (1.0f - g) * x;
        o = (1.0f - frac) * a + frac * b;
    }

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

    for (int i = 0; i < count; ++i)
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
        r = w - (int) delaySamples;
        if (r < 0)
            r += length;

        out[i] = step (in[i], r, w, last, delaySamples - (float) (int) delaySamples, delaySamples < 1.0f);
        delayed[i] = last;
    }

    delayMs = ms;
    readIndex = r;
    writeIndex = w;
    lastDelayed = last;
}
