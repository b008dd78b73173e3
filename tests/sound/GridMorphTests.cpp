/*
 * Checks how spectral frames are blended, from a position on the grid to the mixed partials and
 * noise bands. The first tests turn a coordinate into neighbouring nodes, a morph value and four
 * node weights; the rest build frames from plain ratios and amplitudes, morph or scale them and
 * read the result back. Frames store encoded integers, so most results are compared within a small
 * tolerance, and exact equality is asked only where a stored value must pass through unchanged.
 * The conversion tables have to be set up before a frame is filled or read, which the fixture does
 * for each test.
 */
#include "SoundTestSupport.h"

#include "spectral/MorphGridModule.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace sound_test;
using VedudIzura::MorphGridModule;
using VedudIzura::RenderFrame;

namespace
{
// rel and amp run in parallel, so amp needs an entry for every one in rel. noise has its own
// length and is left out where a test needs no bands.
struct Partials
{
    std::vector<double> rel;   // relative frequencies
    std::vector<double> amp;   // linear amplitudes
    std::vector<double> noise = {};
};

// Encodes the plain values into the frame's integer form. Partials go in as given, without
// sorting, so tests list them in rising frequency.
void fill (RenderFrame& frame, const Partials& p)
{
    std::vector<std::uint16_t> f, m, n;
    for (std::size_t i = 0; i < p.rel.size(); ++i)
    {
        f.push_back ((std::uint16_t) VedudIzura::freq_to_ifreq (p.rel[i]));
        m.push_back (VedudIzura::factor_to_idb (p.amp[i]));
    }
    for (double v : p.noise)
        n.push_back (VedudIzura::factor_to_idb (v));
    frame.freqs.assign (f.data(), f.size());
    frame.mags.assign (m.data(), m.size());
    frame.noise.assign (n.data(), n.size());
}

double rel_of (const RenderFrame& frame, std::size_t i) { return VedudIzura::ifreq_to_freq (frame.freqs[i]); }
double amp_of (const RenderFrame& frame, std::size_t i) { return VedudIzura::idb_to_factor (frame.mags[i]); }

// Sets up the tables before each test body. The area belongs to the fixture and so outlives the
// frames, which are locals of the test.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override { VedudIzura::init_tables(); }
    VedudIzura::RenderArea area;
};
} // namespace

TEST (GridPosition, Table)
{
    const struct
    {
        double v;
        int n, i0, i1;
        double morph;
    } cases[] = {
        { 1, 2, 1, 1, 1 }, { -1, 2, 0, 1, -1 }, { 0.2, 2, 0, 1, 0.2 }, { 0, 2, 0, 1, 0 },
        { 0, 1, 0, 0, 0 }, { 1, 1, 0, 0, 0 }, { -1, 1, 0, 0, 0 }, { 5, 2, 1, 1, 1 }, { -5, 2, 0, 1, -1 },
    };
    for (const auto& c : cases)
    {
        const auto p = MorphGridModule::grid_position (c.v, c.n);
        EXPECT_EQ (p.i0, c.i0) << c.v << " " << c.n;
        EXPECT_EQ (p.i1, c.i1) << c.v << " " << c.n;
        EXPECT_NEAR (p.morph, c.morph, 1e-12) << c.v << " " << c.n;
    }
}

// Weights of the nodes (0, 1), (1, 1), (1, 0), (0, 0): each corner gives its own node the weight.
TEST (GridPosition, NodeWeights)
{
    const struct
    {
        double x, y;
        int node;
    } corners[] = { { -1, 1, 0 }, { 1, 1, 1 }, { 1, -1, 2 }, { -1, -1, 3 } };
    for (const auto& c : corners)
    {
        // The coordinates run from -1 to 1, so (-1, 1) is the node (0, 1) and comes first. The
        // corners are allowed an error of 0.01, while the centre must give exactly a quarter to
        // each node.
        const auto w = MorphGridModule::node_weights (c.x, c.y);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (w[(size_t) k], k == c.node ? 1.0 : 0.0, 0.01) << c.x << "," << c.y << " weight " << k;
    }
    for (double w : MorphGridModule::node_weights (0, 0))
        EXPECT_EQ (w, 0.25);
}

TEST_F (FrameTest, GainInSteps)
{
    RenderFrame frame (area);
    fill (frame, { { 1.0, 2.0 }, { 0.5, 0.25 }, { 0.01, 0.02 } });
    const std::uint16_t before = frame.mags[0], noise_before = frame.noise[0];

    frame.apply_gain_db (-11.9);
    // 11.9 dB lowers the stored value by 762 steps, about 64 steps to a dB, and noise moves by the
    // same amount as the partials. At -12.0 dB the gain no longer scales: the frame falls silent,
    // as the next part shows.
    EXPECT_EQ (before - frame.mags[0], 762);
    EXPECT_EQ (noise_before - frame.noise[0], 762);

    RenderFrame silenced (area);
    fill (silenced, { { 1.0 }, { 0.5 }, { 0.01 } });
    silenced.apply_gain_db (-12.0);
    EXPECT_LT (amp_of (silenced, 0), 1e-20);
    EXPECT_LT (VedudIzura::idb_to_factor (silenced.noise[0]), 1e-20);
}

// Partials pair by harmonic number within half a harmonic; unpaired ones fade by their weight.
TEST_F (FrameTest, MorphPairsByHarmonicNumber)
{
    RenderFrame left (area), right (area), out (area);
    fill (left, { { 1.0, 2.0 }, { 0.5, 0.5 }, std::vector<double> (32, 0.01) });
    fill (right, { { 1.3, 2.0, 3.6 }, { 0.5, 0.5, 0.4 }, std::vector<double> (32, 0.03) });

    // The morph runs from -1, all left, to 1, all right, so 0 gives each side half. 1.0 and 1.3
    // are 0.3 apart and meet at 1.15, while 3.6 is 1.6 from its nearest neighbour and goes from
    // 0.4 to 0.2.
    ASSERT_TRUE (out.morph (true, left, true, right, 0.0));
    ASSERT_EQ (out.partial_count(), 3u);
    EXPECT_NEAR (rel_of (out, 0), 1.15, 0.01) << "1.0 pairs with 1.3";
    EXPECT_NEAR (amp_of (out, 0), 0.5, 0.01);
    EXPECT_NEAR (rel_of (out, 1), 2.0, 0.001);
    EXPECT_NEAR (rel_of (out, 2), 3.6, 0.001) << "3.6 has no partner and keeps its frequency";
    EXPECT_NEAR (amp_of (out, 2), 0.2, 0.002) << "at half its weight";
    ASSERT_EQ (out.noise.size, 32u);
    // Noise blends in linear amplitude, unlike paired partials: 0.01 and 0.03 give 0.02, where a
    // blend in dB would give about 0.0173 and fail.
    EXPECT_NEAR (VedudIzura::idb_to_factor (out.noise[5]), 0.02, 0.0005);

    // Half a harmonic or more apart never pairs.
    RenderFrame a (area), b (area), c (area);
    fill (a, { { 1.0 }, { 0.5 } });
    fill (b, { { 1.52 }, { 0.5 } });
    ASSERT_TRUE (c.morph (true, a, true, b, 0.0));
    ASSERT_EQ (c.partial_count(), 2u);
    EXPECT_NEAR (amp_of (c, 0), 0.25, 0.003);
    EXPECT_NEAR (amp_of (c, 1), 0.25, 0.003);
}

// Paired magnitudes blend in dB, both first raised to -96 dB.
TEST_F (FrameTest, MorphBlendsMagnitudesInDecibels)
{
    RenderFrame left (area), right (area);
    fill (left, { { 1.0 }, { 1.0 } });
    fill (right, { { 1.0 }, { 0.01 } });
    for (const double m : { -1.0, -0.5, 0.0, 0.5, 1.0 })
    {
        RenderFrame out (area);
        ASSERT_TRUE (out.morph (true, left, true, right, m));
        ASSERT_EQ (out.partial_count(), 1u);
        // e is the right side's share. The right side lies 40 dB lower, so at m = -0.5 the share
        // is 0.25 and the result -10 dB. A linear blend would give about -6 dB at the middle
        // instead of -20.
        const double e = (m + 1) / 2;
        EXPECT_NEAR (db (amp_of (out, 0)), -40 * e, 0.05) << m;
    }

    // At -1 the left side alone: its magnitude, its frequency where it is the louder one.
    RenderFrame quiet (area), out (area);
    // 1e-9 is -180 dB, far under the floor, so this partner takes part in the pairing but must
    // leave no trace at -1. The stored integers are compared, which allows no rounding at all.
    fill (quiet, { { 1.1 }, { 1e-9 } });
    ASSERT_TRUE (out.morph (true, left, true, quiet, -1.0));
    EXPECT_EQ (out.freqs[0], left.freqs[0]);
    EXPECT_EQ (out.mags[0], left.mags[0]);
}

TEST_F (FrameTest, MorphWithAMissingSideScalesThePresentOne)
{
    RenderFrame left (area), out (area), none (area);
    fill (left, { { 1.0, 3.0 }, { 0.5, 0.2 }, std::vector<double> (32, 0.01) });
    EXPECT_FALSE (out.morph (false, none, false, none, 0.0));
    EXPECT_EQ (out.partial_count(), 0u);

    // An absent side counts as silence, so the present one is scaled by its own weight: at 0, 0.5
    // becomes 0.25 and the noise 0.01 becomes 0.005. At the far end of its own side it comes
    // through unchanged.
    ASSERT_TRUE (out.morph (true, left, false, none, 0.0));
    ASSERT_EQ (out.partial_count(), 2u);
    EXPECT_NEAR (amp_of (out, 0), 0.25, 0.003);
    EXPECT_NEAR (amp_of (out, 1), 0.1, 0.002);
    EXPECT_NEAR (VedudIzura::idb_to_factor (out.noise[0]), 0.005, 0.0002);

    RenderFrame right_only (area);
    ASSERT_TRUE (right_only.morph (false, none, true, left, 1.0));
    EXPECT_EQ (right_only.mags[0], left.mags[0]);
}

// Frames whose noise band counts differ: every band of either side is kept, a band that only one
// side has meets silence on the other.
TEST_F (FrameTest, NoiseBandsOfDifferentCounts)
{
    RenderFrame left (area), right (area), out (area);
    fill (left, { { 1.0 }, { 0.5 }, std::vector<double> (4, 0.1) });
    fill (right, { { 1.0 }, { 0.5 }, std::vector<double> (32, 0.1) });
    ASSERT_TRUE (out.morph (true, left, true, right, 0.0));
    ASSERT_EQ (out.noise.size, 32u);
    EXPECT_NEAR (VedudIzura::idb_to_factor (out.noise[0]), 0.1, 0.001);
    // Only the right side has band 31, so 0.1 meets silence and gives 0.05. The reversed morph
    // below shows that the band count comes from the longer side, not from the left one.
    EXPECT_NEAR (VedudIzura::idb_to_factor (out.noise[31]), 0.05, 0.001);

    RenderFrame reverse (area);
    ASSERT_TRUE (reverse.morph (true, right, true, left, 0.0));
    ASSERT_EQ (reverse.noise.size, 32u);
    EXPECT_NEAR (VedudIzura::idb_to_factor (reverse.noise[31]), 0.05, 0.001);
}

// A morph never hands on more partials than the decoder holds: the quietest go, the order stays.
TEST_F (FrameTest, MorphOutputIsCappedByDroppingTheQuietest)
{
    const std::size_t n = 1500;
    Partials a, b;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Two ranges far apart, so nothing pairs and the morph holds 3000 partials before the cap.
        a.rel.push_back (1.0 + 0.8 * (double) i);
        a.amp.push_back (i % 3 == 0 ? 0.5 : 0.001);
        b.rel.push_back (1300.0 + 0.9 * (double) i);
        b.amp.push_back (i % 5 == 0 ? 0.4 : 0.002);
    }
    RenderFrame left (area), right (area), out (area);
    fill (left, a);
    fill (right, b);
    ASSERT_TRUE (out.morph (true, left, true, right, 0.0));
    ASSERT_EQ (out.partial_count(), RenderFrame::max_partials);

    std::size_t loud = 0;
    for (std::size_t i = 0; i < out.partial_count(); ++i)
    {
        if (i > 0)
        {
            // Neighbours may be equal, since close frequencies can round to the same stored value.
            EXPECT_LE (out.freqs[i - 1], out.freqs[i]);
        }
        // At half weight the loud partials arrive at 0.25 and 0.2 and the quiet ones at 0.001 or
        // less, so 0.1 separates them clearly.
        loud += amp_of (out, i) > 0.1 ? 1u : 0u;
    }
    // Both terms round up: 500 loud partials on the left and 300 on the right, 800 in all.
    EXPECT_EQ (loud, (n + 2) / 3 + (n + 4) / 5) << "every loud partial survives the cap";

    // The plain copy of an oversized frame is capped too.
    RenderFrame big (area), copy (area);
    Partials c;
    for (std::size_t i = 0; i < 3000; ++i)
    {
        c.rel.push_back (1.0 + (double) i * 0.25);
        // The one loud partial comes last, so a cap that simply cut off the end of the list would
        // lose it.
        c.amp.push_back (i == 2999 ? 0.9 : 0.01);
    }
    fill (big, c);
    copy.copy_scaled (big, 1.0);
    ASSERT_EQ (copy.partial_count(), RenderFrame::max_partials);
    EXPECT_NEAR (amp_of (copy, RenderFrame::max_partials - 1), 0.9, 0.01) << "the loudest stays";
}
