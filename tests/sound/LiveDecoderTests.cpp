#include "SoundTestSupport.h"

#include "spectral/Audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace sound_test;
using lumivane::fixtures::Wave;
using lumivane::fixtures::one_partial;

namespace
{
VedudIzura::Audio looped_model (int type, int start, int end)
{
    VedudIzura::Audio a;
    a.loop_type = type;
    a.loop_start = start;
    a.loop_end = end;
    return a;
}

// A source whose model can vanish between two calls.
class SwitchableSource : public VedudIzura::LiveDecoderSource
{
public:
    explicit SwitchableSource (VedudIzura::LiveDecoderSource& inner) : wrapped (inner) {}
    void set_mix_freq (float f) override { wrapped.set_mix_freq (f); }
    void retrigger (int c, float f, int v, std::uint8_t flag) override { wrapped.retrigger (c, f, v, flag); }
    VedudIzura::Audio* audio() override { return present ? wrapped.audio() : nullptr; }
    bool get_frame (std::uint64_t i, VedudIzura::RenderFrame& frame) override { return present && wrapped.get_frame (i, frame); }

    bool present = true;

private:
    VedudIzura::LiveDecoderSource& wrapped;
};
} // namespace

TEST (LiveDecoderLoop, FrameIndexTable)
{
    using VedudIzura::Audio;
    const struct
    {
        int type, start, end;
        std::uint64_t index, expected;
    } cases[] = {
        { Audio::FrameForward, 10, 19, 25, 15 },  { Audio::FrameForward, 10, 19, 19, 19 },
        { Audio::FrameForward, 10, 19, 20, 10 },  { Audio::FramePingPong, 10, 19, 25, 13 },
        { Audio::FramePingPong, 10, 19, 28, 10 }, { Audio::FramePingPong, 10, 19, 19, 19 },
        { Audio::FramePingPong, 10, 19, 20, 18 }, { Audio::FramePingPong, 10, 10, 11, 10 },
        { Audio::FramePingPong, 10, 10, 500, 10 }, { Audio::FrameForward, 10, 10, 500, 10 },
        { Audio::FrameForward, 10, 19, 10, 10 },  { Audio::FramePingPong, 10, 19, 3, 3 },
        { Audio::None, 10, 19, 25, 25 },          { Audio::FrameForward, 19, 10, 25, 25 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VedudIzura::loop_frame_index (c.index, looped_model (c.type, c.start, c.end)), c.expected)
            << "type " << c.type << " loop " << c.start << ".." << c.end << " index " << c.index;
}

TEST (LiveDecoderBlock, SizeFollowsTheRate)
{
    EXPECT_EQ (VedudIzura::LiveDecoder::block_size_for (44100), 1024u);
    EXPECT_EQ (VedudIzura::LiveDecoder::block_size_for (48000), 1024u);
    EXPECT_EQ (VedudIzura::LiveDecoder::block_size_for (96000), 2048u);
    EXPECT_EQ (VedudIzura::LiveDecoder::block_size_for (22050), 512u);
}

// One looped partial: after the first block's rise the level stays put and the peak sits at the
// note's frequency with the partial's amplitude.
TEST (LiveDecoderSound, OnePartialIsSteadyAtItsFrequencyAndLevel)
{
    // Each frequency with a window of whole periods at 48 kHz.
    const struct
    {
        float freq;
        int window;
    } cases[] = { { 440.0f, 1200 }, { 1000.0f, 240 }, { 10000.0f, 120 } };
    for (const auto& [freq, period] : cases)
    {
        DecoderRig rig ({ one_partial (freq, 0.5) });
        rig.note (freq);
        const auto out = rig.render (48000);

        EXPECT_NEAR (peak_frequency (out, 4096, 4096 + 16384, freq - 20, freq + 20, 48000), freq, 1.0) << freq;
        EXPECT_NEAR (amplitude_at (out, 4096, 4096 + 16384, freq, 48000), 0.5, 0.005) << freq;

        // Envelope over whole periods (hops of 512 at 48 kHz): ripple below 0.1 dB.
        double lo = 1e9, hi = 0;
        for (int start = 512; start + period < 40000; start += 32)
        {
            const double level = rms (out, start, start + period);
            lo = std::min (lo, level);
            hi = std::max (hi, level);
        }
        EXPECT_LT (db (hi / lo), 0.1) << freq;
    }
}

// The first block rises with the window, so the very first samples are near silent.
TEST (LiveDecoderSound, FirstBlockRisesFromSilence)
{
    DecoderRig rig ({ one_partial (440.0f, 0.5) });
    rig.note (440.0f);
    const auto out = rig.render (2048);
    EXPECT_LT (peak (out, 0, 32), 0.01);
    EXPECT_GT (peak (out, 1024, 2048), 0.45);
}

// The steady path copies blocks made at the wanted pitch; a frequency that moves within a chunk
// is read through the interpolator, and the sound follows it.
TEST (LiveDecoderSound, CopyPathAtAConstantFrequencyInterpolationWhenItVaries)
{
    {
        DecoderRig rig ({ one_partial (440.0f, 0.5) });
        rig.note (440.0f);
        const auto out = rig.render_at (48000, 441.0f);
        EXPECT_EQ (rig.decoder.stats().interpolated_samples, 0u);
        EXPECT_EQ (rig.decoder.stats().copied_samples, 48000u);
        EXPECT_NEAR (peak_frequency (out, 8192, 8192 + 32768, 420, 460, 48000), 441.0, 0.5);
    }
    {
        DecoderRig rig ({ one_partial (440.0f, 0.5) });
        rig.note (440.0f);
        std::vector<float> freqs (48000);
        for (std::size_t i = 0; i < freqs.size(); ++i)
            freqs[i] = 523.0f + 0.3f * (float) std::sin (2 * pi * (double) i / 37.0);
        const auto out = rig.render (freqs.size(), freqs.data());
        EXPECT_GT (rig.decoder.stats().interpolated_samples, 40000u);
        EXPECT_NEAR (peak_frequency (out, 8192, 8192 + 32768, 500, 550, 48000), 523.0, 1.0);
        EXPECT_NEAR (amplitude_at (out, 8192, 8192 + 32768, 523.0, 48000), 0.5, 0.02);
    }
}

// A pitch move of more than 0.05 % re-makes the previous block at the new pitch; a smaller one
// only moves the read position.
TEST (LiveDecoderSound, PitchStepsAboveTheThresholdReRender)
{
    const struct
    {
        float ratio;
        bool rerenders;
    } cases[] = { { 1.001f, true }, { 1.0004f, false }, { 0.999f, true }, { 0.9996f, false } };
    for (const auto& c : cases)
    {
        DecoderRig rig ({ one_partial (440.0f, 0.5) });
        rig.note (440.0f);
        rig.render_at (4096, 440.0f);
        const auto before = rig.decoder.stats().rerenders;
        EXPECT_EQ (before, 0u);
        const auto out = rig.render_at (16384, 440.0f * c.ratio);
        EXPECT_EQ (rig.decoder.stats().rerenders > before, c.rerenders) << c.ratio;
        EXPECT_NEAR (peak_frequency (out, 4096, 16384, 420, 460, 48000), 440.0 * c.ratio, 1.0) << c.ratio;
        // No drop-out across the step.
        EXPECT_GT (rms (out, 0, 1024), 0.3) << c.ratio;
    }
}

// Partials near Nyquist fade by up to 60 dB; one above half the rate goes with every higher one.
TEST (LiveDecoderSound, NyquistFadeAndCut)
{
    {
        DecoderRig rig ({ one_partial (440.0f, 0.5) });
        rig.note (440.0f);
        const float f = 0.45f * 48000.0f;
        const auto out = rig.render_at (24000, f);
        EXPECT_NEAR (db (amplitude_at (out, 4096, 20480, f, 48000) / 0.5), -27.4, 0.3);
    }
    {
        Wave w = one_partial (1000.0f, 0.5);
        w.partials = { { 1.0, 0.5 }, { 2.0, 0.5 }, { 3.0, 0.5 } };
        DecoderRig rig ({ w });
        rig.note (1000.0f);
        const float f = 0.3f * 48000.0f;   // harmonics at 0.3, 0.6 and 0.9 of the rate
        const auto out = rig.render_at (24000, f);
        EXPECT_NEAR (amplitude_at (out, 4096, 20480, f, 48000), 0.5, 0.01);
        const double total = rms (out, 4096, 20480);
        EXPECT_NEAR (total, 0.5 / std::sqrt (2.0), 0.01) << "only the lowest partial sounds";
        for (const double folded : { 0.4 * 48000, 0.1 * 48000 })
            EXPECT_LT (amplitude_at (out, 4096, 20480, folded, 48000), 1e-4) << folded;
    }
}

// A one-shot model ends in silence; a model's leading samples are passed over.
TEST (LiveDecoderSound, OneShotEndsInSilence)
{
    Wave w = one_partial (440.0f, 0.5, false);
    w.frames = 20;   // 200 ms
    DecoderRig rig ({ w });
    rig.note (440.0f);
    const auto out = rig.render (24000);
    EXPECT_GT (rms (out, 2048, 4096), 0.3);
    EXPECT_EQ (peak (out, 12000, 24000), 0.0);
}

TEST (LiveDecoderSound, NoAudioGivesZerosAndNoRateWritesNothing)
{
    DecoderRig rig ({ one_partial (440.0f, 0.5) });
    SwitchableSource switchable (rig.source);
    rig.decoder.set_source (&switchable);
    rig.note (440.0f);
    auto out = rig.render (4096);
    EXPECT_GT (rms (out, 2048, 4096), 0.3);

    switchable.present = false;
    std::vector<float> block (1000, 1.0f);
    rig.decoder.process (rig.area, block.size(), nullptr, block.data());
    EXPECT_EQ (peak (block, 0, 1000), 0.0);

    // No source at all: zeros too.
    rig.decoder.set_source (nullptr);
    std::fill (block.begin(), block.end(), 1.0f);
    rig.decoder.process (rig.area, block.size(), nullptr, block.data());
    EXPECT_EQ (peak (block, 0, 1000), 0.0);

    // A decoder whose rate was never set leaves the output alone.
    VedudIzura::LiveDecoder fresh (48000.0f);
    fresh.set_source (&rig.source);
    fresh.retrigger (0, 440.0f, 100, 0);
    std::fill (block.begin(), block.end(), 1.0f);
    fresh.process (rig.area, block.size(), nullptr, block.data());
    EXPECT_EQ (block.front(), 1.0f);
    EXPECT_EQ (block.back(), 1.0f);
}

// The noise stage stays switched off: its buffer is zero through a whole render of a model whose
// frames carry noise.
TEST (LiveDecoderSound, NoiseBufferStaysZero)
{
    Wave w = one_partial (440.0f, 0.5);
    w.noise_level = 0.5;
    DecoderRig rig ({ w });
    rig.note (440.0f);
    for (int block = 0; block < 100; ++block)
    {
        rig.render (480);
        const float* noise = rig.decoder.noise_buffer();
        ASSERT_NE (noise, nullptr);
        for (std::size_t i = 0; i < rig.decoder.get_block_size(); ++i)
            ASSERT_EQ (noise[i], 0.0f) << "block " << block << " sample " << i;
    }
}

TEST (LiveDecoderSound, LeadingZeroValuesArePassedOver)
{
    Wave plain = one_partial (440.0f, 0.5);
    Wave padded = plain;
    padded.zero_values_at_start = 480;
    DecoderRig a ({ plain }), b ({ padded });
    a.note (440.0f);
    b.note (440.0f);
    const auto x = a.render (4800);
    const auto y = b.render (4320);
    // The padded model's output starts 480 samples into the plain one's.
    for (int i = 0; i < 4320; i += 97)
        EXPECT_NEAR (y[(size_t) i], x[(size_t) i + 480], 1e-6) << i;
}

// Rendering in pieces gives the same samples as one long call.
TEST (LiveDecoderSound, ChunkingDoesNotChangeTheOutput)
{
    DecoderRig a ({ lumivane::fixtures::harmonic_series (8, 0.7) }), b ({ lumivane::fixtures::harmonic_series (8, 0.7) });
    a.note (220.0f);
    b.note (220.0f);
    const auto whole = a.render (9000);
    std::vector<float> pieces;
    for (std::size_t n : { 1u, 63u, 64u, 65u, 500u, 1000u, 7307u })
    {
        const auto part = b.render (n);
        pieces.insert (pieces.end(), part.begin(), part.end());
    }
    ASSERT_EQ (pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ (pieces[i], whole[i]) << i;
}

// A frequency that steps every 64 samples, by little enough that the steady path copies and drains
// between frame steps (as under a slow pitch LFO): calls that cut the steps into pieces give the
// same samples as one call per step. A copy that a call boundary interrupts goes on copying.
TEST (LiveDecoderSound, CallsWithinFrequencyStepsDoNotChangeTheOutput)
{
    constexpr std::size_t step = 64, total = 480000;
    // Depths and periods (in steps) of the frequency's swing.
    const std::pair<double, double> swings[] = { { 0.0008, 60 }, { 0.001, 20 }, { 0.001, 60 }, { 0.002, 97 } };
    for (const auto& [depth, period] : swings)
    {
        std::vector<float> freqs (total);
        for (std::size_t i = 0; i < total; ++i)
            freqs[i] = 261.6f * (float) (1.0 + depth * std::sin (2 * pi * (double) (i / step) / period));

        const auto render = [&] (std::size_t piece) {
            DecoderRig rig ({ lumivane::fixtures::harmonic_series (8, 0.7) });
            rig.note (261.6f);
            std::vector<float> out (total);
            for (std::size_t at = 0; at < total; at += piece)
                rig.decoder.process (rig.area, std::min (piece, total - at), freqs.data() + at, out.data() + at);
            return out;
        };

        const auto whole = render (step);
        for (const std::size_t piece : { 1u, 16u })
        {
            const auto pieces = render (piece);
            const auto first = std::mismatch (pieces.begin(), pieces.end(), whole.begin()).first - pieces.begin();
            EXPECT_EQ (first, (std::ptrdiff_t) total) << "swing " << depth << " over " << period << " steps, pieces of " << piece;
        }
    }
}
