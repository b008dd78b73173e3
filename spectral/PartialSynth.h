#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "spectral/FFT.h"

// The decoder adds every partial of every frame: the compiler is told to inline the add.
#if defined(__GNUC__) || defined(__clang__)
#define VEDUD_INLINE_PARTIAL __attribute__ ((always_inline)) inline
#else
#define VEDUD_INLINE_PARTIAL inline
#endif

namespace VedudIzura
{

// Tables shared by every synthesiser of one block size; built once, then only read, and kept
// for the whole process.
struct PartialSynthTable
{
    static constexpr int rows = 256;    // sub-bin offsets in 1/256 bin
    static constexpr int columns = 9;   // bins kept per partial

    // Row r, column j + 4: the synthesis window's transform at bin offset j - r / 256.
    std::vector<float> window_transform;   // rows * columns
    // The same values each written twice (re, im order of the spectrum): rows * 2 * columns.
    std::vector<float> window_transform_pairs;
    // Turns each partial's synthesis-window shape into a Hann shape (zero-phase position).
    std::vector<float> output_window;      // block size

    const float* row (int r) const { return window_transform.data() + r * columns; }
    const float* row_pairs (int r) const { return window_transform_pairs.data() + r * 2 * columns; }
};

// Synthesises one block of sinusoidal partials by writing each partial into a spectrum as nine
// bins of a precomputed window transform and running one inverse transform per block.
//
// Per block: clear_spectrum, any number of render_partial, one get_samples. Nothing of those
// three allocates or locks.
class PartialSynth
{
public:
    enum class Mode
    {
        Replace,
        Add
    };

    // block_size: even, at least 16 (a power of two in practice). Builds the shared tables for
    // the block size if no synthesiser made them yet, and the inverse-transform plan. When an
    // allocation fails, or the size is unusable, the synthesiser stays silent.
    PartialSynth (std::size_t block_size, double mix_freq, bool output_window);
    ~PartialSynth();

    PartialSynth (const PartialSynth&) = delete;
    PartialSynth& operator= (const PartialSynth&) = delete;

    // All block_size spectrum values 0.
    void clear_spectrum();

    // Adds one partial (Hz, peak amplitude, sine phase in radians at the start of the output
    // block) to the spectrum. Partials below 0 Hz, above half the rate or not finite add nothing.
    void render_partial (double freq, double mag, double phase);

    // Transforms the spectrum and writes or adds the windowed block, centred, to out[0, block_size).
    // The spectrum is left as it was.
    void get_samples (float* out, Mode mode);

    std::size_t get_block_size() const { return block_size; }
    double get_mix_freq() const { return mix_freq; }
    // Hz times this is the frequency in 1/256 of a transform bin.
    double get_bins_per_hz() const { return bins_per_hz; }
    double get_mag_norm() const { return mag_norm; }
    bool is_valid() const { return valid; }

    // Scratch for callers that run their own transform between blocks (the decoder's noise
    // stage): block_size + 2 floats each, transform-aligned.
    float* spectrum_data() { return spectrum; }
    float* block_data() { return block; }

    const PartialSynthTable* get_table() const { return table; }

    // 4096 entries sin (2 pi k / 4096), built on first use from any thread.
    static const float* sine_table();
    static constexpr int sine_table_size = 4096;

    // The shared tables of block size b, built on first use; thread-safe. Null for an unusable
    // size or when building failed.
    static const PartialSynthTable* table_for (std::size_t block_size);

    static constexpr int zero_padding = 256;

private:
    // A partial whose bins reach below DC or past Nyquist.
    void render_folded (int centre, const float* row, float re, float im);

    const PartialSynthTable* table = nullptr;
    std::size_t block_size;
    double mix_freq;
    double half_mix_freq = 0;
    double bins_per_hz = 0;
    double mag_norm = 0;
    float* spectrum = nullptr;
    float* block = nullptr;
    const float* window = nullptr;   // output window or null
    const float* sine = nullptr;
    bool valid = false;
    FFT inverse_fft;
};

VEDUD_INLINE_PARTIAL void PartialSynth::render_partial (double freq, double mag, double phase)
{
    // Also keeps every write inside the spectrum: no bin lies beyond Nyquist plus four.
    if (! valid || ! (freq >= 0) || ! (freq <= half_mix_freq))
        return;

    const int q = int (freq * bins_per_hz + 0.5);   // 1/256 bin
    const int c = q >> 8;                            // centre bin
    const int r = q & 255;                           // sub-bin

    if (! (std::abs (phase) < 1.0e6))
        phase = std::isfinite (phase) ? std::fmod (phase, 2 * 3.14159265358979323846) : 0.0;
    const int p = int (phase * 651.8986469044033 + 8192 + 0.5);   // 1/4096 turn

    // The 8q term turns the phase at the block centre into the phase at the block start.
    const float m = float (mag * mag_norm);
    const unsigned s = unsigned (p) + 8u * unsigned (q);
    const float re = m * sine[s & 4095u];
    const float im = m * sine[(s + 3072u) & 4095u];

    const float* v = table->row (r);
    if (! (c >= 5 && 2 * c + 8 < int (block_size)))
    {
        render_folded (c, v, re, im);
        return;
    }

    float* out = spectrum + 2 * (c - 4);
#if defined(__SSE2__) || defined(_M_X64)
    // Four bins per step on (re, im) pairs: the same products and sums as the scalar loop.
    const float* vv = table->row_pairs (r);
    const __m128 ri = _mm_setr_ps (re, im, re, im);
    _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm_mul_ps (_mm_loadu_ps (vv), ri)));
    _mm_storeu_ps (out + 4, _mm_add_ps (_mm_loadu_ps (out + 4), _mm_mul_ps (_mm_loadu_ps (vv + 4), ri)));
    _mm_storeu_ps (out + 8, _mm_add_ps (_mm_loadu_ps (out + 8), _mm_mul_ps (_mm_loadu_ps (vv + 8), ri)));
    _mm_storeu_ps (out + 12, _mm_add_ps (_mm_loadu_ps (out + 12), _mm_mul_ps (_mm_loadu_ps (vv + 12), ri)));
    out[16] += v[8] * re;
    out[17] += v[8] * im;
#else
    for (int k = 0; k < PartialSynthTable::columns; k++)
    {
        out[2 * k] += v[k] * re;
        out[2 * k + 1] += v[k] * im;
    }
#endif
}

} // namespace VedudIzura
