#pragma once

#include "effects/EffectFrame.h"

#include <algorithm>
#include <cmath>
#include <memory>

// One channel of fractional delay with feedback, its own wet/dry mix and a 25 ms enable fade.
// Single precision, sample by sample; it allocates only in prepare.
class DelayLine
{
public:
    static constexpr int maximumSampleRate = 192000;
    static constexpr float maximumDelayMs = 2000.0f;
    static constexpr float minimumDelayMs = 0.1f;
    static constexpr float maximumFeedbackPercent = 95.0f;

    DelayLine();
    ~DelayLine() = default;

    // Limits the three settings below, writes the limited values back and applies them.
    void updateSettings() noexcept;

    // A buffer of two seconds at the rate, then a restart; a rate outside 1..192000 is ignored.
    void prepare (int newSampleRate);

    void clear() noexcept;
    void fadeOut() noexcept { fade.setTargetValue (0.0f); }
    void restart() noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept;

    void process (const float* in, float* out) noexcept;
    // count samples, one after the other; out may be in.
    void process (const float* in, float* out, int count) noexcept;

    // The same with a new delay time (ms) before every sample, as updateSettings would take it;
    // delayed receives lastDelayed after each sample.
    void processModulated (const float* in, const float* delays, float* out, float* delayed, int count) noexcept;

    // count samples through the line as process takes them, without the output. Faded out,
    // the line only records them.
    template <typename Sample>
    void feed (const Sample* in, int count) noexcept
    {
        if (buffer == nullptr || length <= 0 || count <= 0)
            return;

        if (fade.getTargetValue() != 0.0f || fade.isSmoothing())
        {
            for (int i = 0; i < count; ++i)
            {
                const float x = (float) in[i];
                float ignored = 0.0f;
                process (&x, &ignored);
            }
            return;
        }

        // At a fade of 0 the delayed sample is the input itself.
        readIndex = readIndex < 0 ? 0 : std::min (readIndex, length - 1);
        float x = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            x = (float) in[i];
            if (! std::isfinite (x))
                x = 0.0f;
            buffer[(size_t) writeIndex] = feedback * x + x;
            if (++writeIndex >= length)
                writeIndex = 0;
        }
        lastDelayed = x;
        readIndex = (int) (((long long) readIndex + count) % length);
    }

    // Written by the owner, then applied by updateSettings.
    float delayMs = 0.0f;
    float feedbackPercent = 0.0f;
    float mixPercent = 0.0f;

    // The interpolated, faded delayed sample of the latest processed sample, before the mix.
    float lastDelayed = 0.0f;

    int getSampleRate() const noexcept { return sampleRate; }
    int getLength() const noexcept { return length; }
    float getDelayInSamples() const noexcept { return delaySamples; }
    bool isEnabled() const noexcept { return enabled; }
    const quarn::LinearSmoother<float>& getFade() const noexcept { return fade; }

    // Faded out completely (or without a buffer): the output is the input, bit for bit.
    bool passesThrough() const noexcept
    {
        return buffer == nullptr || length <= 0 || (fade.getTargetValue() <= 0.0f && ! fade.isSmoothing());
    }

private:
    // One sample at the read and write positions given, which it moves on.
    float step (float input, int& r, int& w, float& last, float frac, bool fresh) noexcept;

    int sampleRate = 0;
    float delaySamples = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    bool enabled = true;
    std::unique_ptr<float[]> buffer;
    int readIndex = 0, writeIndex = 0, length = 0;
    quarn::LinearSmoother<float> fade;

    JUCE_DECLARE_NON_COPYABLE (DelayLine)
};
