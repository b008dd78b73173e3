#pragma once

#include <cstdint>

namespace quarn
{
// A slow sine stepped every 32 samples by the recurrence y1' = k * y1 - y0; users read y0 + 0.5.
struct RecurrenceOscillator
{
    float y0 = 0.0f, y1 = 0.0f, k = 0.0f, initialAmplitude = 0.0f;

    // k from the parabolic approximation of 2 cos (2 pi f 32 / rate).
    void start (float frequency, float sampleRate) noexcept;

    void step() noexcept
    {
        const float next = k * y1 - y0;
        y0 = y1;
        y1 = next;
    }

    float value() const noexcept { return y0 + 0.5f; }
};

// Four allpasses per channel over a ring of 2048 floats lent by the engine. Frames are
// interleaved stereo, left then right.
class GranularDiffuser
{
public:
    static constexpr int ringSize = 2048;

    void setRing (float* newRing) noexcept { ring = newRing; }
    void clear() noexcept;
    void process (float* frames, int n) noexcept;

    float amount = 0.0f;

private:
    int writeIndex = 0;
    float* ring = nullptr;
};

// A small modulated allpass-and-delay tank with two cross-coupled branches, stored as 16-bit
// values (up to about 8 in magnitude) in a ring of 16384 lent by the engine.
class GranularReverb
{
public:
    static constexpr int ringSize = 16384;

    // Takes and zeroes the ring; the LFO rates follow the given engine rate.
    void init (std::int16_t* newRing, float sampleRate) noexcept;
    void process (float* frames, int n) noexcept;

    static std::int16_t store (float v) noexcept;
    static float load (std::int16_t stored) noexcept { return (float) stored * (1.0f / 4096.0f); }

    float amount = 0.0f;
    float inputGain = 0.2f;
    float decay = 0.35f;
    float diffusion = 0.7f;
    float damping = 0.6f;

    const RecurrenceOscillator& getLfo (int index) const noexcept { return index == 0 ? lfo1 : lfo2; }

private:
    int writeIndex = 0;
    std::int16_t* ring = nullptr;
    RecurrenceOscillator lfo1, lfo2;
    float lowpassLeft = 0.0f, lowpassRight = 0.0f;
};
} // namespace quarn
