/*
 * Reads a float buffer between its samples by weighting neighbours with a Kaiser-windowed sinc.
 * The coefficients are computed once in double precision, then the constructor spreads them over
 * float rows, one per sub-sample phase. After that get_sample only reads two adjacent rows and
 * blends their results.
 */
#include "spectral/PolyphaseInterpolator.h"

#include <array>
#include <cmath>

namespace VedudIzura
{

namespace
{
constexpr double pi = 3.14159265358979323846;
// 14 taps times 64 phases, less one: the odd count makes the kernel symmetric about coefficient
// 447.
constexpr int prototype_size = 895;
constexpr int prototype_centre = 447;
constexpr double kaiser_beta = 7.3;

// Modified Bessel function of the first kind, order zero (power series).
double bessel_i0 (double x)
{
    const double q = x * x / 4;
    double term = 1;
    double sum = 1;
    for (int k = 1; k < 200; k++)
    {
        // Term k is q^k / (k!)^2, built from the previous term so no factorial is formed.
        term *= q / (double (k) * double (k));
        sum += term;
        if (term < sum * 1e-18)
            break;
    }
    return sum;
}

double sinc (double x)
{
    return x == 0 ? 1.0 : std::sin (pi * x) / (pi * x);
}

// A Kaiser-windowed sinc at 64 phases per sample, scaled so the coefficients sum to 64.
const std::array<double, prototype_size>& prototype_coefficients()
{
    static const std::array<double, prototype_size> h = [] {
        std::array<double, prototype_size> g {};
        const double norm = bessel_i0 (kaiser_beta);
        double sum = 0;
        for (int n = 0; n < prototype_size; n++)
        {
            const double d = double (n - prototype_centre);
            const double w = d / prototype_centre;
            g[std::size_t (n)] = sinc (d / 64) * bessel_i0 (kaiser_beta * std::sqrt (std::max (0.0, 1 - w * w))) / norm;
            sum += g[std::size_t (n)];
        }
        // Each of the 64 phases then sums to about 1, so a constant signal keeps its level.
        const double k = 64 / sum;
        for (auto& v : g)
            v *= k;
        return g;
    }();
    return h;
}
} // namespace

double PolyphaseInterpolator::prototype (int n)
{
    if (n < 0 || n >= prototype_size)
        return 0;
    return prototype_coefficients()[std::size_t (n)];
}

PolyphaseInterpolator::PolyphaseInterpolator()
{
    // Row 64 is row 0 shifted by one tap and serves whole positions (c = 0). The corner indices -1
    // and 895 read as 0.
    for (int p = 0; p <= phases; p++)
        for (int k = 0; k < taps; k++)
            table[p][k] = float (prototype (64 * k + p - 1));
}

const PolyphaseInterpolator& PolyphaseInterpolator::instance()
{
    // Thread-safe first creation; kept until the process ends.
    static const PolyphaseInterpolator* shared = new PolyphaseInterpolator();
    return *shared;
}

double PolyphaseInterpolator::get_sample (const float* x, double position) const
{
    const auto i = (long long) position;
    const float frac = float (position - double (i));
    const int c = int (frac * 64.0f);   // 64 only when frac rounds up to 1
    const float t = frac * 64.0f - float (c);

    // Position 10.25 gives c = 16, t = 0 and row 48: x[10] (tap 6) takes coefficient 431, 16 from
    // the peak, and x[11] takes 495, 48 from it.
    const float* row_a = table[64 - c];
    // At c = 64 the mask turns index -1 into 63; t is 0 then, so this row has no weight.
    const float* row_b = table[(63 - c) & 63];
    const float* samples = x + i - 6;

    float a = 0;
    float b = 0;
    for (int k = 0; k < taps; k++)
    {
        a += row_a[k] * samples[k];
        b += row_b[k] * samples[k];
    }
    return double (b * t + a * (1 - t));
}

} // namespace VedudIzura
