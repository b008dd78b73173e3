/*
 * Checks how a sample-set source picks the model to play and hands out its frames, with no decoder
 * or sound output involved. The tests build sets in memory, pass the source a raw pointer to one
 * and call retrigger with channel, frequency in Hz and velocity. They then look at audio(), which
 * points at the chosen model inside the set or is null, or at get_frame, which copies from it. The
 * unique_ptr in the test keeps owning the set.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace sound_test;
using lumivane::fixtures::Wave;
using lumivane::fixtures::one_partial;

namespace
{
// The fundamental of the model the source chose, 0 when none.
float chosen_fundamental (VedudIzura::SimpleWavSetSource& source)
{
    // The null check comes first because the tests also ask after a choice that found nothing.
    return source.audio() != nullptr ? source.audio()->fundamental_freq : 0.0f;
}
} // namespace

// The wave whose fundamental lies nearest the note in semitones is chosen.
TEST (SampleSetSource, ChoosesTheNearestFundamental)
{
    const auto set = make_set ({ one_partial (220.0f), one_partial (440.0f) });
    VedudIzura::SimpleWavSetSource source;
    source.set_wav_set (set.get());

    // Distance in semitones puts the border at the geometric mean, sqrt (220 x 440) = 311.1 Hz, so
    // 311 goes down and 312 goes up. Measured in Hz the border would be 330, and 312 would wrongly
    // stay with 220. The cases at 100 and 5000 Hz lie outside the set and take its nearest end.
    const struct
    {
        float note, expected;
    } cases[] = { { 300.0f, 220.0f }, { 330.0f, 440.0f }, { 100.0f, 220.0f }, { 5000.0f, 440.0f }, { 311.0f, 220.0f }, { 312.0f, 440.0f } };
    for (const auto& c : cases)
    {
        source.retrigger (0, c.note, 100, 0);
        EXPECT_EQ (chosen_fundamental (source), c.expected) << c.note;
    }
}

TEST (SampleSetSource, ChannelVelocityAndTies)
{
    Wave other_channel = one_partial (300.0f);
    other_channel.channel = 1;
    Wave soft = one_partial (301.0f);
    soft.velocity_max = 60;
    Wave first = one_partial (440.0f);
    Wave second = one_partial (440.0f, 0.1);
    // The order counts: the checks below address the first 440 Hz wave as index 2.
    const auto set = make_set ({ other_channel, soft, first, second });

    VedudIzura::SimpleWavSetSource source;
    source.set_wav_set (set.get());

    // Two waves lie closer to 300 Hz than 440 does, but one is on channel 1 and the other stops at
    // velocity 60.
    source.retrigger (0, 300.0f, 100, 0);
    EXPECT_EQ (chosen_fundamental (source), 440.0f) << "other channel and out-of-range velocity pass";
    EXPECT_EQ (source.audio(), set->waves[2].audio) << "of two equal fundamentals the first wins";

    // The upper velocity limit is inclusive: 60 still matches velocity_max = 60.
    source.retrigger (0, 300.0f, 60, 0);
    EXPECT_EQ (chosen_fundamental (source), 301.0f);

    source.retrigger (1, 300.0f, 100, 0);
    EXPECT_EQ (chosen_fundamental (source), 300.0f);

    // A retrigger that finds no wave clears the choice made by the one before it.
    source.retrigger (2, 300.0f, 100, 0);
    EXPECT_EQ (source.audio(), nullptr) << "no wave of that channel";
}

TEST (SampleSetSource, NoSetOrNoLoadedModelGivesNothing)
{
    VedudIzura::SimpleWavSetSource source;
    source.retrigger (0, 440.0f, 100, 0);
    EXPECT_EQ (source.audio(), nullptr);

    VedudIzura::RenderArea area;
    VedudIzura::RenderFrame frame (area);
    EXPECT_FALSE (source.get_frame (0, frame));

    auto set = make_set ({ one_partial (220.0f), one_partial (440.0f) });
    // The note below is exactly this wave's 440 Hz, so only its missing model can send the choice
    // to 220.
    delete set->waves[1].audio;   // a wave whose model failed to load is passed over
    set->waves[1].audio = nullptr;
    source.set_wav_set (set.get());
    source.retrigger (0, 440.0f, 100, 0);
    EXPECT_EQ (chosen_fundamental (source), 220.0f);
}

// Twelve frames have the indices 0 to 11. Index 11 is the last that can be copied, and 12 returns
// false and leaves the frame empty.
TEST (SampleSetSource, FramesAreCopiedByIndexUpToTheEnd)
{
    Wave w = lumivane::fixtures::harmonic_series (5, 0.5);
    w.frames = 12;
    const auto set = make_set ({ w });
    VedudIzura::SimpleWavSetSource source;
    source.set_wav_set (set.get());
    source.retrigger (0, 220.0f, 100, 0);

    VedudIzura::RenderArea area;
    {
        VedudIzura::RenderFrame frame (area);
        ASSERT_TRUE (source.get_frame (11, frame));
        const auto& model = set->waves[0].audio->contents[11];
        // The sizes are asserted before the loop, so a short frame ends the test instead of being
        // read past its end.
        ASSERT_EQ (frame.freqs.size, model.freqs.size());
        for (std::size_t i = 0; i < model.freqs.size(); ++i)
        {
            EXPECT_EQ (frame.freqs[i], model.freqs[i]);
            EXPECT_EQ (frame.mags[i], model.mags[i]);
        }
        ASSERT_EQ (frame.noise.size, model.noise.size());
        EXPECT_EQ (frame.noise[31], model.noise[31]);
    }
    VedudIzura::RenderFrame past (area);
    EXPECT_FALSE (source.get_frame (12, past));
    EXPECT_EQ (past.freqs.size, 0u);
    EXPECT_EQ (past.noise.size, 0u);
}

// The model stays while the set stays; a different set (a reload or another source) chooses
// again from the note kept at the last retrigger, so a held note carries on.
TEST (SampleSetSource, KeepsOrReChoosesTheModelForAHeldNote)
{
    // Both sets have equal contents but separate models, so comparing pointers tells which set the
    // choice came from.
    const auto set = make_set ({ one_partial (220.0f), one_partial (440.0f) });
    const auto reloaded = make_set ({ one_partial (220.0f), one_partial (440.0f) });
    VedudIzura::SimpleWavSetSource source;

    source.set_wav_set (set.get());
    EXPECT_EQ (source.audio(), nullptr) << "no note yet";
    source.retrigger (0, 330.0f, 100, 0);
    auto* chosen = source.audio();
    ASSERT_EQ (chosen, set->waves[1].audio);

    source.set_wav_set (set.get());
    EXPECT_EQ (source.audio(), chosen);

    source.set_wav_set (reloaded.get());
    EXPECT_EQ (source.audio(), reloaded->waves[1].audio);

    // Taking the set away drops the model but not the note: giving the set back finds the 440 Hz
    // wave for 330 Hz without a new retrigger.
    source.set_wav_set (nullptr);
    EXPECT_EQ (source.audio(), nullptr);
    source.set_wav_set (set.get());
    EXPECT_EQ (source.audio(), set->waves[1].audio);
}
