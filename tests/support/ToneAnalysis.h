// Measures of rendered audio that need nothing but the samples: the amplitude of one frequency,
// RMS and decibels. Header-only, so the host tests (which link no engine code) use it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivane::test
{
// Amplitude of the component at freq in x[from, to), through a Hann window (a sinusoid of peak
// amplitude a reads as a).
inline double amplitude_at (const float* x, int from, int to, double freq, double rate)
{
    constexpr double pi = 3.14159265358979323846;
    const int n = to - from;
    double re = 0, im = 0, wsum = 0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2 * pi * (i + 0.5) / n);
        const double phase = 2 * pi * freq * i / rate;
        re += w * x[from + i] * std::cos (phase);
        im -= w * x[from + i] * std::sin (phase);
        wsum += w;
    }
    return wsum > 0 ? 2 * std::sqrt (re * re + im * im) / wsum : 0.0;
}

inline double amplitude_at (const std::vector<float>& x, int from, int to, double freq, double rate)
{
    return amplitude_at (x.data(), from, to, freq, rate);
}

inline double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return to > from ? std::sqrt (sum / (to - from)) : 0.0;
}

inline double db (double ratio) { return 20 * std::log10 (std::max (ratio, 1e-30)); }

// Harmonic n against the fundamental in x[from, to), in dB.
inline double harmonic_db (const std::vector<float>& x, int from, int to, int n, double fundamental, double rate)
{
    return db (amplitude_at (x, from, to, n * fundamental, rate) / amplitude_at (x, from, to, fundamental, rate));
}
} // namespace lumivane::test
