/*
 * Tests a single delay line and then the two-channel processor, mostly by sending in an impulse
 * and looking where and how strongly it returns. A line gets its buffer from prepare and takes
 * over its public fields in updateSettings; enabling it before prepare lets it start without a
 * fade. The processor is driven through settings, tempo and a modulation matrix, with silence run
 * first where a ramp has to settle. Buffers persist between calls, so the order of the blocks
 * within a test matters. At 48 kHz one millisecond is 48 samples, from which many of the expected
 * indices follow.
 */
#include "EffectTestSupport.h"
#include "effects/DelayLine.h"
#include "effects/DelayProcessor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

using namespace fxtest;
using quarn::DelayProcessor;

namespace
{
constexpr const char* dly = "MFX_DLY";
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Feeds one sample per call and leaves the state in place, so a second run continues the same
// stream.
std::vector<float> run (DelayLine& line, const std::vector<float>& in)
{
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        line.process (&in[i], &out[i]);
    return out;
}

// As the engines do: enabled before the first preparation, so the fade stands at 1.
void prepareEnabled (DelayLine& line, int rate)
{
    line.setEnabled (true);
    line.prepare (rate);
}

// The fields have no effect on their own: updateSettings limits them and puts them to use.
void configure (DelayLine& line, float ms, float feedback, float mix)
{
    line.delayMs = ms;
    line.feedbackPercent = feedback;
    line.mixPercent = mix;
    line.updateSettings();
}

// Compares magnitudes and keeps the first of equal peaks. If nothing but zeros follows, the result
// is the starting index, so a lost echo shows up as 0.
size_t peakIndex (const std::vector<float>& v, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < v.size(); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}
} // namespace

TEST (DelayLine, SettingsAreLimitedAndWrittenBack)
{
    struct Case
    {
        float ms, feedback, mix;
        float limitedMs, limitedFeedback, limitedMix;
    };
    // In the first row 0 ms rises to 0.1, feedback falls from 100 to 95 and mix from 150 to 100.
    // The feedback cap makes each repeat smaller than the last, so the loop dies away. No line is
    // prepared here, as the limits do not depend on a rate.
    const Case cases[] = {
        { 0.0f, 100.0f, 150.0f, 0.1f, 95.0f, 100.0f },
        { -5.0f, -1.0f, -1.0f, 0.1f, 0.0f, 0.0f },
        { 2500.0f, 50.0f, 50.0f, 2000.0f, 50.0f, 50.0f },
    };
    for (const auto& c : cases)
    {
        DelayLine line;
        configure (line, c.ms, c.feedback, c.mix);
        EXPECT_EQ (line.delayMs, c.limitedMs);
        EXPECT_EQ (line.feedbackPercent, c.limitedFeedback);
        EXPECT_EQ (line.mixPercent, c.limitedMix);
    }
}

TEST (DelayLine, PreparesOnlyForRatesItCanHold)
{
    DelayLine line;
    // 192001 is one above the highest rate accepted. A refused rate leaves a new line without a
    // buffer.
    for (const int rate : { 0, -44100, 192001 })
    {
        line.prepare (rate);
        EXPECT_EQ (line.getLength(), 0) << rate;
    }
    line.prepare (192000);
    // Two seconds at 192000 Hz, enough for the longest delay of 2000 ms.
    EXPECT_EQ (line.getLength(), 384000);
    // A refused rate leaves the earlier preparation in force.
    line.prepare (0);
    EXPECT_EQ (line.getSampleRate(), 192000);
}

TEST (DelayLine, UnpreparedPassesEverythingThrough)
{
    DelayLine line;
    configure (line, 10.0f, 50.0f, 100.0f);
    // The settings ask for a fully wet signal, but without a buffer there is nothing to play back.
    // Infinity and NaN pass unchanged here, while a prepared line turns them into silence.
    const std::vector<float> in { 0.5f, -1.0f, std::numeric_limits<float>::infinity() };
    const auto out = run (line, in);
    EXPECT_EQ (out[0], 0.5f);
    EXPECT_EQ (out[1], -1.0f);
    EXPECT_TRUE (std::isinf (out[2]));
    EXPECT_TRUE (std::isnan (run (line, std::vector<float> { notANumber })[0]));
}

TEST (DelayLine, WholeAndFractionalDelays)
{
    DelayLine line;
    prepareEnabled (line, 48000);

    // 2000 ms: the whole buffer; the sample read is the one written 96000 samples before.
    configure (line, 2000.0f, 0.0f, 100.0f);
    // One sample longer than the delay, so the echo falls on the last index.
    auto out = run (line, impulse (96001));
    EXPECT_EQ (peakIndex (out), 96000u);
    // A whole delay has no fraction to blend, so the impulse comes back exactly.
    EXPECT_EQ (out[96000], 1.0f);

    // 480.25 samples: three quarters at 480, one quarter at 481.
    line.clear();
    configure (line, 480.25f / 48.0f, 0.0f, 100.0f);
    // The time in milliseconds is rounded to float, so the delay may not be exactly 480.25
    // samples. The expected split uses the fraction the line really holds, and the nominal 0.25
    // gets a wider tolerance.
    const float fraction = line.getDelayInSamples() - 480.0f;
    out = run (line, impulse (600));
    EXPECT_NEAR (out[480], 1.0f - fraction, 1e-6f);
    EXPECT_NEAR (out[481], fraction, 1e-6f);
    EXPECT_NEAR (fraction, 0.25f, 1e-3f);
}

TEST (DelayLine, BelowOneSampleTheDelayIsTheFractionAlone)
{
    DelayLine line;
    prepareEnabled (line, 8000); // 0.1 ms is 0.8 samples here
    configure (line, 0.1f, 0.0f, 100.0f);
    const auto out = run (line, impulse (4));
    // 0.2 of the current sample sounds at once, so the line has to store its input before it
    // reads.
    EXPECT_NEAR (out[0], 0.2f, 1e-6f);
    EXPECT_NEAR (out[1], 0.8f, 1e-6f);
    EXPECT_EQ (out[2], 0.0f);
}

TEST (DelayLine, NonFiniteInputIsSilenceAndNeverReachesTheBuffer)
{
    DelayLine line;
    prepareEnabled (line, 48000);
    // At 1 ms an echo returns every 48 samples, so the 500 samples hold ten passes through 90 %
    // feedback. A NaN stored once would come back in them, and the half mix checks the dry share
    // as well.
    configure (line, 1.0f, 90.0f, 50.0f);
    std::vector<float> in (500, 0.0f);
    in[0] = notANumber;
    in[1] = std::numeric_limits<float>::infinity();
    for (float y : run (line, in))
        ASSERT_EQ (y, 0.0f);
}

TEST (DelayLine, DisabledLineFadesToItsInputWithin25MsAndKeepsRecording)
{
    DelayLine line;
    prepareEnabled (line, 48000);
    configure (line, 5.0f, 0.0f, 100.0f);
    line.setEnabled (false);

    const auto x = noise (2000);
    const auto out = run (line, x);
    // The fade has barely begun and the 240-sample delay has returned nothing yet, so the input is
    // still mostly missing from the output.
    EXPECT_NE (out[10], x[10]);
    // 25 ms are 1200 samples. From there on the output must equal the input exactly, with no wet
    // remainder.
    for (size_t i = 1200; i < x.size(); ++i)
        ASSERT_EQ (out[i], x[i]) << i;

    // Switched back on, the buffer holds the recent input: in silence its last 5 ms play back.
    line.setEnabled (true);
    const auto again = run (line, std::vector<float> (240, 0.0f));
    EXPECT_GT (std::abs (again[200]), 0.0f);
    // The fade has climbed 201 of its 1200 steps, about 0.1675. With silence at the input, the
    // output is that share of the sample written 240 earlier, x[1960].
    EXPECT_NEAR (again[200], (200.0f + 1.0f) / 1200.0f * x[2000 - 240 + 200], 1e-4f);
}

TEST (DelayLine, AfterClearOnlyTheDrySharePlays)
{
    DelayLine line;
    prepareEnabled (line, 48000);
    configure (line, 5.0f, 0.0f, 25.0f);
    run (line, noise (1000));
    line.clear();
    const auto out = run (line, { 1.0f });
    // Mix 25 leaves 0.75 for the dry signal. This also shows that clear keeps the settings and the
    // finished fade: with the fade at 0 the output would be 1.
    EXPECT_FLOAT_EQ (out[0], 0.75f);
}

//==============================================================================
namespace
{
struct Delay
{
    // The default of 48 kHz is the rate behind the sample indices in the tests below.
    explicit Delay (std::initializer_list<std::pair<const char*, float>> settings, double rate = 48000.0, int block = 256)
    {
        setUp (fx, dly, settings, rate, block);
    }

    DelayProcessor fx;
};
} // namespace

TEST (Delay, SyncedQuarterAtOneTwentyEchoesAfterHalfASecond)
{
    const auto& divisions = quarn::ParameterChoices::delaySyncChoices;
    struct Case
    {
        const char* division;
        double bpm;
        size_t samples;
    };
    // A quarter lasts 60000 / bpm ms, so 500 ms or 24000 samples at 120. A dot multiplies by 1.5
    // and a triplet by 2/3: 1/8. is 375 ms and 1/4T is 333.3 ms. 1/2 at 60 lands exactly on the
    // 2000 ms limit.
    const Case cases[] = {
        { "1/4", 120.0, 24000 }, { "1/8.", 120.0, 18000 }, { "1/8", 120.0, 12000 },
        { "1/4T", 120.0, 16000 }, { "1/2", 60.0, 96000 }, { "1/16", 90.0, 8000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.division);
        // The free time of 3 ms has to be ignored while sync is on; it would put the left echo at
        // sample 144.
        Delay d ({ { " mix", 1.0f }, { " feedback", 0.0f }, { " sync left", 1.0f }, { " sync right", 1.0f },
                   { " delay left sync", indexOf (divisions, c.division) }, { " delay right sync", indexOf (divisions, c.division) },
                   { " delay left", 3.0f } });
        d.fx.setTempo (c.bpm);

        std::vector<float> l, r;
        const auto in = impulse ((int) c.samples + 100);
        processStereo (d.fx, in, in, l, r, 512);
        EXPECT_EQ (peakIndex (l), c.samples);
        EXPECT_EQ (peakIndex (r), c.samples);
        // A time such as 333.3 ms is rounded, so a little of the echo may spill into the
        // neighbouring sample.
        EXPECT_NEAR (l[c.samples], 1.0f, 1e-3f);
    }
}

TEST (Delay, SyncedTimesFollowTheLabelsAndTheTempo)
{
    DelayProcessor fx;
    // No sample rate is prepared, since the synced time in milliseconds needs only the division
    // and the tempo. The 500 ms for 1/4 below shows that the tempo starts at 120.
    fx.init_parameters (nullptr, controllerMap(), dly);
    const auto& divisions = quarn::ParameterChoices::delaySyncChoices;

    set (fx, dly, " delay left sync", indexOf (divisions, "1/4"));
    EXPECT_FLOAT_EQ (fx.getSyncedTime (0), 500.0f);
    set (fx, dly, " delay left sync", indexOf (divisions, "1/8."));
    EXPECT_FLOAT_EQ (fx.getSyncedTime (0), 375.0f);
    set (fx, dly, " delay left sync", indexOf (divisions, "2/1"));
    EXPECT_FLOAT_EQ (fx.getSyncedTime (0), 4000.0f); // the line limits it to 2000 ms

    fx.setTempo (120.0); // unchanged: nothing happens
    EXPECT_EQ (fx.getTempo(), 120.0);
    // 2/1 is still selected and is eight quarters, now 250 ms each. The time has to follow the
    // tempo without the setting being touched.
    fx.setTempo (240.0);
    EXPECT_FLOAT_EQ (fx.getSyncedTime (0), 2000.0f);
}

TEST (Delay, FreeTimeFractionAndFeedbackDecay)
{
    // 10 ms at 48 kHz: echoes every 480 samples, each 0.95 of the one before (100 % acts as 95 %).
    Delay d ({ { " mix", 1.0f }, { " feedback", 100.0f }, { " delay left", 10.0f } });
    const auto out = processMono (d.fx, impulse (480 * 6 + 1), 128);
    // The first echo has not been through the feedback yet, hence k - 1: 1, 0.95, 0.9025 and so on
    // to about 0.774 for the sixth.
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR (out[(size_t) (480 * k)], std::pow (0.95, k - 1), 1e-5) << k;

    // A time between two samples splits the echo by its fraction.
    Delay fractional ({ { " mix", 1.0f }, { " feedback", 0.0f }, { " delay left", 10.0f + 0.5f / 48.0f } });
    const auto split = processMono (fractional.fx, impulse (600), 128);
    EXPECT_NEAR (split[480], 0.5f, 2e-3f);
    EXPECT_NEAR (split[481], 0.5f, 2e-3f);

    // 0 ms acts as 0.1 ms: 4.8 samples.
    Delay shortest ({ { " mix", 1.0f }, { " feedback", 0.0f }, { " delay left", 0.0f } });
    const auto tiny = processMono (shortest.fx, impulse (16), 16);
    // The fraction is 0.8, so 0.2 of the impulse sounds at index 4 and 0.8 at index 5.
    EXPECT_NEAR (tiny[4], 0.2f, 1e-3f);
    EXPECT_NEAR (tiny[5], 0.8f, 1e-3f);
}

TEST (Delay, NonFiniteInputGivesSilence)
{
    Delay d ({ { " mix", 0.5f }, { " feedback", 90.0f }, { " delay left", 1.0f } });
    std::vector<float> in (400, 0.0f);
    in[0] = notANumber;
    in[1] = -std::numeric_limits<float>::infinity();
    // Holds for the dry half of the mix as well as for the echoes, which return every 48 samples
    // at 90 % feedback.
    for (float y : processMono (d.fx, in, 64))
        ASSERT_EQ (y, 0.0f);
}

TEST (Delay, DefaultsPassTheInputAndMonoIsHalfAndHalf)
{
    const auto x = noise (4096);
    Delay defaults ({});
    EXPECT_EQ (processMono (defaults.fx, x, 256), x);

    Delay half ({ { " mix", 0.5f }, { " feedback", 0.0f }, { " delay left", 1.0f } });
    const auto y = processMono (half.fx, x, 256);
    // Before index 48 the echo comes from the empty buffer and x[i - 48] would lie outside the
    // input.
    for (size_t i = 48; i < x.size(); ++i)
        ASSERT_NEAR (y[i], 0.5f * x[i] + 0.5f * x[i - 48], 1e-6f);
}

TEST (Delay, MixModulationIsLimitedToFullyWet)
{
    quarn::ModulationMatrix matrix;
    // Added to the setting of 1, this asks for a mix of 2.
    matrix.destinations[DelayProcessor::mixDestination] = 1.0;
    Delay d ({ { " mix", 1.0f }, { " feedback", 0.0f }, { " delay left", 1.0f } });
    d.fx.modulationSource = &matrix;
    processMono (d.fx, std::vector<float> (512, 0.0f), 256); // the modulation ramp settles

    const auto x = noise (1024);
    const auto y = processMono (d.fx, x, 256);
    for (size_t i = 48; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i - 48], 1e-6f) << i; // wet only, never 2 wet - dry
}

TEST (Delay, TimeModulationAddsMilliseconds)
{
    quarn::ModulationMatrix matrix;
    // A modulation of 1 is worth 1 ms or 48 samples. The opposite signs show that each channel
    // follows its own destination.
    matrix.destinations[DelayProcessor::leftTimeDestination] = 1.0;
    matrix.destinations[DelayProcessor::rightTimeDestination] = -1.0;
    Delay d ({ { " mix", 1.0f }, { " feedback", 0.0f }, { " delay left", 10.0f }, { " delay right", 10.0f } });
    d.fx.modulationSource = &matrix;
    std::vector<float> l, r;
    const std::vector<float> silence (512, 0.0f);
    // Lets the modulation settle first; otherwise the echoes could land between the old and the
    // new time.
    processStereo (d.fx, silence, silence, l, r, 256);

    const auto in = impulse (1000);
    processStereo (d.fx, in, in, l, r, 256);
    EXPECT_EQ (peakIndex (l), 480u + 48u);
    EXPECT_EQ (peakIndex (r), 480u - 48u);
}

TEST (Delay, SwitchedOffTheOutputIsTheInputAfter25Ms)
{
    Delay d ({ { " mix", 0.7f }, { " feedback", 60.0f }, { " delay left", 3.0f }, { " delay right", 7.0f } });
    std::vector<float> l, r;
    processStereo (d.fx, noise (4800, 3), noise (4800, 4), l, r, 256);

    set (d.fx, dly, " enable", 0.0f);
    // Each channel gets its own noise, so swapped or mixed channels would fail the exact
    // comparison.
    const auto xl = noise (4800, 5), xr = noise (4800, 6);
    processStereo (d.fx, xl, xr, l, r, 256);
    EXPECT_NE (l[100], xl[100]);
    for (size_t i = 1200; i < xl.size(); ++i)
    {
        ASSERT_EQ (l[i], xl[i]) << i;
        ASSERT_EQ (r[i], xr[i]) << i;
    }

    // The lines kept recording: switched on again, the echo of the recent input is there.
    set (d.fx, dly, " enable", 1.0f);
    const std::vector<float> silence (2400, 0.0f);
    processStereo (d.fx, silence, silence, l, r, 256);
    // Index 1300 lies past the 1200-sample fade. At a delay of 144 samples, what sounds there has
    // been through the feedback nine times, about 0.01 of the level it had, so only its presence
    // is checked.
    EXPECT_NE (l[1300], 0.0f);
}

TEST (Delay, RefreshClearsTheLinesAndStaysEnabled)
{
    Delay d ({ { " mix", 1.0f }, { " feedback", 0.0f }, { " delay left", 10.0f } });
    processMono (d.fx, impulse (100), 100); // the echo is due at 480
    // If the pair of calls left the buffer alone, the pending echo would appear at index 380 of
    // the next run.
    d.fx.suspend();
    d.fx.resume();
    const auto after = processMono (d.fx, std::vector<float> (1000, 0.0f), 256);
    for (float y : after)
        ASSERT_EQ (y, 0.0f);

    const auto echo = processMono (d.fx, impulse (600), 256);
    // A fade that had started again would stand at 481 / 1200 here and give only about 0.4.
    EXPECT_NEAR (echo[480], 1.0f, 1e-6f);
}

// A line run in blocks against the same line one sample at a time: the same bits, whatever the
// delay (down to a sample, up to the whole ring), the fade and the samples that are not finite.
TEST (DelayLine, BlocksGiveTheBitsOfSingleSamples)
{
    const float ringMs = DelayLine::maximumDelayMs;
    // At 8000 Hz these are 0.8, 8, 164, 2666.4, 15992 and 16000 samples, so whole and fractional
    // delays are covered as well as both ends of the range.
    for (const float ms : { 0.1f, 1.0f, 20.5f, 333.3f, ringMs - 1.0f, ringMs })
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (testing::Message() << ms << " ms, enabled " << enabled);
            DelayLine one, blocks;
            for (auto* line : { &one, &blocks })
            {
                prepareEnabled (*line, 8000);
                configure (*line, ms, 60.0f, 70.0f);
                // Coming after the preparation, a switch to false starts a 200-sample fade, so
                // these runs cover the ramp and the bypass after it.
                line->setEnabled (enabled);
            }

            // 40000 samples go round the 16000-sample ring two and a half times, so blocks also
            // have to cross its end.
            auto x = noise (40000, 41);
            x[1234] = notANumber;
            x[20001] = std::numeric_limits<float>::infinity();
            const auto expected = run (one, x);

            std::vector<float> y (x.size());
            // i advances by the block just processed before n changes. The sizes run 1, 8, 15 up
            // to 253, then 9, 16 and on, so block borders fall in many different places; min
            // shortens the last block.
            for (int i = 0, n = 1; i < (int) x.size(); i += n, n = n % 251 + 7)
                blocks.process (x.data() + i, y.data() + i, std::min (n, (int) x.size() - i));

            // Comparing bits tells 0 from -0, which == treats as equal, and lets a NaN match
            // itself.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (y[i]), std::bit_cast<std::uint32_t> (expected[i])) << i;
            EXPECT_EQ (blocks.lastDelayed, one.lastDelayed);
        }
}
