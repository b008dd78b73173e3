#include "LfoFilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using lfofilter_test::LfoRig;
using quarn::Lfo;
using quarn::LfoShape;
using Segment = quarn::MultiSegmentEnvelopeGenerator::SegmentDescriptor;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
// Largest step between neighbouring outputs inside a cycle and the step from a cycle's last
// output to the next cycle's first.
struct Steps
{
    double inside = 0.0, acrossWrap = 0.0;
    int wraps = 0;
};

Steps measureSteps (LfoRig& rig, int samples)
{
    Steps steps;
    float previous = rig.next();
    double lastPhase = rig.lfo.getPhase();
    for (int i = 1; i < samples; ++i)
    {
        const double phaseBefore = rig.lfo.getPhase();
        const float v = rig.next();
        const double step = std::abs ((double) v - previous);
        // The sample just read was taken at phaseBefore; a smaller phase than the one before it
        // means the read crossed the end of the table.
        if (phaseBefore < lastPhase)
        {
            steps.acrossWrap = std::max (steps.acrossWrap, step);
            ++steps.wraps;
        }
        else
        {
            steps.inside = std::max (steps.inside, step);
        }
        lastPhase = phaseBefore;
        previous = v;
    }
    return steps;
}
} // namespace

TEST (LfoShapeTable, DefaultCycleFitsTheTableLength)
{
    LfoRig rig (48000.0);
    EXPECT_EQ (rig.lfo.getTableLength(), 48000);
    const auto segments = rig.lfo.getSegments();
    ASSERT_EQ (segments.size(), 4u);
    const float expected[] = { 11356.0f, 12878.0f, 12409.0f, 11357.0f };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (segments[i].lengthSamples, expected[i]) << i;
}

TEST (LfoShapeTable, WrapNeverStepsMoreThanTheShapeItself)
{
    struct Case
    {
        const char* name;
        SegmentList shape;
        float freq; // "freq" parameter value
    };
    const Case cases[] = {
        { "default cycle, 1.03 Hz", LfoShape::defaultCycle(), 0.5f },
        { "default cycle, fast", LfoShape::defaultCycle(), 0.9f },
        { "straight triangle from 0.5", { { 0.5f, 1.0f, 0.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 2.0f }, { 0.0f, 0.5f, 0.0f, 1.0f } }, 0.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoRig rig;
        ASSERT_TRUE (rig.lfo.setSegments (c.shape));
        rig.set (" freq", c.freq);
        const auto steps = measureSteps (rig, 150000);
        EXPECT_GE (steps.wraps, 2);
        EXPECT_LE (steps.acrossWrap, steps.inside * 1.01 + 1e-6);
        EXPECT_LT (steps.acrossWrap, 0.05);
    }
}

TEST (LfoRate, SyncedQuarterHoldsItsPeriodExactly)
{
    LfoRig rig (48000.0);
    rig.lfo.setTempo (120.0);
    rig.set (" sync", 1.0f);
    rig.set (" freq sync", 10.0f); // "1/4"
    EXPECT_DOUBLE_EQ (rig.lfo.getBaseRate(), 2.0);

    // Nothing routed to the rate: 100 cycles of exactly 24000 samples each.
    const int period = 24000;
    const auto out = rig.run (100 * period + 1);
    int mismatches = 0;
    for (size_t n = period; n < out.size(); ++n)
        mismatches += out[n] != out[n - period] ? 1 : 0;
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (out.front(), 0.0f);
    EXPECT_EQ (out.back(), 0.0f);
}

TEST (LfoRate, RatesFollowSyncFreeValueAndTempo)
{
    struct Case
    {
        const char* name;
        bool sync;
        float division, freq;
        double tempo, expected;
    };
    const Case cases[] = {
        { "1/4 at 120", true, 10.0f, 0.5f, 120.0, 2.0 },
        { "1/4T at 120", true, 8.0f, 0.5f, 120.0, 3.0 },
        { "1/4. at 120", true, 12.0f, 0.5f, 120.0, 4.0 / 3.0 },
        { "1/16 at 90", true, 16.0f, 0.5f, 90.0, 6.0 },
        { "free 0.5", false, 10.0f, 0.5f, 120.0, 1.02808 },
        { "free 0 ignores tempo", false, 10.0f, 0.0f, 60.0, 0.2014 },
        { "free 1", false, 10.0f, 1.0f, 200.0, 100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoRig rig;
        rig.set (" sync", c.sync ? 1.0f : 0.0f);
        rig.set (" freq sync", c.division);
        rig.set (" freq", c.freq);
        rig.lfo.setTempo (c.tempo);
        EXPECT_NEAR (rig.lfo.getBaseRate(), c.expected, c.expected * 2e-4);

        // The rate is what plays: one sample from phase 0 advances the phase by it.
        rig.next();
        EXPECT_NEAR (rig.lfo.getPhase(), rig.lfo.getBaseRate(), 1e-12);
    }
}

TEST (LfoRate, DottedDivisionKeepsTimeOverManyCycles)
{
    // 4/3 Hz at 48 kHz is 36000 samples a cycle, but the increment is not exact in binary: the
    // excess of each wrap must carry over or the LFO falls behind the tempo.
    LfoRig rig (48000.0);
    rig.lfo.setTempo (120.0);
    rig.set (" sync", 1.0f);
    rig.set (" freq sync", 12.0f); // "1/4."

    int wraps = 0;
    long lastWrap = 0;
    double previous = 0.0;
    for (long n = 1; n <= 100L * 36000 + 10; ++n)
    {
        rig.next();
        if (rig.lfo.getPhase() < previous)
        {
            ++wraps;
            lastWrap = n;
            if (wraps == 100)
                break;
        }
        previous = rig.lfo.getPhase();
    }
    EXPECT_EQ (wraps, 100);
    EXPECT_LE (std::abs (lastWrap - 100L * 36000), 1L);
}

// Steps taken in one go (an unread LFO, or one catching up at the end of a chunk) land on the
// phase that stepping every sample gives, bit for bit: free and synced rates, increments that
// are no binary fraction, table lengths of two rates, runs shorter and far longer than a cycle.
TEST (LfoRate, StepsTakenInOneGoLandOnTheSteppedPhase)
{
    struct Case
    {
        const char* name;
        double rate;
        bool sync;
        float value; // "freq" or "freq sync"
        double tempo;
    };
    const Case cases[] = {
        { "free 0", 48000.0, false, 0.0f, 120.0 },       { "free 0.37", 48000.0, false, 0.37f, 120.0 },
        { "free 0.5 at 44.1k", 44100.0, false, 0.5f, 120.0 }, { "free 1", 48000.0, false, 1.0f, 120.0 },
        { "1/4. at 120", 48000.0, true, 12.0f, 120.0 },  { "1/4T at 97.3", 44100.0, true, 8.0f, 97.3 },
        { "1/16 at 173", 96000.0, true, 16.0f, 173.0 },
    };
    const int runs[] = { 1, 2, 3, 17, 511, 4096, 48001, 250001 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoRig stepped (c.rate), jumped (c.rate);
        for (auto* rig : { &stepped, &jumped })
        {
            rig->set (" sync", c.sync ? 1.0f : 0.0f);
            rig->set (c.sync ? " freq sync" : " freq", c.value);
            rig->lfo.setTempo (c.tempo);
            rig->next();
        }
        for (const int n : runs)
        {
            for (int i = 0; i < n; ++i)
                stepped.lfo.process();
            quarn::Lfo* lfo = &jumped.lfo;
            Lfo::advanceUnread (&lfo, 1, n);
            ASSERT_EQ (stepped.lfo.getPhase(), jumped.lfo.getPhase()) << n;
            // The value read next is the one at the phase before the last step, as stepped.
            EXPECT_EQ (stepped.next(), jumped.next()) << n;
        }
    }
}

TEST (LfoRate, RateModulationScalesTheRateAndZeroKeepsIt)
{
    struct Case
    {
        double m, factor;
    };
    const Case cases[] = { { 0.0, 1.0 }, { 1.0, 16.0 }, { -1.0, 1.0 / 16.0 }, { 0.5, 4.0 }, { -0.25, 0.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.m);
        LfoRig rig;
        rig.lfo.setTempo (120.0);
        rig.set (" sync", 1.0f);
        rig.set (" freq sync", 10.0f);
        rig.matrix.destinations[1] = c.m; // "LFO1 Rate"
        rig.next();
        EXPECT_NEAR (rig.lfo.getPhase(), 2.0 * c.factor, 1e-12);
    }
}

TEST (LfoNotes, ResetFlagRestartsTheCycleAtOutputZero)
{
    for (bool reset : { true, false })
    {
        SCOPED_TRACE (reset);
        LfoRig rig;
        rig.set (" reset", reset ? 1.0f : 0.0f);
        EXPECT_EQ (rig.lfo.resetsOnNote(), reset);
        EXPECT_EQ (rig.next(), 0.0f); // a prepared LFO starts at its first entry
        rig.run (12345);
        const double phase = rig.lfo.getPhase();
        rig.lfo.noteOn();
        const float first = rig.next();
        if (reset)
            EXPECT_EQ (first, 0.0f);
        else
        {
            EXPECT_NE (first, 0.0f);
            EXPECT_GT (rig.lfo.getPhase(), phase);
        }
    }
}

TEST (LfoShapes, ShapeValuesMapToTheOutputRange)
{
    struct Case
    {
        const char* name;
        SegmentList shape;
        float first, lowest, highest;
        bool belowHighest; // the highest value is approached, never reached
    };
    const Case cases[] = {
        { "rising ramp", { { 0.0f, 1.0f, 0.0f, 7.0f } }, -1.0f, -1.0f, 1.0f, true },
        { "above 1 stays at 1", { { 1.5f, 1.5f, 0.0f, 1.0f } }, 1.0f, 1.0f, 1.0f, false },
        { "below 0 goes below -1", { { -0.5f, -0.5f, 0.0f, 1.0f } }, -2.0f, -2.0f, -2.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoRig rig;
        ASSERT_TRUE (rig.lfo.setSegments (c.shape));
        rig.lfo.resetPhase();
        const auto out = rig.run (100000);
        EXPECT_EQ (out.front(), c.first);
        EXPECT_NEAR (*std::min_element (out.begin(), out.end()), c.lowest, 1e-4);
        EXPECT_NEAR (*std::max_element (out.begin(), out.end()), c.highest, 1e-4);
        if (c.belowHighest)
            EXPECT_LT (*std::max_element (out.begin(), out.end()), c.highest);
    }
}

TEST (LfoShapes, UnplayableListsKeepTheOldShape)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SegmentList ramp { { 0.0f, 1.0f, 0.0f, 3.0f } };
    const SegmentList refused[] = {
        {},
        { { 0.0f, nan, 0.0f, 10.0f } },
        { { 0.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f, 0.0f } },
    };
    for (const auto& list : refused)
    {
        LfoRig rig;
        ASSERT_TRUE (rig.lfo.setSegments (ramp));
        rig.lfo.resetPhase();
        const auto before = rig.run (1000);
        EXPECT_FALSE (rig.lfo.setSegments (list));
        ASSERT_EQ (rig.lfo.getSegments().size(), 1u);
        EXPECT_EQ (rig.lfo.getSegments()[0].lengthSamples, 48000.0f);
        rig.lfo.resetPhase();
        EXPECT_EQ (rig.run (1000), before);
    }
}

TEST (LfoShapes, ListIsFittedOnceThereIsATable)
{
    quarn::ModulationMatrix matrix;
    Lfo lfo (2);
    lfo.setMatrix (&matrix);
    const SegmentList shape { { 0.0f, 1.0f, 0.0f, 10.0f }, { 1.0f, 0.0f, 0.0f, 30.0f } };
    ASSERT_TRUE (lfo.setSegments (shape));
    EXPECT_EQ (lfo.getSegments(), shape);

    lfo.setTableLength (44100.0);
    const auto fitted = lfo.getSegments();
    ASSERT_EQ (fitted.size(), 2u);
    EXPECT_EQ (fitted[0].lengthSamples, 11025.0f);
    EXPECT_EQ (fitted[1].lengthSamples, 33075.0f);

    // The LFO writes its own source slot.
    lfo.process();
    EXPECT_EQ (matrix.sources[2], -1.0);
    EXPECT_EQ (matrix.sources[0], 0.0);
}

TEST (LfoShapes, SharedShapeReachesEveryLfoThatPlaysIt)
{
    quarn::ModulationMatrix matrixA, matrixB;
    Lfo a (0), b (0);
    a.setMatrix (&matrixA);
    b.setMatrix (&matrixB);
    b.shareShapeWith (a);
    EXPECT_TRUE (b.sharesShapeWith (a));
    a.setTableLength (48000.0);
    b.setTableLength (48000.0);

    const SegmentList ramp { { 0.0f, 1.0f, 0.0f, 5.0f } };
    ASSERT_TRUE (a.setSegments (ramp));
    ASSERT_TRUE (b.setSegments (ramp)); // the same list again: nothing to render
    EXPECT_EQ (b.getSegments(), a.getSegments());

    a.resetPhase();
    b.resetPhase();
    for (int i = 0; i < 1000; ++i)
    {
        a.process();
        b.process();
        ASSERT_EQ (matrixA.sources[0], matrixB.sources[0]);
    }
    EXPECT_NEAR (matrixA.sources[0], -1.0 + 2.0 * 999.0 * 1.02808 / 48000.0, 1e-4);
}
