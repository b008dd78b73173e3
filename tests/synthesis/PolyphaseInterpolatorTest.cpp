/*
 * Tests the 14-tap interpolator from its prototype filter up to the values it reads. The prototype
 * is checked against reference numbers, then the rows cut from it for the fractional positions,
 * and finally get_sample() on noise and on sinusoids whose exact values are known. Random input
 * comes from fixed seeds, so a failure can be repeated.
 */
#include "spectral/PolyphaseInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace VedudIzura;

namespace
{
constexpr double pi = 3.14159265358979323846;
}

TEST (PolyphaseInterpolatorKernel, PrototypeIsTheNormalisedKaiserSinc)
{
    double sum = 0;
    for (int n = 0; n < 895; n++)
        sum += PolyphaseInterpolator::prototype (n);
    // With 64 phases per sample, a sum of 64 means an average gain of 1 for a phase.
    EXPECT_NEAR (sum, 64.0, 1e-9);

    EXPECT_NEAR (PolyphaseInterpolator::prototype (0), 1.00430428398471e-05, 1e-15);
    EXPECT_NEAR (PolyphaseInterpolator::prototype (447), 0.9999703589577433, 1e-13);
    EXPECT_NEAR (PolyphaseInterpolator::prototype (448), 0.9995518657800169, 1e-13);
    EXPECT_EQ (PolyphaseInterpolator::prototype (-1), 0.0);
    EXPECT_EQ (PolyphaseInterpolator::prototype (895), 0.0);
    // The zeros of the sinc lie 64 entries apart around the centre at 447, so neighbours add
    // nothing at integer positions. m stops at 6 because 447 + 64 * 7 = 895 is already past the
    // end.
    for (int m = 1; m <= 6; m++)
    {
        EXPECT_NEAR (PolyphaseInterpolator::prototype (447 + 64 * m), 0.0, 1e-15) << m;
        EXPECT_NEAR (PolyphaseInterpolator::prototype (447 - 64 * m), 0.0, 1e-15) << m;
    }
}

TEST (PolyphaseInterpolatorKernel, EdgeRowsAreOneSampleApart)
{
    // Row 64 (phase 0) is row 0 (phase 1) one sample earlier, so the read is continuous when the
    // position crosses an integer.
    const auto& ip = PolyphaseInterpolator::instance();
    for (int k = 0; k + 1 < PolyphaseInterpolator::taps; k++)
        EXPECT_EQ (ip.row (64)[k], ip.row (0)[k + 1]) << k;
    // These taps fall just outside the prototype, so the shift by one sample loses nothing.
    EXPECT_EQ (ip.row (0)[0], 0.0f);
    EXPECT_EQ (ip.row (64)[13], 0.0f);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1, 1);
    std::vector<float> x (64);
    for (auto& v : x)
        v = dist (rng);
    for (int i = 16; i < 40; i++)
    {
        // The largest double below i reads with a phase of almost 1, the other side of the row
        // change.
        const double before = ip.get_sample (x.data(), std::nextafter (double (i), 0.0));
        const double at = ip.get_sample (x.data(), double (i));
        EXPECT_NEAR (before, at, 1e-5) << i;
    }
}

TEST (PolyphaseInterpolatorRead, IntegerPositionsReturnTheSampleScaledByTheCentreTap)
{
    const auto& ip = PolyphaseInterpolator::instance();
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1, 1);
    std::vector<float> x (48);
    for (auto& v : x)
        v = dist (rng);
    // Starts at padding() so that the taps before the position stay inside x.
    for (int i = PolyphaseInterpolator::padding(); i < 40; i++)
        EXPECT_NEAR (ip.get_sample (x.data(), double (i)), 0.9999703589577433 * x[std::size_t (i)], 2e-6) << i;
}

TEST (PolyphaseInterpolatorRead, ReadsBandLimitedSignalsBetweenSamples)
{
    // Sinusoids below Nyquist, read at random fractional positions, against their exact values;
    // the 14-tap kernel droops towards 0.35 cycles per sample (about 0.04 dB there).
    const auto& ip = PolyphaseInterpolator::instance();
    std::mt19937 rng (11);
    // The margins at both ends keep the 14 taps within the 1024 samples.
    std::uniform_real_distribution<double> where (16.0, 1000.0);

    struct Case
    {
        double cycles_per_sample, tolerance;
    };
    // A droop of 0.04 dB is an error of about 0.5 %, hence the wider tolerance of 1e-2 at 0.35.
    for (const Case c : { Case { 0.01, 1e-4 }, Case { 0.1, 3e-4 }, Case { 0.25, 3e-4 }, Case { 0.35, 1e-2 } })
    {
        std::vector<float> x (1024);
        for (std::size_t n = 0; n < x.size(); n++)
            x[n] = float (std::sin (2 * pi * c.cycles_per_sample * double (n) + 0.4));
        double worst = 0;
        for (int trial = 0; trial < 2000; trial++)
        {
            const double pos = where (rng);
            const double want = std::sin (2 * pi * c.cycles_per_sample * pos + 0.4);
            worst = std::max (worst, std::abs (ip.get_sample (x.data(), pos) - want));
        }
        EXPECT_LT (worst, c.tolerance) << c.cycles_per_sample << " cycles per sample";
    }
}
