#include "sources/encoder/Encoder.h"
#include "sources/encoder/ModelCorrection.h"

#include "spectral/MelBands.h"
#include "spectral/Utils.h"
#include "support/EncoderSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace VedudIzura;

namespace
{
constexpr double pi = 3.14159265358979323846;

EncoderSettings settingsFor (float rate, double fundamental)
{
    const std::vector<float> none;
    EncoderSettings settings;
    settings.setup (SampleData (none, 1, rate, 16), fundamental);
    return settings;
}

// A frame as the noise stage leaves it: partials and 32 band levels.
EncoderBlock frameOf (std::vector<float> freqs, std::vector<float> mags, float noise = 0.001f)
{
    EncoderBlock frame;
    frame.freqs = std::move (freqs);
    frame.mags = std::move (mags);
    frame.phases.assign (frame.freqs.size(), 1.0f);
    frame.spectrum.assign (32, noise);
    return frame;
}

double db (double x) { return 20 * std::log10 (x); }

// A model of `frames` frames, each one partial at `ratio` with level `level`, and 32 silent bands.
Audio oneRatioModel (int frames, double ratio, double level)
{
    Audio model;
    model.fundamental_freq = 440;
    model.contents.resize ((size_t) frames);
    for (auto& frame : model.contents)
    {
        frame.freqs = { (std::uint16_t) freq_to_ifreq (ratio) };
        frame.mags = { factor_to_idb (level) };
        frame.noise.assign (32, 0);
    }
    return model;
}
} // namespace

// Frequencies are codes relative to the fundamental, levels 1/64 dB codes; a ratio outside the
// code range is left out.
TEST (ModelAssembly, Codes)
{
    Encoder encoder (settingsFor (44100.0f, 440.0));
    const double f0 = 440.0;
    encoder.frames.push_back (frameOf ({ (float) f0, (float) (2 * f0), (float) (0.9 * f0 * std::exp (-3.0)), 300.0f },
                                       { 1.0f, 0.5f, 0.5f, 0.25f }));
    const std::unique_ptr<Audio> model (encoder.create_audio());
    ASSERT_EQ (model->contents.size(), 1u);
    const auto& frame = model->contents[0];
    ASSERT_EQ (frame.freqs.size(), 3u);
    EXPECT_EQ (frame.freqs[0], 18000);
    EXPECT_EQ (frame.freqs[1], 22159);
    EXPECT_EQ (frame.mags[0], 32768);
    EXPECT_EQ (frame.mags[1], 32383);
    EXPECT_EQ (frame.freqs[2], freq_to_ifreq (300.0 / f0));
    EXPECT_EQ (frame.phases.size(), 3u);
    EXPECT_EQ (frame.noise.size(), 32u);
    EXPECT_EQ (frame.noise[0], factor_to_idb (0.001));
    EXPECT_EQ (model->fundamental_freq, 440.0f);
    EXPECT_EQ (model->zeropad, 4);
    EXPECT_FLOAT_EQ (model->frame_step_ms, 10.0f);
}

// The loop reaches the model only when both markers are set and the type is not 0.
TEST (ModelAssembly, Loop)
{
    Encoder encoder (settingsFor (44100.0f, 440.0));
    encoder.frames.push_back (frameOf ({}, {}));
    struct Case
    {
        int type, start, end, expectType, expectStart, expectEnd;
    };
    for (const auto& c : { Case { 1, 1000, 5000, 1, 1000, 5000 }, Case { 2, 10, 20, 2, 10, 20 },
                           Case { 1, -1, 5000, 0, 0, 0 }, Case { 1, 1000, -1, 0, 0, 0 }, Case { 0, 1000, 5000, 0, 0, 0 } })
    {
        encoder.set_loop (c.type, c.start, c.end);
        const std::unique_ptr<Audio> model (encoder.create_audio());
        EXPECT_EQ (model->loop_type, c.expectType) << c.type << " " << c.start << " " << c.end;
        EXPECT_EQ (model->loop_start, c.expectStart);
        EXPECT_EQ (model->loop_end, c.expectEnd);
    }
}

// A 1000 Hz sine of amplitude 0.5 becomes one partial of that frequency and level in every frame
// that lies inside the sine, and the partials come out in ascending frequency, positive, finite.
TEST (Encoder, SineBecomesOnePartial)
{
    const float rate = 44100.0f;
    const auto x = lumivane::signals::sine (1000, 0.5, 1.0, rate, 0.3);
    const SampleData input (x, 1, rate, 16);
    Encoder encoder (settingsFor (rate, 440.0));
    ASSERT_TRUE (encoder.encode (input, 0, 1, true));

    const auto& s = encoder.settings;
    size_t inner = 0;
    for (size_t i = 0; i < encoder.frames.size(); ++i)
    {
        const auto& frame = encoder.frames[i];
        ASSERT_EQ (frame.spectrum.size(), 32u);
        const auto first = (std::int64_t) (i * s.frame_step) - (std::int64_t) encoder.zero_values_at_start;
        if (first < 0 || first + (std::int64_t) s.frame_size > (std::int64_t) x.size())
            continue;
        ++inner;
        SCOPED_TRACE (i);
        ASSERT_EQ (frame.freqs.size(), 1u);
        EXPECT_NEAR (frame.freqs[0], 1000.0, 1.0);
        EXPECT_NEAR (db (frame.mags[0] / 0.5), 0.0, 0.2);
    }
    EXPECT_GT (inner, 90u);
    EXPECT_EQ (encoder.original_samples.size(), x.size());
    EXPECT_EQ (encoder.zero_values_at_start, s.frame_size - s.frame_step / 2);
}

// The refit finds a partial's amplitude and phase from the frame's waveform, whatever the tracked
// estimate said; what it cannot fit (no amplitude) is dropped, the rest comes loudest first.
TEST (Encoder, RefitFromTheWaveform)
{
    const float rate = 48000.0f;
    auto settings = settingsFor (rate, 440.0);
    const auto n = (size_t) settings.frame_size;
    Encoder encoder (settings);

    EncoderBlock frame;
    const double phase1 = 1.1, phase2 = 4.0;
    for (size_t j = 0; j < n; ++j)
        frame.frame_samples.push_back ((float) (0.3 * std::sin (phase1 + 2 * pi * 700 * (double) j / rate)
                                                + 0.1 * std::sin (phase2 + 2 * pi * 2300 * (double) j / rate)));
    frame.freqs = { 2300.0f, 700.0f, 5000.0f };
    frame.mags = { 0.05f, 0.2f, 0.0f };   // wrong levels, and a partial without one
    frame.phases = { 0.0f, 0.0f, 0.0f };
    encoder.refit_frame (frame);

    ASSERT_EQ (frame.freqs.size(), 2u);
    EXPECT_EQ (frame.freqs[0], 700.0f);
    EXPECT_NEAR (frame.mags[0], 0.3, 0.003);
    EXPECT_NEAR (frame.phases[0], phase1, 0.02);
    EXPECT_EQ (frame.freqs[1], 2300.0f);
    EXPECT_NEAR (frame.mags[1], 0.1, 0.003);
    EXPECT_NEAR (frame.phases[1], phase2, 0.05);
}

// Final ordering: ascending frequency; zero, subnormal and non-finite partials go.
TEST (Encoder, OrderPartialsDropsWhatCannotBeStored)
{
    Encoder encoder (settingsFor (44100.0f, 440.0));
    EncoderBlock frame;
    frame.freqs = { 900, 300, 600, 100, 200, NAN, 400 };
    frame.mags = { 0.1f, 0.2f, 0.0f, 1e-40f, INFINITY, 0.3f, NAN };
    frame.phases = { 1, 2, 3, 4, 5, 6, 7 };
    encoder.frames.push_back (frame);
    encoder.order_partials();
    const auto& out = encoder.frames[0];
    EXPECT_EQ (out.freqs, (std::vector<float> { 300, 900 }));
    EXPECT_EQ (out.mags, (std::vector<float> { 0.2f, 0.1f }));
    EXPECT_EQ (out.phases, (std::vector<float> { 2, 1 }));
}

// The noise bands of white noise are flat, and a sine's energy lands in its own band.
TEST (Encoder, NoiseBandLevels)
{
    const double rate = 44100;
    const size_t values = 8194;
    std::vector<double> flat (values, 1.0);
    const auto levels = noise_band_levels (rate, flat, 32, 2.0);
    ASSERT_EQ (levels.size(), 32u);
    for (size_t j = 1; j < 32; ++j)
        EXPECT_NEAR (levels[j], 1.0, 1e-12) << j;   // sqrt (2 / 2) in every band that has points

    std::vector<double> one (values, 0.0);
    const size_t index = 2 * 372;
    one[index] = 3;
    const double freq = (double) index * (rate / 2) / (double) values;   // about 2 kHz
    const auto single = noise_band_levels (rate, one, 32, 1.0);
    size_t loud = 0;
    for (size_t j = 0; j < 32; ++j)
        if (single[j] > 0)
        {
            ++loud;
            EXPECT_GE (freq, mel_to_freq (30 + 125.0 * (double) j));
            EXPECT_LT (freq, mel_to_freq (30 + 125.0 * (double) (j + 1)));
        }
    EXPECT_EQ (loud, 1u);
}

// The noise envelope of white noise (no partials tracked) is the noise's level per hertz,
// sigma / sqrt (rate / 2), in every band: what the engine's noise synthesiser turns back into
// noise of that sigma.
TEST (Encoder, NoiseEnvelopeOfWhiteNoise)
{
    const float rate = 48000.0f;
    const double sigma = 0.01;
    const auto x = lumivane::signals::noise (sigma, (size_t) rate * 4, 5);
    Encoder encoder (settingsFor (rate, 440.0));
    ASSERT_TRUE (encoder.encode (SampleData (x, 1, rate, 16), 0, 1, false));
    std::vector<double> power (32, 0.0);
    size_t frames = 0;
    for (size_t i = 10; i + 10 < encoder.frames.size(); ++i, ++frames)
        for (size_t j = 0; j < 32; ++j)
            power[j] += (double) encoder.frames[i].spectrum[j] * encoder.frames[i].spectrum[j];
    const double expected = sigma / std::sqrt (rate / 2);
    for (size_t j = 2; j < 32; ++j)   // the lowest bands hold too few bins for a steady mean
        EXPECT_NEAR (db (std::sqrt (power[j] / (double) frames) / expected), 0.0, 0.5) << "band " << j << " " << db (std::sqrt (power[j] / (double) frames) / expected);
}

// Loudness: the gain shifts every level code by its 1/64 dB value and adds up in the model's
// normalisation level; a measured energy becomes 0.05.
TEST (ModelCorrection, Normalisation)
{
    auto model = oneRatioModel (10, 1.0, 0.5);
    const auto before = model.contents[0].mags[0];
    Audio::normalize_energy (0.2, model);   // a gain of 0.5
    EXPECT_EQ ((int) model.contents[0].mags[0], (int) before - 385);
    EXPECT_EQ (model.contents[0].noise[0], 0);   // clamped at 0
    EXPECT_NEAR (model.original_samples_norm_db, -6.02, 0.01);

    auto loud = oneRatioModel (10, 1.0, std::sqrt (0.4));   // energy 0.5 x 0.4 = 0.2
    EXPECT_NEAR (Audio::average_energy (loud), 0.2, 0.002);
    normalize_volume (loud);
    EXPECT_NEAR (db (Audio::average_energy (loud) / 0.05), 0.0, 1 / 32.0);   // the codes' resolution
    EXPECT_NEAR (loud.original_samples_norm_db, -6.02, 0.02);
    normalize_volume (loud);   // a second time changes almost nothing
    EXPECT_NEAR (loud.original_samples_norm_db, -6.02, 0.04);

    // Silence: no partials, and bands at the lowest codes (nothing, to the codes).
    for (const std::uint16_t floor : { (std::uint16_t) 0, factor_to_idb (0.0) })
    {
        auto silent = oneRatioModel (10, 1.0, 0.0);
        for (auto& frame : silent.contents)
        {
            frame.mags.clear();
            frame.freqs.clear();
            frame.noise.assign (32, floor);
        }
        normalize_volume (silent);
        EXPECT_EQ (silent.original_samples_norm_db, 0.0f);
        EXPECT_EQ (silent.contents[3].noise[5], floor);
    }

    auto high = oneRatioModel (2, 1.0, 1.0);
    high.contents[0].mags[0] = 65500;
    Audio::apply_gain (4.0, high);
    EXPECT_EQ (high.contents[0].mags[0], 65535);
}

// With a loop only the loop's frames are measured; an empty range measures nothing.
TEST (ModelCorrection, EnergyOfTheLoop)
{
    auto model = oneRatioModel (10, 1.0, 0.1);
    for (int i = 4; i <= 6; ++i)
        model.contents[(size_t) i].mags[0] = factor_to_idb (1.0);
    const double quiet = 0.5 * 0.01, loud = 0.5;
    model.loop_start = 4;
    model.loop_end = 6;
    EXPECT_NEAR (Audio::average_energy (model), (7 * quiet + 3 * loud) / 10, 1e-3);   // loop type 0: all frames
    model.loop_type = Audio::FrameForward;
    EXPECT_NEAR (Audio::average_energy (model), loud, 1e-3);
    model.loop_type = Audio::FramePingPong;
    model.loop_end = 20;   // past the end: up to the last frame
    EXPECT_NEAR (Audio::average_energy (model), (3 * quiet + 3 * loud) / 6, 1e-3);
    model.loop_start = 8;
    model.loop_end = 5;
    EXPECT_EQ (Audio::average_energy (model), 0.0);

    const auto widths = mel_band_widths (48000);
    ASSERT_EQ (widths.size(), 32u);
    const auto bands = build_mel_bands (32, 4096, 48000);
    for (size_t j = 0; j < 32; ++j)
        EXPECT_FLOAT_EQ (widths[j], (float) (bands.band_bins[j] * 48000.0 / 4096));
}

// Pitch correction moves the strongest partial near the fundamental in the middle of the sample
// onto it; without one there nothing changes.
TEST (ModelCorrection, TuneFundamental)
{
    auto sharp = oneRatioModel (20, 1.01, 0.5);
    for (auto& frame : sharp.contents)   // a weaker partial near the fundamental and the octave
    {
        frame.freqs = { (std::uint16_t) freq_to_ifreq (0.95), frame.freqs[0], (std::uint16_t) freq_to_ifreq (2.02) };
        frame.mags = { factor_to_idb (0.1), frame.mags[0], factor_to_idb (0.8) };
    }
    double factor = 0;
    ASSERT_TRUE (Audio::estimate_pitch_correction (sharp, factor));
    EXPECT_NEAR (factor, 1 / 1.01, 2e-4);
    tune_fundamental (sharp);
    for (const auto& frame : sharp.contents)
    {
        EXPECT_NEAR (ifreq_decode (frame.freqs[1]), 1.0, 2e-4);
        EXPECT_NEAR (ifreq_decode (frame.freqs[2]), 2.0, 4e-4);
    }

    auto exact = oneRatioModel (20, 1.0, 0.5);
    ASSERT_TRUE (Audio::estimate_pitch_correction (exact, factor));
    EXPECT_NEAR (factor, 1.0, 1e-4);

    auto far = oneRatioModel (20, 1.3, 0.5);
    const auto codes = far.contents[5].freqs;
    EXPECT_FALSE (Audio::estimate_pitch_correction (far, factor));
    EXPECT_EQ (factor, 1.0);
    tune_fundamental (far);
    EXPECT_EQ (far.contents[5].freqs, codes);

    // Only frames 40 % to 60 % through count.
    auto edges = oneRatioModel (20, 1.3, 0.5);
    edges.contents[2].freqs[0] = (std::uint16_t) freq_to_ifreq (1.05);
    EXPECT_FALSE (Audio::estimate_pitch_correction (edges, factor));
    edges.contents[10].freqs[0] = (std::uint16_t) freq_to_ifreq (1.05);
    EXPECT_TRUE (Audio::estimate_pitch_correction (edges, factor));
    EXPECT_NEAR (factor, 1 / 1.05, 2e-4);
}
