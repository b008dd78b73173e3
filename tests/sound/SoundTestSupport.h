/*
 * Shared helpers for the sound tests: measurements on rendered samples, and a rig that plays an
 * in-memory sample set. DecoderRig chains set, source and decoder by pointer; a test calls note
 * first and then render, and later renders carry on with the same decoder. The analysis functions
 * take a window from sample from up to, but not including, to.
 */
#pragma once

#include "support/SampleSetFixtures.h"
#include "support/ToneAnalysis.h"

#include "spectral/LiveDecoder.h"
#include "spectral/MorphKit.h"
#include "spectral/SimpleWavSetSource.h"
#include "spectral/WavSet.h"

#include <cmath>
#include <memory>
#include <vector>

namespace sound_test
{
constexpr double pi = 3.14159265358979323846;

using lumivane::test::amplitude_at;
using lumivane::test::db;
using lumivane::test::rms;

// The frequency of the strongest component in [lo, hi], to about 0.05 Hz.
inline double peak_frequency (const std::vector<float>& x, int from, int to, double lo, double hi, double rate)
{
    // Starting below any amplitude lets the first frequency tried win even in silence, so a silent
    // window gives lo.
    double best = lo, best_amp = -1;
    for (double f = lo; f <= hi; f += 1.0)
        if (const double a = amplitude_at (x, from, to, f, rate); a > best_amp)
        {
            best_amp = a;
            best = f;
        }
    // The fine search needs a fixed middle, as best moves while it runs.
    const double centre = best;
    for (double f = centre - 1.0; f <= centre + 1.0; f += 0.05)
        if (const double a = amplitude_at (x, from, to, f, rate); a > best_amp)
        {
            best_amp = a;
            best = f;
        }
    return best;
}

// The largest absolute value in the window, 0 when it is empty; to must not exceed the size of x.
inline double peak (const std::vector<float>& x, int from, int to)
{
    double m = 0;
    for (int i = from; i < to; ++i)
        m = std::max (m, (double) std::abs (x[(size_t) i]));
    return m;
}

// A sample set in memory, made of fixture waves.
inline std::unique_ptr<VedudIzura::WavSet> make_set (const std::vector<lumivane::fixtures::Wave>& waves)
{
    auto set = std::make_unique<VedudIzura::WavSet>();
    lumivane::fixtures::add_waves (*set, waves);
    return set;
}

// A decoder playing one in-memory set through a sample-set source, at rate.
struct DecoderRig
{
    explicit DecoderRig (std::vector<lumivane::fixtures::Wave> waves, float rate = 48000.0f)
        : set (make_set (waves)), decoder (rate), mix_freq (rate)
    {
        source.set_wav_set (set.get());
        decoder.set_source (&source);
        decoder.set_mix_freq (rate);
    }

    void note (float freq, int velocity = 100) { decoder.retrigger (0, freq, velocity, 0); }

    // n samples at the note's frequency (freqs null) or following freqs.
    std::vector<float> render (std::size_t n, const float* freqs = nullptr)
    {
        // When freqs is given it must hold n values, one for each sample.
        std::vector<float> out (n, 0.0f);
        decoder.process (area, n, freqs, out.data());
        return out;
    }

    std::vector<float> render_at (std::size_t n, float freq)
    {
        std::vector<float> freqs (n, freq);
        return render (n, freqs.data());
    }

    // Members are destroyed in reverse order, so the decoder goes before the source it was pointed
    // at, and the source before its set. Keep this order when adding members.
    std::unique_ptr<VedudIzura::WavSet> set;
    VedudIzura::SimpleWavSetSource source;
    VedudIzura::RenderArea area;
    VedudIzura::LiveDecoder decoder;
    float mix_freq;
};
} // namespace sound_test
