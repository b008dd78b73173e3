/*
 * Checks an envelope against its parameters, modulation inputs and note events by stepping it a
 * sample at a time and measuring lengths in samples. A Rig joins a parameter tree, a matrix and an
 * envelope; step() runs the matrix, lays the held modulation values over its destinations and then
 * lets the envelope read them. Tests set times and sustain through the tree or on the envelope,
 * start, release or kill it, and read its level, state or segment index. The last test gives two
 * rigs the same events to compare block runs with single steps.
 */
#include "modulation/Envelope_generator.h"
#include "modulation/ModulationMatrix.h"

#include "ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using quarn::Envelope_generator;
using quarn::ModulationMatrix;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
// One voice's worth: a matrix and envelope 1 wired as the voice wires them, on a parameter tree.
struct Rig
{
    // Destination 13 acts on the attack, 15 on the sustain and 16 on the release, and the level
    // arrives in source 4. The tests below use these numbers directly, so a change here must be
    // carried through to them.
    explicit Rig (double rate = 48000.0, int block = 480)
    {
        envelope.setSourceSlot (4);
        envelope.setDestinations (13, 14, 15, 16);
        envelope.setMatrix (&matrix);
        matrix.init_parameters (&tree.state, nullptr, "MM");
        envelope.init_parameters (&tree.state, nullptr, "EG1", 1);
        matrix.prepare (rate, block);
        envelope.prepare (rate, block);
    }

    // The destination values the matrix's first pass would leave for the envelope.
    void modulate (int destination, double value) { held[(size_t) destination] = value; }

    // The order matters: held values go in after the matrix pass, so that it cannot replace them,
    // and before the envelope runs, so that they count for this very sample. A NaN entry leaves
    // whatever the matrix put there.
    float step()
    {
        matrix.process (0);
        for (size_t d = 1; d < held.size(); ++d)
            if (! std::isnan (held[d]))
                matrix.destinations[d] = held[d];
        envelope.process();
        return envelope.getLevel();
    }

    std::vector<float> run (int n)
    {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
            out.push_back (step());
        return out;
    }

    // The state is looked at after the step, so an envelope that is idle already gives 1, not 0.
    // If the limit is reached the result is -1, which no expected length can match.
    int samplesUntilIdle (int limit)
    {
        for (int i = 1; i <= limit; ++i)
        {
            step();
            if (envelope.getState() == Envelope_generator::idle)
                return i;
        }
        return -1;
    }

    void start()
    {
        bool restarted = false;
        envelope.noteOn (false, restarted);
    }

    modulation_test::Tree tree;
    ModulationMatrix matrix;
    Envelope_generator envelope { 0 };
    // NaN stands for "not held" because 0 is a real modulation value: modulate (16, 0.0) writes a
    // zero, while an untouched entry writes nothing.
    std::array<double, 29> held = [] {
        std::array<double, 29> a;
        a.fill (std::numeric_limits<double>::quiet_NaN());
        return a;
    }();
};
} // namespace

TEST (EnvelopeGenerator, RegistersItsParametersAndStartsFromTheirValues)
{
    Rig r;
    auto& attack = r.tree["EG1 attack"];
    EXPECT_EQ (attack.getName (64), "EG1 Attack");
    EXPECT_EQ (attack.getLabel(), "ms");
    // The mapping is not linear: the middle of the travel is 1000 ms, though the attack can reach
    // 30000 ms, as the curve test below shows.
    EXPECT_NEAR (attack.convertFrom0to1 (0.5f), 1000.0f, 0.5f);
    EXPECT_EQ (attack.getText (attack.convertTo0to1 (123.6f), 64), "124");
    EXPECT_EQ (r.tree["EG1 sustain"].getText (0.5f, 64), "0.50");
    EXPECT_EQ (r.tree["EG1 legato"].getText (1.0f, 64), "On");
    EXPECT_TRUE (r.tree["EG1 legato"].isMetaParameter());
    EXPECT_NEAR (r.tree["EG1 release"].convertFrom0to1 (r.tree["EG1 release"].getDefaultValue()), 100.0f, 0.01f);

    // The engine starts from what the parameters show (attack 0 plays as the 1 ms floor).
    EXPECT_EQ (r.envelope.getAttackTime(), 1.0);
    EXPECT_EQ (r.envelope.getDecayTime(), 0.0);
    EXPECT_NEAR (r.envelope.getReleaseTime(), 100.0, 0.01);

    r.tree.set ("EG1 release", 250.0f);
    EXPECT_NEAR (r.envelope.getReleaseTime(), 250.0, 0.01);
}

TEST (EnvelopeGenerator, SegmentTimesFromParametersAndModulation)
{
    struct Case
    {
        const char* name;
        double rate;
        double attackMs;
        double attackModulation; // value at "EG1 Attack"
        int expectedAttackSamples;
    };
    // The modulated cases agree with a factor of 1 - modulation: 1 gives 0, 0 gives 1 and -1 gives
    // 2. So 10 ms at 48 kHz is 480 samples, and 960 at -1. A fractional length is rounded up, 44.1
    // to 45, and a length of zero still takes one sample.
    const Case cases[] = {
        { "0 ms is the 1 ms floor: 44.1 samples played as 45", 44100.0, 0.0, 0.0, 45 },
        { "10 ms at 48 kHz", 48000.0, 10.0, 0.0, 480 },
        { "factor 0 lasts one sample", 48000.0, 10.0, 1.0, 1 },
        { "factor 2 doubles", 48000.0, 10.0, -1.0, 960 },
        { "doubled 30 s is capped at 30 s", 1000.0, 30000.0, -1.0, 30000 },
    };
    for (const auto& c : cases)
    {
        Rig r (c.rate, 64);
        r.envelope.setAttack (c.attackMs);
        r.modulate (13, c.attackModulation);
        r.step(); // the factor applies from the first tick
        r.start();
        int n = 0;
        // Counts the steps spent in segment 0, the attack. The limit only stops an endless loop;
        // it lies well above the longest expected attack of 30000 samples.
        while (r.envelope.getSegmentIndex() == 0 && n < 100000)
        {
            r.step();
            ++n;
        }
        EXPECT_EQ (n, c.expectedAttackSamples) << c.name;
    }

    // A release of 30 s doubled by modulation lasts 30 s, not 60.
    Rig r (1000.0, 64);
    r.tree.set ("EG1 release", 30000.0f);
    r.modulate (16, -1.0);
    r.start();
    r.run (10);
    r.envelope.noteOff();
    int released = 0;
    // Only the running state is counted, so a closing fade, 25 steps at this rate, would not be
    // added to the release.
    while (r.envelope.getState() == Envelope_generator::running && released < 100000)
    {
        r.step();
        ++released;
    }
    EXPECT_NEAR (released, 30000, 2);
}

TEST (EnvelopeGenerator, SustainIsSmoothedAndModulated)
{
    Rig r (48000.0, 480);
    r.tree.set ("EG1 sustain", 0.5f);
    r.start();
    r.run (2000);
    EXPECT_NEAR (r.envelope.getLevel(), 0.5f, 1e-6f);

    r.tree.set ("EG1 sustain", 1.0f);
    const auto ramp = r.run (480);
    // A straight ramp over the 480-sample block would be near 0.605 at this index, while a sustain
    // that jumped would already read 1.0.
    EXPECT_LT (ramp[100], 0.9f) << "about one block to get there";
    EXPECT_NEAR (ramp.back(), 1.0f, 1e-6f);

    r.envelope.setSustain (0.8); // off the parameter's 1/128 grid
    // 0.8 * 128 is 102.4, between two parameter steps, which is why the sustain was set on the
    // envelope itself. With the modulation the level becomes 0.8 + 0.5 = 1.3.
    r.modulate (15, 0.5);
    r.run (1000);
    EXPECT_NEAR (r.envelope.getLevel(), 1.3f, 1e-5f) << "the sustain level plus its modulation, unclamped";
    EXPECT_NEAR (r.matrix.sources[4], 1.3, 1e-5) << "written to its source slot";
}

// A held sustain that nothing moves costs no work per sample; whatever arrives while it holds
// still counts from the next sample: the release's modulation, the sustain's, a kill.
TEST (EnvelopeGenerator, HeldSustainTakesWhatArrivesWhileItHolds)
{
    struct Case
    {
        const char* name;
        double releaseModulation; // value at "EG1 Release", set while the sustain holds
        double sustainModulation; // value at "EG1 Sustain", likewise
        bool kill;
        int expectedIdleAfter;    // samples from the note-off (or kill) to idle
    };
    const Case cases[] = {
        { "release 100 ms as set", 0.0, 0.0, false, 4800 },
        { "release doubled while held", -1.0, 0.0, false, 9600 },
        { "sustain raised while held", 0.0, 0.25, false, 4800 },
        { "killed while held: 25 ms", 0.0, 0.0, true, 1200 },
    };
    for (const auto& c : cases)
    {
        Rig r (48000.0, 480);
        r.tree.set ("EG1 sustain", 0.5f);
        r.tree.set ("EG1 release", 100.0f);
        r.start();
        r.run (3000);
        ASSERT_NEAR (r.envelope.getLevel(), 0.5f, 1e-6f) << c.name;
        // Both values are set only after 3000 samples, when the level has settled, so an envelope
        // that stopped looking at its inputs while holding would miss them.
        r.modulate (16, c.releaseModulation);
        r.modulate (15, c.sustainModulation);
        r.run (1000);
        EXPECT_NEAR (r.envelope.getLevel(), 0.5f + (float) c.sustainModulation, 1e-5f) << c.name;
        EXPECT_NEAR (r.matrix.sources[4], 0.5 + c.sustainModulation, 1e-5) << c.name;
        if (c.kill)
            r.envelope.kill();
        else
            r.envelope.noteOff();
        // A release may be followed by the 25 ms fade, hence the extra 1200 samples. The wide
        // range still catches a doubling that was ignored: that would end by about 6000, and the
        // lowest accepted count for 9600 is 8398.
        EXPECT_NEAR (r.samplesUntilIdle (100000), c.expectedIdleAfter, c.kill ? 2 : 1200 + 2) << c.name;
    }
}

TEST (EnvelopeGenerator, NoteOffDuringAttackReleasesSmoothlyFromTheLevelReached)
{
    Rig r (48000.0, 480);
    r.tree.set ("EG1 attack", 10.0f);
    r.tree.set ("EG1 release", 5000.0f);
    r.start();
    const auto attack = r.run (216); // 4.5 ms
    const float reached = attack.back();
    // The first sample of the attack is 0, so the 216th has climbed 215 of the 480 steps, to about
    // 0.448.
    EXPECT_NEAR (reached, 215.0f / 480.0f, 1e-4f);

    r.envelope.noteOff();
    const auto release = r.run (48000 * 5 + 2000);

    // The release's curve step from this level: level / release length per sample.
    // The jump emits the attack's next sample first, then falls from there.
    const float step = reached / (5.0f * 48000.0f);
    float previous = reached + 1.0f / 480.0f;
    bool idle = false;
    for (size_t i = 0; i < release.size(); ++i)
    {
        ASSERT_GE (release[i], 0.0f) << i;
        ASSERT_LE (previous - release[i], step * 1.01f + 1e-6f) << "jump at " << i;
        ASSERT_LE (release[i], previous + 1e-7f) << i;
        previous = release[i];
        idle = idle || r.envelope.getState() == Envelope_generator::idle;
    }
    EXPECT_TRUE (idle);
    // Index 192000 is 4 s into the release, where a straight fall would still have about a fifth
    // of its starting level left.
    EXPECT_GT (release[(size_t) 48000 * 4], 0.0f) << "the release lasts its 5 s";
}

TEST (EnvelopeGenerator, RetriggerDuringReleaseNeverOvershoots)
{
    for (const float attackMs : { 2.0f, 10.0f, 100.0f })
        for (const int releaseAt : { 100, 2000, 8000, 12000 })
        {
            Rig r (48000.0, 480);
            r.tree.set ("EG1 attack", attackMs);
            r.tree.set ("EG1 decay", 50.0f);
            r.tree.set ("EG1 sustain", 0.625f);
            r.tree.set ("EG1 release", 200.0f);
            r.start();
            r.run (4000);
            r.envelope.noteOff();
            r.run (releaseAt);
            const float before = r.envelope.getLevel();

            r.start();
            // Long enough for the slowest case to settle: 4800 samples of attack and 2400 of decay
            // make 7200.
            const auto again = r.run (12000);
            float peak = 0.0f;
            for (size_t i = 0; i < again.size(); ++i)
            {
                ASSERT_LE (again[i], 1.0f) << attackMs << " " << releaseAt << " at " << i;
                peak = std::max (peak, again[i]);
            }
            EXPECT_NEAR (peak, 1.0f, 0.01f);
            EXPECT_NEAR (again[0], before, 0.02f) << "continues from the level it had";
            EXPECT_NEAR (again.back(), 0.625f, 1e-5f);
        }
}

TEST (EnvelopeGenerator, KillFadesOutIn25Milliseconds)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        Rig r (rate, 512);
        // The factor is 0.025f widened to double, slightly above 0.025. At 48 kHz the product
        // therefore stays just over 1200 and floor keeps 1200; at 44.1 kHz 1102.5 becomes 1102.
        const int steps = (int) std::floor (rate * 0.02500000037252903);
        EXPECT_EQ (r.envelope.getKillFadeSteps(), rate == 48000.0 ? 1200 : 1102);

        r.start();
        r.run (1000);
        r.envelope.kill();
        EXPECT_EQ (r.samplesUntilIdle (5000), steps) << rate;
        EXPECT_EQ (r.envelope.getLevel(), 0.0f);

        // On an idle envelope it stays idle.
        r.envelope.kill();
        EXPECT_EQ (r.samplesUntilIdle (10), 1);
        EXPECT_EQ (r.envelope.getLevel(), 0.0f);
    }

    // The fade after the release runs out.
    Rig r (48000.0, 512);
    r.tree.set ("EG1 release", 10.0f);
    r.start();
    r.run (100);
    r.envelope.noteOff();
    const int n = r.samplesUntilIdle (10000);
    // The release alone is 10 ms, 480 samples. The upper bound leaves room for a whole fade of
    // 1200 after it.
    EXPECT_GE (n, 480 + 1);
    EXPECT_LE (n, 480 + 1200 + 2);
}

TEST (EnvelopeGenerator, LegatoLetsARunningEnvelopeContinue)
{
    Rig r (48000.0, 480);
    r.tree.set ("EG1 attack", 100.0f);
    r.tree.set ("EG1 legato", 1.0f);
    r.start();
    const auto first = r.run (1000);

    // Set to the opposite of the expected result, here and before the last call, so a noteOn()
    // that never wrote to it would fail the check.
    bool restarted = true;
    EXPECT_TRUE (r.envelope.noteOn (true, restarted));
    EXPECT_FALSE (restarted);
    EXPECT_GT (r.step(), first.back()) << "the attack goes on";

    r.envelope.noteOff();
    r.run (10);
    EXPECT_FALSE (r.envelope.noteOn (false, restarted)) << "in the release it restarts";
    EXPECT_EQ (r.envelope.getSegmentIndex(), 0);

    // With the parameter off, the same legato call restarts the envelope, so both the call and the
    // parameter must ask for legato.
    r.tree.set ("EG1 legato", 0.0f);
    restarted = false;
    EXPECT_TRUE (r.envelope.noteOn (true, restarted));
    EXPECT_TRUE (restarted);
}

TEST (EnvelopeGenerator, CurvesMoveTheParameters)
{
    Rig r (48000.0, 480);

    // From a preset: lengths in samples at the file's rate.
    const SegmentList preset { { 0, 1, 2, 4410 }, { 1, 0.7f, -1, 44100 }, { 0.7f, 0.7f, 0, -1 }, { 0.7f, 0, 1, 2205 } };
    // A width of 0 means the lengths are samples at the given rate: 4410 / 44100 is 100 ms, which
    // is 4800 samples at the rig's 48 kHz.
    ASSERT_TRUE (r.envelope.setSegments (preset, 0, 44100.0));
    EXPECT_NEAR (r.envelope.getAttackTime(), 100.0, 0.05);
    EXPECT_NEAR (r.envelope.getDecayTime(), 1000.0, 0.5);
    EXPECT_NEAR (r.envelope.getReleaseTime(), 50.0, 0.05);
    // The sustain parameter moves in steps of 1/128, so it may be off by up to half a step, about
    // 0.0039: 0.7 lands on 90/128 = 0.703125.
    EXPECT_NEAR (r.tree["EG1 sustain"].convertFrom0to1 (r.tree["EG1 sustain"].getValue()), 0.7f, 0.004f);

    const auto stored = r.envelope.getSegments();
    ASSERT_EQ (stored.size(), 4u);
    EXPECT_EQ (stored[0].curvature, 2.0f);
    EXPECT_EQ (stored[3].curvature, 1.0f);
    EXPECT_NEAR (stored[0].lengthSamples, 4800.0f, 2.0f) << "lengths follow the parameters at the engine's rate";
    EXPECT_EQ (stored[2].lengthSamples, -1.0f);
    // Neighbouring segments must meet at the sustain level, or the level would jump on entering
    // the sustain or the release.
    EXPECT_EQ (stored[1].finalValue, stored[2].initialValue);
    EXPECT_EQ (stored[3].initialValue, stored[2].initialValue);

    // From the editor: lengths in pixels, 0.245 of the width is the longest time.
    const SegmentList drawn { { 0, 1, 0, 0.245f * 400.0f }, { 1, 0.5f, 0, 0 }, { 0.5f, 0.5f, 0, -1 }, { 0.5f, 0, 0, 0 } };
    // With a width given, the lengths are read as pixels: 0.245 * 400 = 98 pixels stands for 30000
    // ms, and the rate of 0 does no harm.
    ASSERT_TRUE (r.envelope.setSegments (drawn, 400, 0.0));
    EXPECT_NEAR (r.envelope.getAttackTime(), 30000.0, 0.5);
    EXPECT_NEAR (r.envelope.getDecayTime(), 0.0, 1e-6);
    EXPECT_NEAR (r.tree["EG1 sustain"].convertFrom0to1 (r.tree["EG1 sustain"].getValue()), 0.5f, 0.004f);

    // Unchanged values still put the stored list right (the host reports no change then).
    ASSERT_TRUE (r.envelope.setSegments (drawn, 400, 0.0));
    EXPECT_NEAR (r.envelope.getSegments()[0].lengthSamples, 30.0f * 48000.0f, 1.0f);
}

TEST (EnvelopeGenerator, RefusesShortAndNonFiniteCurves)
{
    Rig r;
    const auto before = r.envelope.getSegments();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In turn: an empty list, one segment too few, a NaN curvature and an infinite length. The
    // stored list must come through each refusal unchanged.
    const SegmentList refused[] = {
        {},
        { { 0, 1, 0, 10 }, { 1, 1, 0, -1 }, { 1, 0, 0, 10 } },
        { { 0, 1, nan, 10 }, { 1, 1, 0, 10 }, { 1, 1, 0, -1 }, { 1, 0, 0, 10 } },
        { { 0, 1, 0, INFINITY }, { 1, 1, 0, 10 }, { 1, 1, 0, -1 }, { 1, 0, 0, 10 } },
    };
    for (const auto& list : refused)
    {
        EXPECT_FALSE (r.envelope.setSegments (list, 0, 44100.0));
        EXPECT_EQ (r.envelope.getSegments(), before);
    }

    // A longer list keeps its first four segments.
    const SegmentList longer { { 0, 1, 0, 10 }, { 1, 1, 0, 10 }, { 1, 1, 0, -1 }, { 1, 0, 0, 10 }, { 0, 5, 0, 10 } };
    EXPECT_TRUE (r.envelope.setSegments (longer, 0, 44100.0));
    EXPECT_EQ (r.envelope.getSegments().size(), 4u);
}

// Curvatures and lengths from files that would break the exponential or the fit still give
// finite levels through a whole note.
TEST (EnvelopeGenerator, DegenerateCurvesGiveFiniteLevels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The tiny values lie close to a straight line on both sides of zero, and e to the power 100
    // is beyond the range of a float.
    for (const float c : { 1e-9f, -1e-9f, 5e-8f, -5e-8f, 100.0f, -100.0f, nan })
        for (const float length : { 0.0f, -1.0f, 10.0f })
        {
            Rig r (48000.0, 64);
            // The result is not checked, because a list with a NaN curvature is refused. The note
            // must then still play on the curve already there.
            r.envelope.setSegments ({ { 0, 1, c, length }, { 1, 0.5f, c, length }, { 0.5f, 0.5f, c, -1 }, { 0.5f, 0, c, length } }, 0, 48000.0);
            // The times are set after the curve, since setSegments() moves the same parameters. A
            // release of 2 ms is 96 samples, so with a 1200-sample fade the envelope is idle
            // within the 2000 samples run below.
            r.tree.set ("EG1 attack", 3.0f);
            r.tree.set ("EG1 release", 2.0f);
            r.start();
            for (float v : r.run (300))
                ASSERT_TRUE (std::isfinite (v)) << c << " " << length;
            r.envelope.noteOff();
            for (float v : r.run (2000))
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << c << " " << length;
            EXPECT_EQ (r.envelope.getState(), Envelope_generator::idle);
        }
}

// Runs of samples give what that many single samples give, bit for bit, whatever cuts them: the
// segments, straight or bent, the sustain smoothing towards a new level and a new modulation,
// modulated times, a release, a restart from it, a kill and its fade, and the idle envelope.
TEST (EnvelopeGenerator, RunsEqualSingleSamples)
{
    // The list must be sorted by sample, because the loop looks only at the next event in line.
    struct Event
    {
        int at;
        std::function<void (Rig&)> apply;
    };
    const auto start = [] (Rig& r) { r.start(); };
    // The restart at 7500 falls inside the release begun at 7000. The kill at 8200 has faded out
    // by 9400, so the start at 10000 finds an idle envelope.
    const std::vector<Event> events {
        { 0, start },
        { 3000, [] (Rig& r) { r.modulate (15, 0.2); } },
        { 5000, [] (Rig& r) { r.tree.set ("EG1 sustain", 0.3f); } },
        { 6000, [] (Rig& r) { r.modulate (14, 0.5); r.modulate (16, -0.4); } },
        { 7000, [] (Rig& r) { r.envelope.noteOff(); } },
        { 7500, start },
        { 8200, [] (Rig& r) { r.envelope.kill(); } },
        { 10000, start },
        { 11000, [] (Rig& r) { r.envelope.noteOff(); } },
    };
    constexpr int length = 16000;

    for (const bool bent : { false, true })
        for (const unsigned seed : { 1u, 2u, 3u })
        {
            Rig single, runs;
            for (auto* r : { &single, &runs })
            {
                r->tree.set ("EG1 attack", 30.0f);
                r->tree.set ("EG1 decay", 40.0f);
                r->tree.set ("EG1 sustain", 0.6f);
                r->tree.set ("EG1 release", 50.0f);
                if (bent)
                    ASSERT_TRUE (r->envelope.setSegments ({ { 0, 1, 3, 1440 }, { 1, 0.6f, -2, 1920 }, { 0.6f, 0.6f, 0, -1 }, { 0.6f, 0, 4, 2400 } }, 0, 48000.0));
            }

            // Fixed seeds make the cuts irregular but the same each time the test is run, so a
            // failing sample can be found again.
            std::mt19937 rng (seed);
            std::uniform_int_distribution<int> piece (1, 300);
            std::vector<float> buffer (300);
            size_t next = 0;
            for (int i = 0; i < length;)
            {
                while (next < events.size() && events[next].at == i)
                {
                    events[next].apply (single);
                    events[next].apply (runs);
                    ++next;
                }
                const int until = next < events.size() ? events[next].at : length;
                // A run stops at the next event, as its inputs must not change halfway. Events due
                // at this sample were taken above, so n is at least 1, and the longest piece
                // equals the buffer's 300 entries.
                const int n = std::min (piece (rng), until - i);

                // One matrix pass serves the whole run here, while the other rig makes a pass for
                // every sample. This does the work of step() by hand, with processRun() in place
                // of process().
                runs.matrix.process (0);
                for (size_t d = 1; d < runs.held.size(); ++d)
                    if (! std::isnan (runs.held[d]))
                        runs.matrix.destinations[d] = runs.held[d];
                const bool held = runs.envelope.processRun (buffer.data(), n);
                ASSERT_EQ (runs.matrix.sources[4], (double) runs.envelope.getLevel()) << "sample " << i;

                for (int k = 0; k < n; ++k)
                {
                    const float expected = single.step();
                    // A true result from processRun() means the level stood still for the whole
                    // run; the samples are then taken from getLevel() and the buffer is not read.
                    const float got = held ? runs.envelope.getLevel() : buffer[(size_t) k];
                    // Comparing the bits is stricter than comparing floats: 0.0 and -0.0 count as
                    // different, and a NaN equals only the same NaN pattern.
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (expected))
                        << (bent ? "bent" : "straight") << ", seed " << seed << ", sample " << i + k;
                }
                i += n;
                // Checked once both rigs have played the same n samples, so a segment change one
                // sample early or late shows up at the end of the run, even where the levels
                // agree.
                ASSERT_EQ (runs.envelope.getState(), single.envelope.getState()) << "sample " << i;
                ASSERT_EQ (runs.envelope.getSegmentIndex(), single.envelope.getSegmentIndex()) << "sample " << i;
            }
            EXPECT_EQ (runs.envelope.getState(), Envelope_generator::idle);
        }
}
