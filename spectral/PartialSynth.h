#pragma once

#include <cstddef>
#include <vector>

#include "spectral/FFT.h"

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
    const PartialSynthTable* table = nullptr;
    std::size_t block_size;
    double mix_freq;
    double bins_per_hz = 0;
    double mag_norm = 0;
    float* spectrum = nullptr;
    float* block = nullptr;
    const float* window = nullptr;   // output window or null
    const float* sine = nullptr;
    bool valid = false;
    FFT inverse_fft;
};

} // namespace VedudIzura
