#include "core/MasterStage.h"
#include "core/SubBlockSplitter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

using lumivane::test::midiOf;
using lumivane::test::ProcessorHarness;

namespace
{
struct SplitTrace
{
    std::vector<std::pair<int, int>> subBlocks; // start, length
    std::vector<std::pair<int, int>> applied;   // event position, current sub-block start
};

SplitTrace split (const std::vector<int>& positions, int start, int count, bool strict = false)
{
    juce::MidiBuffer midi;
    for (int p : positions)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), p);

    SplitTrace trace;
    int current = start;
    quarn::splitAtMidiEvents (
        midi, start, count, 32, strict,
        [&] (int s, int n) {
            trace.subBlocks.emplace_back (s, n);
            current = s + n;
        },
        [&] (const juce::MidiMessageMetadata& e) { trace.applied.emplace_back (e.samplePosition, current); });
    return trace;
}
} // namespace

TEST (RenderSplit, EventsAreAppliedAtSubBlockStartsWithTheSplitRule)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions;
        int start, count;
        std::vector<std::pair<int, int>> subBlocks;
        std::vector<std::pair<int, int>> applied;
    };

    const Case cases[] = {
        { "0, 5, 20, 40", { 0, 5, 20, 40 }, 0, 64, { { 0, 5 }, { 5, 35 }, { 40, 24 } }, { { 0, 0 }, { 5, 5 }, { 20, 5 }, { 40, 40 } } },
        { "no events", {}, 0, 64, { { 0, 64 } }, {} },
        { "at and past the end", { 10, 64, 70 }, 0, 64, { { 0, 10 }, { 10, 54 } }, { { 10, 10 } } },
        { "exactly 32 after a split", { 1, 33 }, 0, 64, { { 0, 1 }, { 1, 32 }, { 33, 31 } }, { { 1, 1 }, { 33, 33 } } },
        { "31 after a split", { 1, 32 }, 0, 64, { { 0, 1 }, { 1, 63 } }, { { 1, 1 }, { 32, 1 } } },
        { "events before a later start are skipped", { 2, 20, 60 }, 16, 48, { { 16, 4 }, { 20, 40 }, { 60, 4 } }, { { 20, 20 }, { 60, 60 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto trace = split (c.positions, c.start, c.count);
        EXPECT_EQ (trace.subBlocks, c.subBlocks);
        EXPECT_EQ (trace.applied, c.applied);
    }
}

TEST (RenderSplit, StrictSubdivisionUsesTheMinimumFromTheBlockStart)
{
    const auto trace = split ({ 5, 40 }, 0, 64, true);
    EXPECT_EQ (trace.subBlocks, (std::vector<std::pair<int, int>> { { 0, 40 }, { 40, 24 } }));
}

TEST (MasterStage, ParabolicSineGivesEqualPowerPan)
{
    struct Case { double pan, left, right; };
    const Case cases[] = { { 0.0, 0.7078125, 0.7078125 }, { -1.0, 1.0, 0.0 }, { 1.0, 0.0, 1.0 } };

    for (const auto& c : cases)
    {
        double l = -1, r = -1;
        quarn::MasterStage::panGains (c.pan, 1.0, l, r);
        EXPECT_NEAR (l, c.left, 1e-12) << "pan " << c.pan;
        EXPECT_NEAR (r, c.right, 1e-12) << "pan " << c.pan;
    }
}

TEST (MasterStage, LimiterPassesQuietInputScaledAndHoldsLoudInputAtPointEight)
{
    float envelope = 0.5f;
    std::vector<float> quiet (1000, 0.9f);
    quarn::MasterStage::limit (quiet.data(), (int) quiet.size(), envelope);
    for (float x : quiet)
        ASSERT_FLOAT_EQ (x, 0.9f * 0.8f);

    envelope = 0.5f;
    std::vector<float> loud (2000, 2.0f);
    quarn::MasterStage::limit (loud.data(), (int) loud.size(), envelope);
    EXPECT_NEAR (envelope, 2.0f, 1e-4f);
    EXPECT_NEAR (loud.back(), 0.8f, 1e-4f);
}

namespace
{
// Renders DC through the hub alone (no processor path), as the voices would add it.
juce::AudioBuffer<float> renderDc (ProcessorHarness& h, float level, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, samples);
    h.processor->getSynth().render (buffer, juce::MidiBuffer(), 0, samples);
    return buffer;
}
} // namespace

TEST (EngineHub, DcThroughTheMasterStageAtCentreAndHardLeft)
{
    {
        ProcessorHarness h;
        const auto out = renderDc (h, 1.0f, 512);
        for (int c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ (out.getSample (c, 511), 0.7078125f * 0.8f);
    }
    {
        ProcessorHarness h;
        h.processor->getSynth().setMasterPan (-1.0f);
        // A new rate restarts the ramps at their targets.
        h.processor->prepareToPlay (48000.0, 256);
        const auto out = renderDc (h, 1.0f, 256);
        EXPECT_FLOAT_EQ (out.getSample (0, 255), 0.8f);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (out.getSample (1, i), 0.0f);
    }
}

TEST (EngineHub, LoudInputSettlesAtTheLimiterCeiling)
{
    ProcessorHarness h;
    const auto out = renderDc (h, 2.0f, 44100);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (out.getSample (c, 44099), 0.8f, 1e-3f);
}

TEST (EngineHub, MasterLevelAtOrBelowMinus100IsSilence)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    for (float db : { -100.0f, -120.0f })
    {
        synth.setMasterLevel (db);
        EXPECT_EQ (synth.getMasterGainTarget(), 0.0) << db;
    }
    synth.setMasterLevel (-6.0f);
    EXPECT_NEAR (synth.getMasterGainTarget(), 0.501187, 1e-6);
}

TEST (EngineHub, SamePrepareKeepsTheRampsRunning)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    synth.setMasterLevel (-120.0f); // ramps from unity to silence over 50 ms
    h.processor->prepareToPlay (44100.0, 512);
    const auto out = renderDc (h, 1.0f, 1);
    EXPECT_GT (out.getSample (0, 0), 0.5f);
}

TEST (EngineHub, BendRangesAreClampedTo96)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    struct Case { float value; int stored; };
    for (const auto& c : { Case { 200.0f, 96 }, Case { 12.0f, 12 }, Case { 96.0f, 96 }, Case { -1.0f, 96 }, Case { 0.0f, 0 } })
    {
        synth.setBendUp (c.value);
        synth.setBendDown (c.value);
        EXPECT_EQ (synth.getBendUp(), c.stored) << c.value;
        EXPECT_EQ (synth.getBendDown(), c.stored) << c.value;
    }
}

TEST (EngineHub, PitchLockHoldsTheRoundingRate)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    auto& model = synth.getFretboardModel();

    synth.setFretlessSnap (0.0f);
    synth.setFretlessSpeed (0.5f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 0.0f); // snap off
    synth.setFretlessSnap (1.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 63.5f / 128.0f);

    synth.setFretlessPitchLock (1.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 1.0f);
    synth.setFretlessSnap (0.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 1.0f);
    synth.setFretlessSnap (1.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 1.0f);

    synth.setFretlessPitchLock (0.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 63.5f / 128.0f);
}

TEST (EngineHub, UnchangedTempoIsIgnored)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    synth.setTempo (120.0);
    EXPECT_EQ (synth.getTempo(), 120.0);
    synth.setTempo (97.5);
    EXPECT_EQ (synth.getTempo(), 97.5);
    EXPECT_EQ (synth.getArpeggiator().getTempo(), 97.5);
}
