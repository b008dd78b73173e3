// The morph scales magnitude codes of unpaired partials by a shift of whole codes instead of a
// logarithm per partial, and pairs equal frequency codes without a search. Both rest on properties
// of the decode tables that these tests check for every code, and on the scaled codes being the
// same as the logarithm gives.
#include "spectral/LiveDecoder.h"
#include "spectral/MorphKit.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using VedudIzura::RenderFrame;

namespace
{
// idb (amp (code) * factor) as the morph defines it, with the logarithm.
std::uint16_t reference_scaled (std::uint16_t code, double factor)
{
    if (factor == 1.0)
        return code;
    const double v = factor > 0.0 ? (double) VedudIzura::idb_decode (code) * factor : 0.0;
    const double c = std::log10 (std::max (v, 1e-25)) * 20 * 64 + 32768 + 0.5;
    return (std::uint16_t) std::clamp ((int) c, 0, 65535);
}

class MorphScaling : public ::testing::Test
{
protected:
    void SetUp() override { VedudIzura::init_tables(); }
    VedudIzura::RenderArea area;
};
} // namespace

// The shift form holds when the decoded amplitude of every code lies within far less than the
// margin (0.01 code steps) of its ideal value on the idb scale, and the frequency decode is
// strictly increasing (equal decoded frequencies mean equal codes).
TEST_F (MorphScaling, DecodeTablesAreExactEnough)
{
    double worst = 0;
    for (int c = 0; c < 65536; ++c)
    {
        const double steps = 1280.0 * std::log10 ((double) VedudIzura::idb_decode ((std::uint16_t) c)) - (c - 32768);
        worst = std::max (worst, std::abs (steps));
    }
    EXPECT_LT (worst, 1e-3);

    for (int c = 1; c < 65536; ++c)
        ASSERT_LT (VedudIzura::ifreq_decode ((std::uint16_t) (c - 1)), VedudIzura::ifreq_decode ((std::uint16_t) c)) << c;
}

// Every code through copy_scaled, for factors anywhere and right beside a rounding boundary
// (where the morph takes the logarithm per code), gives the logarithm's codes.
TEST_F (MorphScaling, ScaledCodesMatchTheLogarithm)
{
    std::vector<double> factors { 0.0, -1.0, 1.0, 0.5, 0.25, 0.75, 1e-3, 0.999, 1.7, 1e-12 };
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int k = 0; k < 20; ++k)
        factors.push_back (unit (rng));
    for (const double offset : { 0.0, 1e-4, -1e-4, 0.0102, -0.0102, 0.3 })
        for (const int steps : { -700, -64, -3, 5 })
            factors.push_back (std::pow (10.0, (steps - 0.5 + offset) / 1280.0));

    std::vector<std::uint16_t> codes (RenderFrame::max_partials);
    for (const double factor : factors)
    {
        for (int base = 0; base < 65536; base += (int) codes.size())
        {
            for (std::size_t i = 0; i < codes.size(); ++i)
                codes[i] = (std::uint16_t) (base + (int) i);
            RenderFrame source (area), scaled (area);
            source.freqs.assign (codes.data(), codes.size());
            source.mags.assign (codes.data(), codes.size());
            scaled.copy_scaled (source, factor);
            ASSERT_EQ (scaled.mags.size, codes.size());
            for (std::size_t i = 0; i < codes.size(); ++i)
                ASSERT_EQ (scaled.mags[i], reference_scaled (codes[i], factor)) << "factor " << factor << " code " << codes[i];
            area.reset();
        }
    }
}

// Unpaired partials of both sides, at equal and unequal codes: each keeps its frequency and takes
// the logarithm's scaled magnitude, whichever path the pairing took.
TEST_F (MorphScaling, UnpairedAndEqualCodePartials)
{
    // Left: harmonics 1, 2, 3 and 10; right: 1, 2, 3 and 5.5 (unpaired on both sides).
    const double left_rel[] { 1, 2, 3, 10 }, right_rel[] { 1, 2, 3, 5.5 };
    const std::uint16_t left_mag[] { 30000, 31000, 20000, 29000 }, right_mag[] { 32000, 25000, 27000, 28000 };
    std::vector<std::uint16_t> lf, rf;
    for (double r : left_rel)
        lf.push_back ((std::uint16_t) VedudIzura::freq_to_ifreq (r));
    for (double r : right_rel)
        rf.push_back ((std::uint16_t) VedudIzura::freq_to_ifreq (r));

    for (const double m : { -1.0, -0.4, 0.0, 0.3, 1.0 })
    {
        RenderFrame left (area), right (area), out (area);
        left.freqs.assign (lf.data(), 4);
        left.mags.assign (left_mag, 4);
        right.freqs.assign (rf.data(), 4);
        right.mags.assign (right_mag, 4);
        ASSERT_TRUE (out.morph (true, left, true, right, m));
        const double e = (m + 1) / 2;

        ASSERT_EQ (out.partial_count(), 5u);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (out.freqs[(std::size_t) k], lf[(std::size_t) k]);
            const int mag = (int) (std::max<int> (left_mag[k], 0x6800) * (1 - e) + std::max<int> (right_mag[k], 0x6800) * e + 0.5);
            EXPECT_EQ (out.mags[(std::size_t) k], mag);
        }
        EXPECT_EQ (out.freqs[3], rf[3]);
        EXPECT_EQ (out.mags[3], reference_scaled (right_mag[3], e));
        EXPECT_EQ (out.freqs[4], lf[3]);
        EXPECT_EQ (out.mags[4], reference_scaled (left_mag[3], 1 - e));
        area.reset();
    }
}

// Noise bands blend linearly in amplitude and take the logarithm's code of the blend, for codes
// anywhere (silent, loud, equal on both sides, one side missing) and morph values anywhere.
TEST_F (MorphScaling, NoiseBandsMatchTheLogarithm)
{
    std::mt19937 rng (11);
    std::uniform_int_distribution<int> any_code (0, 65535), near_code (-40, 40);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    constexpr std::size_t bands = 32;
    int checked = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::uint16_t l[bands], r[bands];
        for (std::size_t i = 0; i < bands; ++i)
        {
            l[i] = (std::uint16_t) (i == 0 ? 0 : i == 1 ? 768 : i == 2 ? 65535 : any_code (rng));
            const int kind = round % 3;
            r[i] = kind == 0 ? l[i] : kind == 1 ? (std::uint16_t) std::clamp (l[i] + near_code (rng), 0, 65535) : (std::uint16_t) any_code (rng);
        }
        const double m = round % 50 == 0 ? 0.0 : round % 50 == 1 ? 1.0 : unit (rng);
        const std::size_t right_bands = round % 7 == 0 ? bands / 2 : bands;

        RenderFrame left (area), right (area), out (area);
        left.noise.assign (l, bands);
        right.noise.assign (r, right_bands);
        ASSERT_TRUE (out.morph (true, left, true, right, m));
        ASSERT_EQ (out.noise.size, bands);
        const double e = (m + 1) / 2;
        for (std::size_t i = 0; i < bands; ++i)
        {
            const double a = VedudIzura::idb_decode (l[i]);
            const double b = i < right_bands ? VedudIzura::idb_decode (r[i]) : 0.0;
            const double c = std::log10 (std::max (a * (1 - e) + b * e, 1e-25)) * 20 * 64 + 32768 + 0.5;
            ASSERT_EQ (out.noise[i], (std::uint16_t) std::clamp ((int) c, 0, 65535)) << "codes " << l[i] << ", " << r[i] << " at " << m;
            ++checked;
        }
        area.reset();
    }
    EXPECT_EQ (checked, 3000 * (int) bands);
}
