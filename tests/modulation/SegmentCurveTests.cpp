/*
 * Tests the segment generator sample by sample: what a list of segments plays, how a running
 * segment is given a new length, how a jump enters its target, and how lengths are fitted to a
 * total. Most tests bind a list with setSegments and collect levels and end-of-pass reports
 * through play, which continues from where the generator stands. Levels are compared with k /
 * length positions worked out by hand. The last test takes the single-sample results as its
 * reference and requires runs of samples to match them bit for bit.
 */
#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using quarn::MultiSegmentEnvelopeGenerator;
using Segment = MultiSegmentEnvelopeGenerator::SegmentDescriptor;
using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
struct Played
{
    std::vector<float> levels;
    std::vector<int> wraps; // call numbers (1-based) that returned true
};

// Does not restart the generator, so successive calls continue the same curve. The call numbers in
// wraps begin at 1 again with each call.
Played play (MultiSegmentEnvelopeGenerator& g, int count)
{
    Played p;
    for (int i = 1; i <= count; ++i)
    {
        // No list used here contains -99, so a sample the generator failed to write would stand
        // out.
        float out = -99.0f;
        if (g.getNextSample (out))
            p.wraps.push_back (i);
        p.levels.push_back (out);
    }
    return p;
}

Played play (const SegmentList& list, int count)
{
    MultiSegmentEnvelopeGenerator g;
    // The generator gets the address of the list, so the list has to outlive the playing; here it
    // belongs to the caller.
    g.setSegments (&list, 0);
    return play (g, count);
}
} // namespace

// Each case: a list, how many samples to take, the levels expected and the calls that report the
// end of a pass.
TEST (SegmentCurve, PlaysListsSampleBySample)
{
    struct Case
    {
        const char* name;
        SegmentList list;
        std::vector<float> levels;
        std::vector<int> wraps;
    };

    // A segment plays its start level first and stops before its end level: length 4 from 0 to 1
    // gives 0, 0.25, 0.5, 0.75, and the next pass begins at 0. Length 2.5 still plays position 2,
    // giving 2 / 2.5 = 0.8. The report comes with the last sample of a pass, and a list that
    // reaches a hold never makes one.
    const Case cases[] = {
        { "straight 0..1 over 4 loops", { { 0, 1, 0, 4 } }, { 0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 0 }, { 4, 8 } },
        { "length 2.5 emits three samples", { { 0, 1, 0, 2.5f }, { 5, 5, 0, -1 } }, { 0, 0.4f, 0.8f, 5, 5, 5 }, {} },
        { "length 0 emits its start once", { { 3, 9, 0, 0 }, { 7, 7, 0, -1 } }, { 3, 7, 7 }, {} },
        { "hold emits its start for ever", { { 0.3f, 1, 0, -1 } }, { 0.3f, 0.3f, 0.3f, 0.3f }, {} },
        { "equal levels, straight", { { 0.6f, 0.6f, 0, 3 }, { 1, 1, 0, -1 } }, { 0.6f, 0.6f, 0.6f, 1 }, {} },
        { "equal levels, bent", { { 0.6f, 0.6f, 4, 3 }, { 1, 1, 0, -1 } }, { 0.6f, 0.6f, 0.6f, 1 }, {} },
        { "two segments, one pass each", { { 0, 1, 0, 2 }, { 1, 0, 0, 2 } }, { 0, 0.5f, 1, 0.5f, 0, 0.5f, 1, 0.5f }, { 4, 8 } },
    };

    for (const auto& c : cases)
    {
        const auto p = play (c.list, (int) c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_NEAR (p.levels[i], c.levels[i], 1e-6f) << c.name << " sample " << i;
        EXPECT_EQ (p.wraps, c.wraps) << c.name;
    }
}

TEST (SegmentCurve, HoldLeavesCounterAndPhase)
{
    const SegmentList list { { 0.25f, 1, 0, -1 } };
    MultiSegmentEnvelopeGenerator g;
    g.setSegments (&list, 0);
    play (g, 10);
    // A hold does not count, so it can last any time without the counter growing or the phase
    // approaching an end.
    EXPECT_EQ (g.getSampleCounter(), 0);
    EXPECT_EQ (g.getPhase(), 0.0);
}

TEST (SegmentCurve, StraightSegmentStepsByKOverL)
{
    const float lengths[] = { 3.0f, 7.0f, 10.5f, 100.0f };
    for (float l : lengths)
    {
        const SegmentList list { { -1, 1, 0, l }, { 9, 9, 0, -1 } };
        // A fractional length is rounded up to whole samples: 10.5 plays 11 of them, the last at
        // -1 + 2 x 10 / 10.5, about 0.905. One more sample then shows the hold at 9.
        const auto p = play (list, (int) std::ceil (l) + 1);
        for (int k = 0; k < (int) std::ceil (l); ++k)
            EXPECT_NEAR (p.levels[(size_t) k], -1.0f + 2.0f * (float) k / l, 1e-5f) << l << " k " << k;
        EXPECT_EQ (p.levels.back(), 9.0f) << l;
    }
}

TEST (SegmentCurve, BentSegmentsFollowTheTable)
{
    const auto middle = [] (float curvature) {
        // With a length of 256, as many samples as the table has entries, sample 128 falls on
        // entry 128.
        const SegmentList list { { 0, 1, curvature, 256 } };
        return play (list, 129).levels[128];
    };
    // The table spans twice the curvature over 255 steps: 1 - exp(-2.008) is about 0.866, divided
    // by 1 - exp(-4), about 0.982, gives 0.882. The opposite sign gives the mirrored 0.12.
    EXPECT_NEAR (middle (2.0f), (1.0f - std::exp (-2.0f * 2.0f * 128.0f / 255.0f)) / (1.0f - std::exp (-4.0f)), 1e-4f);
    EXPECT_NEAR (middle (2.0f), 0.88f, 0.01f);
    EXPECT_NEAR (middle (-2.0f), 0.12f, 0.01f);

    MultiSegmentEnvelopeGenerator g;
    g.buildCurveTable (-3.0f, 3.0f);
    ASSERT_EQ (g.getCurveTableCount(), 256);
    EXPECT_EQ (g.getCurveTableEntry (0), 0.0f);
    EXPECT_NEAR (g.getCurveTableEntry (255), 1.0f, 1e-5f);
}

TEST (SegmentCurve, RetimingTheRunningSegmentKeepsItsPosition)
{
    SegmentList list { { 0, 1, 0, 100 }, { 1, 1, 0, -1 } };
    MultiSegmentEnvelopeGenerator g;
    g.setSegments (&list, 0);
    play (g, 50);
    EXPECT_NEAR (g.getPhase(), 0.5, 1e-6);

    // Longer: the rest of the way over the rest of the new length, never past the end level.
    list[0].lengthSamples = 200.0f;
    g.setSegments (&list, 0);
    EXPECT_NEAR (g.getPhase(), 0.5, 1e-6);
    // The position is kept as a fraction: half of 200 is 100, although only 50 samples were
    // played. The 100 samples left go from 0.5 to 0.995, and the hold at 1 follows.
    EXPECT_EQ (g.getSampleCounter(), 100);
    const auto longer = play (g, 101);
    EXPECT_NEAR (longer.levels[0], 0.5f, 1e-6f);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_LT (longer.levels[i], 1.0f) << i;
    EXPECT_EQ (longer.levels[100], 1.0f);

    // Shorter than what has been played: it still ends smoothly instead of cutting to the end.
    list[0].lengthSamples = 100.0f;
    // The generator now stands on the hold, not on segment 0, so this call starts segment 0 from
    // its beginning instead of retiming it.
    g.setSegments (&list, 0);
    play (g, 60);
    list[0].lengthSamples = 10.0f;
    g.setSegments (&list, 0);
    const auto shorter = play (g, 5);
    // 60 of 100 samples is 0.6 of the way, or position 6 of 10. Four samples are left, 0.6, 0.7,
    // 0.8 and 0.9, and the fifth is the hold at 1.
    EXPECT_NEAR (shorter.levels[0], 0.6f, 1e-5f);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GT (shorter.levels[i], shorter.levels[i - 1]);
    EXPECT_EQ (shorter.levels[4], 1.0f);
}

TEST (SegmentCurve, JumpEntersTheTargetAtItsBeginningFromTheLevelReached)
{
    const SegmentList list { { 0, 1, 0, 10 }, { 1, 0.5f, 0, 10 }, { 0.5f, 0.5f, 0, -1 }, { 0.5f, 0, 0, 40 } };

    // From a running segment: one more sample, then the target from that level, at counter 0.
    MultiSegmentEnvelopeGenerator g;
    g.setSegments (&list, 0);
    play (g, 4); // 0, 0.1, 0.2, 0.3
    g.jumpToSegment (3);
    EXPECT_EQ (g.getSegmentIndex(), 3);
    EXPECT_EQ (g.getSampleCounter(), 0);
    EXPECT_EQ (g.getPhase(), 0.0);
    const auto fromAttack = play (g, 41);
    // The level reached, 0.4, replaces the 0.5 that the list gives as the target's start; starting
    // at 0.5 would make the level jump.
    EXPECT_NEAR (fromAttack.levels[0], 0.4f, 1e-6f);
    for (size_t i = 1; i < 40; ++i)
    {
        EXPECT_LT (fromAttack.levels[i], fromAttack.levels[i - 1]) << i;
        EXPECT_GT (fromAttack.levels[i], 0.0f) << i;
    }
    // Segment 3 is the last of the list, so its 40th sample ends the pass. Sample 41 belongs to
    // the next pass, which is why the loop above stops before it.
    EXPECT_EQ (fromAttack.wraps, std::vector<int> { 40 });

    // From a hold: the same.
    g.setSegments (&list, 2);
    // The hold stands at 0.5, which is also the start of segment 3, so here the jump changes no
    // level.
    play (g, 3);
    g.jumpToSegment (3);
    EXPECT_EQ (g.getSampleCounter(), 0);
    EXPECT_NEAR (play (g, 1).levels[0], 0.5f, 1e-6f);
}

TEST (SegmentCurve, FitsLengthsToATotal)
{
    struct Case
    {
        SegmentList list;
        std::vector<float> fitted;
    };
    // For 10, 20 and 30 the exact shares of 127 are 21.17, 42.33 and 63.5; the result 21, 42 and
    // 64 is whole and adds up to 127. A single segment takes the whole total even with length 0,
    // whereas two zero lengths are refused further down.
    const Case cases[] = {
        { { { 0, 1, 0, 10 }, { 0, 1, 0, 20 }, { 0, 1, 0, 30 } }, { 21, 42, 64 } },
        { { { 0, 1, 0, 5000 } }, { 127 } },
        { { { 0, 1, 0, 0 } }, { 127 } },
        { { { 0, 1, 0, 19 }, { 0, 1, 0, 87 }, { 0, 1, 0, 21 } }, { 19, 87, 21 } }, // already fitted
    };
    for (const auto& c : cases)
    {
        auto list = c.list;
        ASSERT_TRUE (MultiSegmentEnvelopeGenerator::fitSegmentLengths (list, 127));
        auto again = list;
        ASSERT_TRUE (MultiSegmentEnvelopeGenerator::fitSegmentLengths (again, 127));
        EXPECT_EQ (again, list) << "fitting is stable";
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ (list[i].lengthSamples, c.fitted[i]) << i;
    }
}

// A list fitted to a sample-rate total and fitted again keeps its lengths (an LFO cycle stored in
// a preset and loaded again).
TEST (SegmentCurve, FittedListsStayFitted)
{
    SegmentList list { { 0, 1, 0, 1234 }, { 1, 0, 0, 777 }, { 0, 0.5f, 0, 4321 }, { 0.5f, 0, 0, 999 } };
    ASSERT_TRUE (MultiSegmentEnvelopeGenerator::fitSegmentLengths (list, 48000));
    float sum = 0.0f;
    for (const auto& s : list)
        sum += s.lengthSamples;
    // The fitted lengths are whole numbers far below 2^24, so the float sum is exact and can be
    // compared without a tolerance. Since it already equals the total, the second fitting has
    // nothing to change.
    EXPECT_EQ (sum, 48000.0f);
    const auto fitted = list;
    ASSERT_TRUE (MultiSegmentEnvelopeGenerator::fitSegmentLengths (list, 48000));
    EXPECT_EQ (list, fitted);
}

TEST (SegmentCurve, RefusesListsThatCannotBeFitted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SegmentList refused[] = {
        {},
        { { 0, 1, 0, 0 }, { 0, 1, 0, 0 } },           // zero sum
        { { 0, 1, 0, 5 }, { 0, 1, 0, -10 } },         // negative sum
        { { 0, 1, 0, 5 }, { 0, nan, 0, 5 } },         // non-finite value
        { { 0, 1, 0, 5 }, { 0, 1, 0, INFINITY } },    // non-finite length
    };
    for (const auto& list : refused)
    {
        auto copy = list;
        EXPECT_FALSE (MultiSegmentEnvelopeGenerator::fitSegmentLengths (copy, 127));
        EXPECT_EQ (copy.size(), list.size());
        // NaN is not equal to itself, so the segment holding one would fail the comparison even
        // when untouched; the second condition lets it through.
        for (size_t i = 0; i < copy.size(); ++i)
            EXPECT_TRUE (copy[i] == list[i] || std::isnan (list[i].finalValue)) << "list is left as it was";
    }
}

// Curvatures that underflow or overflow the exponential, NaN values and degenerate lengths all
// still produce finite levels within the segment's levels.
TEST (SegmentCurve, DegenerateValuesGiveFiniteLevels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The values sit on both sides of two limits. Near 0 the bend formula becomes 0 / 0, as 1 -
    // exp(-2c) vanishes, and a float exponential overflows for exponents a little above 88.
    const float curvatures[] = { 1e-9f, -1e-9f, 5e-8f, -5e-8f, 1e-4f, -1e-4f, 88.0f, -88.0f, 100.0f, -100.0f, 1e30f, nan, INFINITY };
    const float lengths[] = { 0.0f, -1.0f, 1.0f, 2.5f, 64.0f, nan };

    for (float c : curvatures)
        for (float l : lengths)
        {
            const SegmentList list { { 0, 1, c, l }, { 1, 0, c, 16 }, { 0, 1, -c, 3 } };
            // 200 samples are more than two passes even with the longest first segment: 64 + 16 +
            // 3 = 83.
            const auto p = play (list, 200);
            for (size_t i = 0; i < p.levels.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (p.levels[i])) << "curvature " << c << " length " << l << " sample " << i;
                ASSERT_GE (p.levels[i], 0.0f) << c << " " << l;
                ASSERT_LE (p.levels[i], 1.0f) << c << " " << l;
            }
        }

    MultiSegmentEnvelopeGenerator g;
    for (float c : curvatures)
    {
        g.buildCurveTable (-c, c);
        for (int i = 0; i < g.getCurveTableCount(); ++i)
            ASSERT_TRUE (std::isfinite (g.getCurveTableEntry (i))) << c;
    }

    // A bend this small counts as none, which gives a straight segment and avoids the division by
    // almost 0; large ones are limited to maxCurvature.
    EXPECT_EQ (MultiSegmentEnvelopeGenerator::effectiveCurvature (1e-9f), 0.0f);
    EXPECT_EQ (MultiSegmentEnvelopeGenerator::effectiveCurvature (nan), 0.0f);
    EXPECT_EQ (MultiSegmentEnvelopeGenerator::effectiveCurvature (1000.0f), MultiSegmentEnvelopeGenerator::maxCurvature);
}

TEST (SegmentCurve, UnboundGeneratorEmitsSilence)
{
    MultiSegmentEnvelopeGenerator g;
    // A start value other than 0 shows that the generator writes the silence itself and does not
    // just leave out alone.
    float out = 5.0f;
    EXPECT_FALSE (g.getNextSample (out));
    EXPECT_EQ (out, 0.0f);

    const SegmentList empty;
    g.setSegments (&empty, 0);
    EXPECT_FALSE (g.getNextSample (out));
    EXPECT_EQ (out, 0.0f);
}

// A run of samples is the same as that many single samples, bit for bit: straight, bent and flat
// segments, fractional and zero lengths, a hold, a retimed segment, and a length whose counter no
// longer converts to float exactly; runs of every length from 1 up cut the list anywhere.
TEST (SegmentCurve, RunsEqualSingleSamples)
{
    struct Case
    {
        const char* name;
        SegmentList list;
        int samples;
    };
    // The sample counts cover several passes where a list loops: 37.5, 11.25 and 0.5 round up to
    // 38 + 12 + 1 = 51 samples, so 400 samples contain seven ends of a pass. Above 2^24 = 16777216
    // a float can no longer hold every whole number, which is why two lengths lie on either side
    // of it.
    const Case cases[] = {
        { "straight, fractional lengths", { { 0, 1, 0, 37.5f }, { 1, 0.2f, 0, 11.25f }, { 0.2f, 0, 0, 0.5f } }, 400 },
        { "bent both ways", { { 0, 1, 6, 50 }, { 1, 0, -3.5f, 29 }, { 0, 0.5f, 0.00005f, 13 } }, 400 },
        { "flat and zero lengths", { { 0.6f, 0.6f, 2, 17 }, { 3, 9, 0, 0 }, { 0.1f, 0.9f, 0, 8 } }, 300 },
        { "into a hold", { { 0, 1, 1, 40 }, { 0.7f, 0.7f, 0, -1 } }, 200 },
        { "ending just below 2^24 samples", { { 0, 1, 0, 16777215.0f }, { 1, 0, 0, 3 } }, 200 },
        { "ending past 2^24 samples", { { 0, 1, 0, 16777300.0f }, { 1, 0, 0, 3 } }, 200 },
    };

    for (const auto& c : cases)
        for (const int run : { 1, 2, 3, 7, 64, 1000 })
        {
            MultiSegmentEnvelopeGenerator single, runs;
            single.setSegments (&c.list, 0);
            runs.setSegments (&c.list, 0);
            if (c.list[0].lengthSamples > 1.0e7f)
                for (auto* g : { &single, &runs })
                {
                    // Near the end of the long segment: retiming keeps the position, so a short
                    // segment played almost through and retimed long leaves a few dozen samples.
                    g->startSegment (0, 1, 0, 400000.0f);
                    for (int i = 0; i < 399999; ++i)
                    {
                        float ignored = 0.0f;
                        g->getNextSample (ignored);
                    }
                    g->startSegment (0, 1, 0, c.list[0].lengthSamples);
                }

            const auto expected = play (single, c.samples);
            std::vector<float> levels;
            std::vector<int> wraps;
            std::vector<float> piece ((size_t) run);
            while ((int) levels.size() < c.samples)
            {
                bool wrapped = false;
                // A call may return fewer samples than asked for. The request is cut to what is
                // still missing, so both generators have taken the same number of samples when
                // their states are compared.
                const int n = runs.getNextSamples (piece.data(), std::min (run, c.samples - (int) levels.size()), wrapped);
                // A return of 0 would keep this loop going for ever, so it ends the test instead.
                ASSERT_GE (n, 1) << c.name;
                levels.insert (levels.end(), piece.begin(), piece.begin() + n);
                if (wrapped)
                    wraps.push_back ((int) levels.size());
            }
            for (size_t i = 0; i < levels.size(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (levels[i]), std::bit_cast<std::uint32_t> (expected.levels[i]))
                    << c.name << ", runs of " << run << ", sample " << i;
            EXPECT_EQ (wraps, expected.wraps) << c.name << ", runs of " << run;
            // Equal levels so far are not enough: counter, phase and segment must agree too, or
            // the two ways of playing could drift apart afterwards.
            EXPECT_EQ (runs.getSampleCounter(), single.getSampleCounter()) << c.name;
            EXPECT_EQ (runs.getPhase(), single.getPhase()) << c.name;
            EXPECT_EQ (runs.getSegmentIndex(), single.getSegmentIndex()) << c.name;
        }
}
