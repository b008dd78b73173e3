#pragma once

#include "sources/encoder/EncoderSettings.h"
#include "sources/encoder/SampleData.h"

#include "spectral/Audio.h"

#include <cstdint>
#include <vector>

namespace VedudIzura
{

class EncoderPool;

// One analysis frame.
struct EncoderBlock
{
    // FFT size + 2 values, bins 0 to FFT size / 2 as (real, imaginary); after the noise stage
    // the 32 noise band levels.
    std::vector<float> spectrum;
    std::vector<float> freqs;     // Hz
    std::vector<float> mags;      // linear, 1.0 = full-scale sine
    std::vector<float> phases;    // radians at the frame's first sample
    std::vector<float> frame_samples;   // the frame's first frame_size input values, not windowed
};

// One spectral peak; prev and next link it to peaks of the neighbouring frames.
struct SpectralPeak
{
    std::uint64_t frame = 0;
    std::uint64_t spectrum_pos = 0;   // twice the bin index
    double freq = 0;
    double mag = 0;
    double db = 0;                    // the peak's bin relative to the loudest bin of the sample
    double phase = 0;
    SpectralPeak* prev = nullptr;
    SpectralPeak* next = nullptr;
};

// wrap (phase) = phase - 2 pi floor (phase / 2 pi), in [0, 2 pi).
double wrap_phase (double phase);

// The level of each of band_count mel bands of a spectrum of (real, imaginary) pairs.
std::vector<double> noise_band_levels (double rate, const std::vector<double>& spectrum, int band_count, double norm);

// Analyses one channel of a sample into frames of sinusoidal partials and a noise envelope.
// Every stage that transforms keeps its own plan cache and arrays for the stage (one set per
// thread of the pool). Allocation failures throw std::bad_alloc.
class Encoder
{
public:
    explicit Encoder (const EncoderSettings& settings);

    // The stages in order, asking the cancel check after each; false when it answered true.
    bool encode (const SampleData& input, int channel, int refinement_level, bool track_partials);

    void analyse_frames (const SampleData& input, int channel);
    void find_peaks();
    void connect_peaks();
    void collect_tracks();
    void refine_partials (int level);
    void refit_frame (EncoderBlock& frame);
    void subtract_partials();
    void measure_noise();
    void order_partials();

    void set_loop (int type, int start, int end);
    // A new model of the frames; the caller owns it.
    Audio* create_audio() const;

    EncoderSettings settings;
    int loop_start = -1;
    int loop_end = -1;
    int loop_type = 0;
    std::vector<std::vector<SpectralPeak>> peaks;
    std::uint64_t zero_values_at_start = 0;
    std::uint64_t sample_count = 0;
    std::vector<EncoderBlock> frames;
    std::vector<float> original_samples;
    // The threads the stages spread their frames over; none: every frame on the calling thread.
    // The frames come out the same either way. Not owned.
    EncoderPool* pool = nullptr;

private:
    struct RefitScratch;
    void refit_frame (EncoderBlock& frame, RefitScratch& scratch);
    // A stage's checkpoint after item: asks the cancel check when item + offset is a multiple of
    // every; false once the check has answered true.
    bool keep_going (size_t item, size_t every, size_t offset = 0);

    // Asks the cancel check; once it has answered true every later call answers true.
    bool cancelled();
    bool cancel_seen = false;

    std::uint64_t fft_size() const { return settings.block_size * std::uint64_t (settings.zeropad); }
};

} // namespace VedudIzura
