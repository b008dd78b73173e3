#pragma once

// Measurements on rendered partial streams, shared by the synthesis tests.

#include "spectral/FFT.h"
#include "spectral/PartialSynth.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace synthesis_test
{

constexpr double pi = 3.14159265358979323846;

inline double wrap_phase (double v)
{
    return (v / (2 * pi) - std::trunc (v / (2 * pi))) * 2 * pi;
}

// The frequency a partial is actually synthesised at: rounded to 1/256 bin.
inline double synthesised_freq (const VedudIzura::PartialSynth& synth, double freq)
{
    const int q = int (freq * synth.get_bins_per_hz() + 0.5);
    return q / 256.0 * synth.get_mix_freq() / double (synth.get_block_size());
}

// One partial overlap-added block after block at half a block, its phase carried on from hop
// to hop the way a decoder continues a partial. blocks * b/2 + b/2 samples; the steady part
// is [b/2, blocks * b/2).
inline std::vector<float> render_stream (VedudIzura::PartialSynth& synth, double freq, double amp, int blocks, double phase = 0.3)
{
    const std::size_t b = synth.get_block_size();
    const std::size_t h = b / 2;
    std::vector<float> out (h * std::size_t (blocks + 1), 0.0f);
    const int q = int (freq * synth.get_bins_per_hz() + 0.5);
    const double hop_phase = pi * q / 256.0;
    for (int k = 0; k < blocks; k++)
    {
        synth.clear_spectrum();
        synth.render_partial (freq, amp, phase);
        synth.get_samples (out.data() + std::size_t (k) * h, VedudIzura::PartialSynth::Mode::Add);
        phase = wrap_phase (phase + hop_phase);
    }
    return out;
}

// Least-squares amplitude of a sinusoid of known frequency over x[begin, end).
inline double fit_amplitude (const std::vector<float>& x, std::size_t begin, std::size_t end, double freq, double rate)
{
    const double w = 2 * pi * freq / rate;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t n = begin; n < end; n++)
    {
        const double s = std::sin (w * double (n));
        const double c = std::cos (w * double (n));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += x[n] * s;
        yc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

// Frequency of the largest spectral peak of x[begin, end) between lo and hi Hz, on a grid of
// step Hz (Blackman-Harris weighted DTFT).
inline double peak_freq (const std::vector<float>& x, std::size_t begin, std::size_t end, double rate, double lo, double hi, double step)
{
    const std::size_t n = end - begin;
    std::vector<double> w (n);
    for (std::size_t i = 0; i < n; i++)
    {
        const double t = 2 * pi * double (i) / double (n);
        w[i] = (0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t)) * x[begin + i];
    }
    double best = lo, best_power = -1;
    for (double f = lo; f <= hi; f += step)
    {
        const double dw = 2 * pi * f / rate;
        // Rotating phasor instead of a sin/cos per sample; renormalised now and then.
        double cr = 1, ci = 0, re = 0, im = 0;
        const double sr = std::cos (dw), si = -std::sin (dw);
        for (std::size_t i = 0; i < n; i++)
        {
            re += w[i] * cr;
            im += w[i] * ci;
            const double nr = cr * sr - ci * si;
            ci = cr * si + ci * sr;
            cr = nr;
            if ((i & 1023) == 1023)
            {
                const double m = std::sqrt (cr * cr + ci * ci);
                cr /= m;
                ci /= m;
            }
        }
        const double power = re * re + im * im;
        if (power > best_power)
        {
            best_power = power;
            best = f;
        }
    }
    return best;
}

// The strongest spectral peak of x[begin, begin + 2^k) anywhere up to half the rate: the
// largest bin of a windowed transform, refined to 0.01 Hz around it.
inline double global_peak_freq (const std::vector<float>& x, std::size_t begin, int log2_size, double rate)
{
    const int n = 1 << log2_size;
    VedudIzura::FFT fft;
    float* in = VedudIzura::fft_new_array (n);
    float* spectrum = VedudIzura::fft_new_array (n);
    for (int i = 0; i < n; i++)
    {
        const double t = 2 * pi * double (i) / double (n);
        in[i] = float ((0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t)) * x[begin + std::size_t (i)]);
    }
    float* scratch = nullptr;
    int scratch_size = 0;
    scratch = VedudIzura::fft_forward_real (fft, n, in, spectrum, scratch, scratch_size);
    int best_bin = 1;
    double best_power = -1;
    for (int k = 1; k < n / 2; k++)
    {
        const double power = double (spectrum[2 * k]) * spectrum[2 * k] + double (spectrum[2 * k + 1]) * spectrum[2 * k + 1];
        if (power > best_power)
        {
            best_power = power;
            best_bin = k;
        }
    }
    VedudIzura::fft_free_array (scratch);
    VedudIzura::fft_free_array (in);
    VedudIzura::fft_free_array (spectrum);
    const double bin_hz = rate / n;
    return peak_freq (x, begin, begin + std::size_t (n), rate, (best_bin - 2) * bin_hz, (best_bin + 2) * bin_hz, 0.01);
}

inline double to_db (double factor)
{
    return 20 * std::log10 (factor);
}

} // namespace synthesis_test
