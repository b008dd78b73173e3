#pragma once

#include <cstddef>

namespace VedudIzura
{

// Reads a float buffer at fractional positions: a 14-tap windowed-sinc kernel in 64 phases,
// linearly interpolated between neighbouring phases. One per process, read-only once made.
class PolyphaseInterpolator
{
public:
    static constexpr int taps = 14;
    static constexpr int phases = 64;

    // The process's interpolator, made on the first call from any thread; never freed.
    static const PolyphaseInterpolator& instance();

    // x[i - 6] to x[i + 7] must be valid, i the position truncated (position >= 0).
    double get_sample (const float* x, double position) const;

    // Valid samples the caller keeps before the first position it reads.
    static constexpr int padding() { return 16; }

    // Row p (0 .. 64), tap k: prototype coefficient 64 k + p - 1.
    const float* row (int p) const { return table[p]; }

    // The prototype of 895 coefficients, summing to 64; index outside 0 .. 894 gives 0.
    static double prototype (int n);

    PolyphaseInterpolator (const PolyphaseInterpolator&) = delete;
    PolyphaseInterpolator& operator= (const PolyphaseInterpolator&) = delete;

private:
    PolyphaseInterpolator();

    float table[phases + 1][taps];
};

} // namespace VedudIzura
