// The rack's idle stages: once a stage's input has been silent and its output has stayed below
// -120 dBFS for longer than it remembers, it outputs exact silence without running, and the
// next note sounds as it would have (the tails it forgot were below that floor).
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void set (TavorineAudioProcessor& p, const juce::String& id, float plain) { lumivane::test::setPlain (p, id, plain); }

struct Rendered
{
    juce::AudioBuffer<float> audio;
    bool wentQuiet = false;
    int silentBlocks = 0; // blocks of exact zeros in the gap
};

// A note, a long gap, a second note, through a fresh processor with the rack as setup leaves it.
Rendered render (const std::function<void (TavorineAudioProcessor&)>& setup, bool skipping)
{
    lumivane::test::ProcessorHarness h (rate, block);
    auto& p = *h.processor;
    lumivane::test::switchEffectsOff (p, false);
    setup (p);
    p.getSynth().getSilentStages().setEnabled (skipping);

    const int blocks = (int) (10.0 * rate / block);
    Rendered r;
    r.audio.setSize (2, blocks * block);
    juce::AudioBuffer<float> buffer (h.numChannels(), block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0 || b == blocks - 60)
            midi.addEvent (juce::MidiMessage::noteOn (1, b == 0 ? 57 : 64, (juce::uint8) 100), 7);
        if (b == 20 || b == blocks - 20)
            midi.addEvent (juce::MidiMessage::noteOff (1, b == 20 ? 57 : 64), 0);
        buffer.clear();
        h.process (buffer, midi);
        for (int c = 0; c < 2; ++c)
            r.audio.copyFrom (c, b * block, buffer, std::min (c, buffer.getNumChannels() - 1), 0, block);
        for (int k = 0; k < 6; ++k)
            r.wentQuiet = r.wentQuiet || p.getSynth().getSilentStages().isQuiet (k);
        if (b > 20 && b < blocks - 60 && buffer.getMagnitude (0, block) == 0.0f && buffer.getMagnitude (1, 0, block) == 0.0f)
            ++r.silentBlocks;
    }
    return r;
}

double rmsOf (const juce::AudioBuffer<float>& a, int from, int to)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            sum += (double) a.getSample (c, i) * a.getSample (c, i);
    return std::sqrt (sum / (2.0 * (to - from)));
}
} // namespace

// Distortion (in its decimating and its sample-and-hold modes too), chorus, delay and the output
// filter: what they forget and skip changes no sample by more than -100 dBFS.
TEST (RackIdle, ForgottenTailsChangeNothingAudible)
{
    for (const float mode : { 0.0f, 5.0f, 6.0f })
    {
        SCOPED_TRACE (mode);
        const auto setup = [mode] (TavorineAudioProcessor& p) {
            set (p, "MFX_DS enable", 1);
            set (p, "MFX_DS mix", 0.6f);
            set (p, "MFX_DS mode", mode);
            set (p, "MFX_DS overdrive", 0.4f);
            set (p, "MFX_CHR enable", 1);
            set (p, "MFX_CHR mix", 0.5f);
            set (p, "MFX_DLY enable", 1);
            set (p, "MFX_DLY mix", 0.4f);
            set (p, "MFX_DLY feedback", 40);
        };
        const auto skipped = render (setup, true);
        const auto full = render (setup, false);
        EXPECT_TRUE (skipped.wentQuiet);
        EXPECT_FALSE (full.wentQuiet);
        EXPECT_GT (skipped.silentBlocks, 100) << "the idle rack outputs exact silence";

        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < full.audio.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (skipped.audio.getSample (c, i) - full.audio.getSample (c, i)));
        EXPECT_LT (worst, 1.0e-5) << "worst difference " << 20.0 * std::log10 (std::max (worst, 1e-30)) << " dBFS";
        const int second = full.audio.getNumSamples() - 60 * block;
        EXPECT_GT (rmsOf (full.audio, second, second + 20 * block), 1.0e-3) << "the second note sounds";
    }
}

// The reverbs' slow random drift stands still while they are idle: the second note's reverb is
// not the same sample for sample, but it is as loud.
TEST (RackIdle, IdleReverbsComeBackAsLoud)
{
    for (const float type : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (type);
        const auto setup = [type] (TavorineAudioProcessor& p) {
            set (p, "MFX reverb type", type);
            set (p, "MFX_RVB enable", 1);
            set (p, "MFX_SHM enable", 1);
            set (p, "MFX_RVB mix", 0.5f);
            set (p, "MFX_SHM mix", 0.5f);
        };
        const auto skipped = render (setup, true);
        const auto full = render (setup, false);
        EXPECT_TRUE (skipped.wentQuiet);
        const int second = full.audio.getNumSamples() - 60 * block;
        const double a = rmsOf (skipped.audio, second, full.audio.getNumSamples());
        const double b = rmsOf (full.audio, second, full.audio.getNumSamples());
        ASSERT_GT (b, 1.0e-4);
        EXPECT_NEAR (20.0 * std::log10 (a / b), 0.0, 0.5);
    }
}
