#pragma once

// Test signals for the encoder and the loop finder, header only so that programs without the
// test support library (the GUI-free encoder tests, the benchmarks) use them too.

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumivane::signals
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double freq, double amplitude, double seconds, double rate, double phase = 0)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (phase + 2 * pi * freq * (double) i / rate));
    return x;
}

// A band-limited sawtooth: partials k = 1 .. count at amplitude first / k.
inline std::vector<float> sawtooth (double freq, int count, double first, double seconds, double rate)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate), 0.0f);
    for (int k = 1; k <= count; ++k)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (first / k * std::sin (2 * pi * freq * k * (double) i / rate));
    return x;
}

// Uniform white noise of the given RMS, the same for the same seed.
inline std::vector<float> noise (double rms, size_t count, std::uint32_t seed = 1)
{
    std::vector<float> x (count);
    std::uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
    const double scale = rms * std::sqrt (3.0);
    for (auto& v : x)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double u = (double) (state >> 11) / 9007199254740992.0;   // [0, 1)
        v = (float) ((2 * u - 1) * scale);
    }
    return x;
}

inline void add (std::vector<float>& x, const std::vector<float>& y)
{
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        x[i] += y[i];
}

inline double rms (const std::vector<float>& x)
{
    double sum = 0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

// A harmonic tone (count partials at first / k) whose pitch swings by depth (a fraction of the
// frequency) at rate_hz, with white noise at noise_db below the tone's RMS.
inline std::vector<float> vibrato_tone (double freq, int count, double first, double rate_hz, double depth,
                                        double noise_db, double seconds, double rate)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate), 0.0f);
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double f = freq * (1 + depth * std::sin (2 * pi * rate_hz * (double) i / rate));
        double v = 0;
        for (int k = 1; k <= count && k * f < rate / 2; ++k)
            v += first / k * std::sin (k * phase);
        x[i] = (float) v;
        phase += 2 * pi * f / rate;
    }
    add (x, noise (rms (x) * std::pow (10.0, -noise_db / 20), x.size()));
    return x;
}
// A plucked string: count harmonics at first / k from a sharp onset, partial k dying away at
// decay_per_s * k (an exponential in 1/s), so that the upper ones fade first.
inline std::vector<float> plucked (double freq, int count, double first, double decay_per_s, double seconds, double rate)
{
    std::vector<float> x ((size_t) std::llround (seconds * rate), 0.0f);
    for (int k = 1; k <= count && k * freq < rate / 2; ++k)
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / rate;
            x[i] += (float) (first / k * std::exp (-decay_per_s * k * t) * std::sin (2 * pi * freq * k * t));
        }
    return x;
}
} // namespace lumivane::signals
