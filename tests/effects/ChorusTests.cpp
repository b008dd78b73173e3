/*
 * Runs a chorus on impulses, noise and silence and judges it by its output, or by the engine's
 * voices and cross-feed filters where a delay or cutoff can be read directly. Each test builds a
 * wrapper that prepares the processor with its settings, then streams blocks through it. State
 * carries over from call to call, which the bypass test relies on. Where a bare echo is needed,
 * mix is 1, level 100 and cross-mix 0.
 */
#include "EffectTestSupport.h"
#include "effects/ChorusProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fxtest;
using quarn::ChorusProcessor;

namespace
{
constexpr const char* chr = "MFX_CHR";

struct Chorus
{
    // An empty list leaves the processor's defaults in place.
    explicit Chorus (std::initializer_list<std::pair<const char*, float>> settings, double rate = 48000.0)
    {
        setUp (fx, chr, settings, rate);
    }

    ChorusProcessor fx;
};

// Delay of each impulse of a train, in ms, taken from where its echo peaks.
std::vector<double> measuredDelays (const std::vector<float>& out, int spacing, double rate)
{
    std::vector<double> delays;
    // Only full windows are read; a shorter rest at the end is dropped. An echo must return before
    // the next impulse, or it would be counted in the wrong window.
    for (size_t start = 0; start + (size_t) spacing <= out.size(); start += (size_t) spacing)
    {
        size_t best = start;
        // The first of equal peaks wins, so a window of zeros reads as a delay of 0.
        for (size_t i = start; i < start + (size_t) spacing; ++i)
            if (std::abs (out[i]) > std::abs (out[best]))
                best = i;
        delays.push_back ((double) (best - start) * 1000.0 / rate);
    }
    return delays;
}
} // namespace

TEST (Chorus, MixZeroGivesTheInputInMonoAndStereo)
{
    const auto l = noise (4096, 1), r = noise (4096, 2);
    Chorus defaults ({});
    std::vector<float> ol, orr;
    processStereo (defaults.fx, l, r, ol, orr, 256);
    EXPECT_EQ (ol, l);
    EXPECT_EQ (orr, r);

    // Depth and level are turned up but mix stays at its default, so the output must still equal
    // the input exactly.
    Chorus mono ({ { " depth", 100.0f }, { " level", 100.0f } });
    EXPECT_EQ (processMono (mono.fx, l, 256), l);
}

TEST (Chorus, LeftOnlyInputWithoutCrossMixLeavesTheRightSilent)
{
    Chorus c ({ { " mix", 1.0f }, { " level", 100.0f }, { " crossmix", 0.0f }, { " depth", 60.0f } });
    const auto l = noise (9600);
    const std::vector<float> silence (l.size(), 0.0f);
    std::vector<float> ol, orr;
    processStereo (c.fx, l, silence, ol, orr, 256);
    for (float y : orr)
        ASSERT_EQ (y, 0.0f);
    EXPECT_GT (*std::max_element (ol.begin(), ol.end()), 0.1f);

    // With cross-mix the right channel carries the left's delayed signal.
    Chorus crossed ({ { " mix", 1.0f }, { " level", 100.0f }, { " crossmix", 300.0f }, { " hicut", 500.0f } });
    processStereo (crossed.fx, l, silence, ol, orr, 256);
    EXPECT_GT (*std::max_element (orr.begin(), orr.end()), 0.1f);
}

TEST (Chorus, DelaysSweepFiveToThirtyMsInAntiPhase)
{
    // 0.1 Hz, full depth: a train of impulses every 50 ms over one period shows each channel's delay.
    const double rate = 48000.0;
    // 2400 samples are 50 ms, longer than the longest delay of 30 ms, so each echo falls in its
    // own impulse's window. 480000 samples are one full period of 10 s and give 200 readings.
    const int spacing = 2400, n = 480000;
    Chorus c ({ { " mix", 1.0f }, { " level", 100.0f }, { " crossmix", 0.0f }, { " depth", 100.0f }, { " rate", 0.1f } }, rate);

    std::vector<float> train ((size_t) n, 0.0f);
    for (int i = 0; i < n; i += spacing)
        train[(size_t) i] = 1.0f;

    std::vector<float> ol, orr;
    processStereo (c.fx, train, train, ol, orr, 512);
    const auto left = measuredDelays (ol, spacing, rate), right = measuredDelays (orr, spacing, rate);

    // One sample is about 0.021 ms, so this tolerance allows an error of nearly five samples.
    EXPECT_NEAR (*std::max_element (left.begin(), left.end()), 30.0, 0.1);
    EXPECT_NEAR (*std::min_element (left.begin(), left.end()), 5.0, 0.1);
    EXPECT_NEAR (*std::max_element (right.begin(), right.end()), 30.0, 0.1);
    EXPECT_NEAR (*std::min_element (right.begin(), right.end()), 5.0, 0.1);
    // When one delay is 17.5 + a the other is 17.5 - a, so the sum stays at 35 whatever the shape
    // of the sweep.
    for (size_t k = 0; k < left.size(); ++k)
        ASSERT_NEAR (left[k] + right[k], 35.0, 0.3) << k;

    // Both start at the middle of the sweep and move apart.
    EXPECT_NEAR (left[0], 17.5, 0.3);
    // Reading 10 is taken at 0.5 s, a twentieth of the period, while the sweep is still moving
    // away from its centre.
    EXPECT_GT (left[10], left[0]);
    EXPECT_LT (right[10], right[0]);
}

TEST (Chorus, DepthSetsTheSweepAndZeroHoldsFiveMs)
{
    for (const float depth : { 0.0f, 40.0f })
    {
        Chorus c ({ { " mix", 1.0f }, { " level", 100.0f }, { " crossmix", 0.0f }, { " depth", depth }, { " rate", 2.0f } });
        double low = 1e9, high = 0.0;
        float x = 0.0f, y = 0.0f;
        // One sample per call lets the delay be read after each step. At 2 Hz the 48000 samples
        // cover two whole sweeps, so both ends are reached.
        for (int i = 0; i < 48000; ++i)
        {
            c.fx.processMono (&x, &y, 1);
            const double ms = c.fx.getEngine().getVoice (0).getDelayMs();
            low = std::min (low, ms);
            high = std::max (high, ms);
        }
        EXPECT_NEAR (low, 5.0, 0.01) << depth;
        // Depth moves only the upper end: 40 gives 5 + 25 x 0.4 = 15 ms.
        EXPECT_NEAR (high, 5.0 + 25.0 * depth / 100.0, 0.01) << depth;
    }
}

TEST (Chorus, ModulationConvertsThroughTheRangesAndTheHiCutStaysBelowNyquist)
{
    // Declared before the chorus and so destroyed after it, because the processor is given a bare
    // pointer to it.
    quarn::ModulationMatrix matrix;
    Chorus c ({ { " hicut", 4000.0f } }, 32000.0);
    c.fx.modulationSource = &matrix;
    float x = 0.1f, y = 0.0f;

    // Zero modulation adds each range's start: 500 Hz to the hi-cut.
    c.fx.processMono (&x, &y, 1);
    // (4000 + 500) / 32000 = 0.140625 of the sample rate.
    EXPECT_NEAR (c.fx.getEngine().getCrossFeed (0).getFc(), 4500.0 / 32000.0, 1e-9);

    // Full modulation puts the hi-cut at 20000 Hz, past half of 32 kHz: the design stays below.
    matrix.destinations[ChorusProcessor::hiCutDestination] = 1.0;
    set (c.fx, chr, " hicut", 10000.0f);
    // 600 samples last 18.75 ms, which gives a gradual change time to arrive before the reading.
    for (int i = 0; i < 600; ++i)
        c.fx.processMono (&x, &y, 1);
    // 20000 / 32000 would be 0.625, past the 0.5 that is half the sample rate. The cap of 0.49
    // stands for 15680 Hz.
    EXPECT_DOUBLE_EQ (c.fx.getEngine().getCrossFeed (0).getFc(), 0.49);

    Chorus wet ({ { " mix", 1.0f }, { " level", 100.0f }, { " crossmix", 500.0f }, { " hicut", 10000.0f } }, 32000.0);
    wet.fx.modulationSource = &matrix;
    // The matrix still holds full hi-cut modulation, so this run combines the capped filter with
    // strong cross-mix. An unstable loop would grow during the second of noise and pass the bound
    // of 10.
    const auto l = noise (32000);
    std::vector<float> ol, orr;
    processStereo (wet.fx, l, l, ol, orr, 256);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (ol[i]) && std::abs (ol[i]) < 10.0f) << i;
}

TEST (Chorus, BypassKeepsTheLinesRecording)
{
    Chorus c ({ { " mix", 1.0f }, { " level", 100.0f }, { " crossmix", 0.0f }, { " depth", 0.0f } });
    set (c.fx, chr, " enable", 0.0f);
    std::vector<float> ol, orr;
    // At 48 kHz this is about 43 ms, enough for the fade to end. The exact comparison below would
    // fail while it was still running.
    const std::vector<float> silence (2048, 0.0f);
    processStereo (c.fx, silence, silence, ol, orr, 256); // fade out, then bypassed

    // An impulse while bypassed passes dry; re-enabled, its echo at 5 ms is already in the line.
    const auto in = impulse (100);
    processStereo (c.fx, in, in, ol, orr, 100);
    EXPECT_EQ (ol, in);
    set (c.fx, chr, " enable", 1.0f);
    // The impulse went in 100 samples ago and 5 ms are 240 samples, so the echo is due near index
    // 140. The input is silent, so whatever sounds comes from the line.
    processStereo (c.fx, std::vector<float> (400, 0.0f), std::vector<float> (400, 0.0f), ol, orr, 400);
    EXPECT_GT (*std::max_element (ol.begin(), ol.end()), 0.0f);
}
