#pragma once

// Small, deterministic building blocks for the factory recordings: every sound is computed from
// these and from fixed seeds, so the same build writes the same samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumivane::sounds
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

using Signal = std::vector<float>;

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
inline double centsToRatio (double cents) { return std::pow (2.0, cents / 1200.0); }
inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// xorshift64*: white noise in [-1, 1) from a fixed seed.
class Noise
{
public:
    explicit Noise (std::uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    double next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const auto v = state * 0x2545F4914F6CDD1Dull;
        return (double) (v >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state;
};

// Second-order section (RBJ cookbook forms), direct form I.
class Biquad
{
public:
    static Biquad bandPass (double rate, double hz, double q) { return make (rate, hz, q, Kind::band); }
    static Biquad lowPass (double rate, double hz, double q = 0.7071) { return make (rate, hz, q, Kind::low); }
    static Biquad highPass (double rate, double hz, double q = 0.7071) { return make (rate, hz, q, Kind::high); }

    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    enum class Kind { band, low, high };

    static Biquad make (double rate, double hz, double q, Kind kind)
    {
        Biquad f;
        const double w = twoPi * std::min (hz, rate * 0.49) / rate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha;
        switch (kind)
        {
            case Kind::band: f.b0 = alpha; f.b1 = 0.0; f.b2 = -alpha; break;
            case Kind::low: f.b0 = (1.0 - c) * 0.5; f.b1 = 1.0 - c; f.b2 = (1.0 - c) * 0.5; break;
            case Kind::high: f.b0 = (1.0 + c) * 0.5; f.b1 = -(1.0 + c); f.b2 = (1.0 + c) * 0.5; break;
        }
        f.b0 /= a0;
        f.b1 /= a0;
        f.b2 /= a0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }

    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class OnePoleLowPass
{
public:
    OnePoleLowPass (double rate, double hz) : a (std::exp (-twoPi * hz / rate)) {}
    double process (double x) { return y = x + a * (y - x); }

private:
    double a, y = 0.0;
};

// Magnitude of a resonance (formant or body mode) at frequency f: 1 at its centre, falling as a
// two-pole resonator's does.
inline double resonance (double f, double centre, double bandwidth)
{
    const double d = (f * f - centre * centre) / (f * bandwidth);
    return 1.0 / std::sqrt (1.0 + d * d);
}

// Linear attack to 1 over attack seconds, then flat.
inline double attackRamp (double t, double attack) { return attack <= 0.0 ? 1.0 : std::min (1.0, t / attack); }

// 1 until `from`, then a raised-cosine fall to 0 over `length` seconds.
inline double fadeOut (double t, double from, double length)
{
    if (t <= from)
        return 1.0;
    if (t >= from + length)
        return 0.0;
    return 0.5 + 0.5 * std::cos (pi * (t - from) / length);
}

inline void scaleToPeak (Signal& x, double peak)
{
    double m = 0.0;
    for (float v : x)
        m = std::max (m, (double) std::abs (v));
    if (m > 0.0)
        for (auto& v : x)
            v = (float) (v * peak / m);
}

// One partial of an additive voice: its frequency ratio to the fundamental and its amplitude.
struct Partial
{
    double ratio = 1.0;
    double amplitude = 0.0;
};
} // namespace lumivane::sounds
