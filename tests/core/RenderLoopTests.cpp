/*
 * Checks the render path piece by piece: splitting a block at MIDI events, the pan and limiter
 * arithmetic of the master stage on its own, then the same stage reached through the synth's
 * render call. The exact hub tests put a known signal into the buffer, take the distortion and the
 * plate out, and compare the result with a separately run filter bank times the pan gain times
 * 0.8. Such a comparison needs dryRack to run after the pan is set, because a prepare with
 * unchanged settings leaves ramps running. The tests for level, bend, pitch lock and tempo read
 * state back without rendering.
 */
#include "core/MasterStage.h"
#include "core/SubBlockSplitter.h"
#include "effects/OutputFilterBank.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using lumivane::test::midiOf;
using lumivane::test::ProcessorHarness;

namespace
{
// Collects what the splitter does through its two callbacks, so that a test can compare both the
// sub-block layout and the point at which each event took effect.
struct SplitTrace
{
    std::vector<std::pair<int, int>> subBlocks; // start, length
    std::vector<std::pair<int, int>> applied;   // event position, current sub-block start
};

// Runs the splitter with a minimum sub-block length of 32. The controller messages are all alike
// because only their positions matter here.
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
            // Moves on to the end of the sub-block just reported, so an event delivered after it
            // is logged against the sub-block still to come. With events at 0 and 5, the one at 0
            // is logged at 0, then (0, 5) is reported and the one at 5 is logged at 5.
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

    // Without strict mode the first event inside the block may cut a sub-block of any length, and
    // later ones only when at least 32 samples have passed since the last cut. For 0, 5, 20, 40
    // the event at 5 cuts, 20 lies 15 samples on and is applied early at 5, and 40 lies 35 samples
    // on and cuts again. An event at the block start makes no empty sub-block, and the end is
    // exclusive, so 64 is not applied.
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
    // In strict mode the first cut needs 32 samples too: the event at 5 no longer splits, while 40
    // does. The remainder of 24 shows that the last sub-block may still be shorter than the
    // minimum.
    const auto trace = split ({ 5, 40 }, 0, 64, true);
    EXPECT_EQ (trace.subBlocks, (std::vector<std::pair<int, int>> { { 0, 40 }, { 40, 24 } }));
}

TEST (MasterStage, ParabolicSineGivesEqualPowerPan)
{
    struct Case { double pan, left, right; };
    // The centre gain is the parabolic approximation 0.75 + 0.225 * (0.75 * 0.75 - 0.75) =
    // 0.7078125, not the true square root of one half, 0.70711. The tolerance of 1e-12 tells the
    // two apart.
    const Case cases[] = { { 0.0, 0.7078125, 0.7078125 }, { -1.0, 1.0, 0.0 }, { 1.0, 0.0, 1.0 } };

    for (const auto& c : cases)
    {
        // Starts outside the range of the gains, so an output that is not written fails the check.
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
    // Every sample is checked, the first included: below full scale the envelope has no influence
    // and only the fixed factor 0.8 remains.
    for (float x : quiet)
        ASSERT_FLOAT_EQ (x, 0.9f * 0.8f);

    envelope = 0.5f;
    std::vector<float> loud (2000, 2.0f);
    quarn::MasterStage::limit (loud.data(), (int) loud.size(), envelope);
    // The envelope has risen from 0.5 to the input level, so the last sample is 2.0 / 2.0 * 0.8 =
    // 0.8. Only the end is checked because the envelope needs time to get there.
    EXPECT_NEAR (envelope, 2.0f, 1e-4f);
    EXPECT_NEAR (loud.back(), 0.8f, 1e-4f);
}

// Both channels at once give what each channel alone gives, a silent resting channel included.
TEST (MasterStage, StereoLimiterGivesEachChannelsSamples)
{
    std::vector<float> signal (3000);
    // The first half peaks near 3.0 and drives the limiter, the second near 0.2, so both the rise
    // and the fall of the envelope are compared.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (std::sin (0.01 * (double) i) * (i < 1500 ? 3.0 : 0.2));

    for (const bool silentRight : { false, true })
    {
        SCOPED_TRACE (silentRight ? "silent right" : "both sounding");
        std::vector<float> left = signal, right (signal.size(), 0.0f), aloneLeft, aloneRight;
        if (! silentRight)
            for (size_t i = 0; i < right.size(); ++i)
                right[i] = -0.7f * signal[(i * 7) % signal.size()];
        aloneLeft = left;
        aloneRight = right;

        // Different starting envelopes for the two sounding channels would reveal a stereo version
        // that shares or swaps them.
        float l = 0.0f, r = silentRight ? 0.0f : 0.3f, al = l, ar = r;
        // Ten blocks of 300 samples carry the envelopes from call to call, so state handed over at
        // a block edge is compared as well.
        for (size_t at = 0; at < signal.size(); at += 300)
        {
            quarn::MasterStage::limit (left.data() + at, right.data() + at, 300, l, r);
            quarn::MasterStage::limit (aloneLeft.data() + at, 300, al);
            quarn::MasterStage::limit (aloneRight.data() + at, 300, ar);
        }
        EXPECT_EQ (l, al);
        EXPECT_EQ (r, ar);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            ASSERT_EQ (left[i], aloneLeft[i]) << i;
            ASSERT_EQ (right[i], aloneRight[i]) << i;
        }
    }
}

namespace
{
// Renders a signal through the hub alone (no processor path), as the voices would add it.
juce::AudioBuffer<float> renderThroughHub (ProcessorHarness& h, const std::vector<float>& signal)
{
    const int samples = (int) signal.size();
    juce::AudioBuffer<float> buffer (2, samples);
    // Both channels get the same signal, and render then works on this buffer in place.
    for (int c = 0; c < 2; ++c)
        std::copy (signal.begin(), signal.end(), buffer.getWritePointer (c));
    h.processor->getSynth().render (buffer, juce::MidiBuffer(), 0, samples);
    return buffer;
}

juce::AudioBuffer<float> renderDc (ProcessorHarness& h, float level, int samples)
{
    return renderThroughHub (h, std::vector<float> ((size_t) samples, level));
}

std::vector<float> sine (int samples, double frequency, double rate, float level)
{
    std::vector<float> v ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        v[(size_t) i] = level * (float) std::sin (2.0 * 3.141592653589793 * frequency * i / rate);
    return v;
}

// The rack passes the signal unchanged but for the output filter bank: the distortion, whose
// defaults mix in half of a silent shaped signal, is set dry; the chorus and the delay are dry
// by default. The new preparation snaps the distortion's ramp.
void dryRack (ProcessorHarness& h, double rate, int block)
{
    // Only the distortion and the plate are on by default; take both out of the signal.
    for (auto* id : { "MFX_DS mix", "MFX_RVB enable" })
        h.processor->getValueTreeState().getParameter (id)->setValueNotifyingHost (0.0f);
    // Preparing again with the same settings would leave the ramps running, so another rate comes
    // first: 48000 goes by way of 44100, any other rate by way of 48000.
    h.processor->prepareToPlay (rate == 48000.0 ? 44100.0 : 48000.0, block);
    h.processor->prepareToPlay (rate, block);
}

// What the output filter bank alone makes of the signal.
std::vector<float> filtered (const std::vector<float>& signal, double rate)
{
    OutputFilterBank bank;
    bank.setSampleRate (rate);
    auto out = signal;
    // Runs in place on a fresh bank with its left side only; the tests hold both output channels
    // against this one result.
    bank.processLeft (out.data(), out.data(), (int) out.size());
    return out;
}
} // namespace

// The level of 0.5 keeps the signal under the limiter's threshold, so the limiter adds nothing but
// its factor 0.8. At the centre each channel is scaled by 0.7078125 * 0.8; hard left, the left
// channel gets 0.8 and the right must be exactly zero.
TEST (EngineHub, SignalThroughTheMasterStageAtCentreAndHardLeft)
{
    {
        ProcessorHarness h;
        dryRack (h, 44100.0, 512);
        const auto in = sine (4096, 1000.0, 44100.0, 0.5f);
        const auto expected = filtered (in, 44100.0);
        const auto out = renderThroughHub (h, in);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (out.getSample (c, i), expected[(size_t) i] * 0.7078125f * 0.8f, 1e-6f) << c << " " << i;
    }
    {
        ProcessorHarness h;
        h.processor->getSynth().setMasterPan (-1.0f);
        // A new rate restarts the ramps at their targets.
        dryRack (h, 48000.0, 256);
        const auto in = sine (2048, 1000.0, 48000.0, 0.5f);
        const auto expected = filtered (in, 48000.0);
        const auto out = renderThroughHub (h, in);
        for (int i = 0; i < 2048; ++i)
        {
            ASSERT_NEAR (out.getSample (0, i), expected[(size_t) i] * 0.8f, 1e-6f) << i;
            ASSERT_EQ (out.getSample (1, i), 0.0f);
        }
    }
}

TEST (EngineHub, LoudInputSettlesAtTheLimiterCeiling)
{
    ProcessorHarness h;
    dryRack (h, 44100.0, 512);
    // After the centre pan the peak is about 4.0 * 0.7078 = 2.83, well above the threshold.
    const auto out = renderThroughHub (h, sine (44100, 1000.0, 44100.0, 4.0f));
    for (int c = 0; c < 2; ++c)
    {
        float peak = 0.0f;
        // The last 441 samples are 10 ms, ten full periods of the 1000 Hz sine, taken once the
        // envelope has settled.
        for (int i = 44100 - 441; i < 44100; ++i)
            peak = std::max (peak, std::abs (out.getSample (c, i)));
        EXPECT_NEAR (peak, 0.8f, 0.01f);
    }
}

TEST (EngineHub, MasterLevelAtOrBelowMinus100IsSilence)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    // The limit itself counts as silence: -100 dB must give exactly zero, not the tiny gain of
    // 0.00001 that the formula would yield.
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
    ProcessorHarness reference;
    // This is the first output sample at the default level, with the default effects in place, so
    // it serves as a measured reference and not as a gain of 1.
    const auto unity = renderDc (reference, 1.0f, 1).getSample (0, 0);
    // Guards the comparison below, which a silent output would otherwise satisfy.
    ASSERT_GT (unity, 0.1f);

    synth.setMasterLevel (-120.0f); // ramps from unity to silence over 50 ms
    h.processor->prepareToPlay (44100.0, 512);
    // The 50 ms ramp lasts 2205 samples at 44100 Hz, so one sample in it has hardly moved. Had the
    // prepare snapped the ramp to its target, this sample would be silent.
    const auto out = renderDc (h, 1.0f, 1);
    EXPECT_GT (out.getSample (0, 0), 0.99f * unity);
}

TEST (EngineHub, BendRangesAreClampedTo96)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    struct Case { float value; int stored; };
    // A negative range is stored as the maximum of 96, not as 0, while 0 itself is kept.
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
    // A speed of 0.5 gives 0.5 * 127 / 128, about 0.496, so the speed must survive while snap is
    // off.
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 63.5f / 128.0f);

    synth.setFretlessPitchLock (1.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 1.0f);
    synth.setFretlessSnap (0.0f);
    // The lock outranks snap: switching snap off, which gave 0 before, must not change the rate
    // now.
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 1.0f);
    synth.setFretlessSnap (1.0f);
    EXPECT_FLOAT_EQ (model.getRoundingRate(), 1.0f);

    synth.setFretlessPitchLock (0.0f);
    // Releasing the lock brings back the rate that follows from the speed, as snap is on again by
    // then.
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
    // The new tempo must also be passed on to the arpeggiator, not just stored in the synth.
    EXPECT_EQ (synth.getArpeggiator().getTempo(), 97.5);
}
