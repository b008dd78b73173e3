#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace VedudIzura
{

class Audio;
struct FFT;
class NoiseSynth;
class PartialSynth;
class PolyphaseInterpolator;
struct RenderArea;

// A sequence of 16-bit codes whose storage comes from a render area. Storage is never given back
// piece by piece: all of it ends with the area's reset at the end of the decoder's frame step.
struct RenderFrameCodes
{
    explicit RenderFrameCodes (RenderArea* render_area) : area (render_area) {}

    // Fresh storage of exactly count values, copied from values.
    void assign (const std::uint16_t* values, std::size_t count);
    // Room for at least count values; the contents stay.
    void reserve (std::size_t count);
    // Within the reserved room; beyond it the storage doubles (from the area).
    void push_back (std::uint16_t value)
    {
        if (size == capacity)
            grow();
        data[size++] = value;
    }
    void clear() { size = 0; }
    // Shrinks to count values (count <= size).
    void truncate (std::size_t count) { size = count < size ? count : size; }

    std::uint16_t& operator[] (std::size_t i) { return data[i]; }
    std::uint16_t operator[] (std::size_t i) const { return data[i]; }
    bool empty() const { return size == 0; }

    std::uint16_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    RenderArea* area;

private:
    void grow();
};

// One frame during one render: ifreq codes relative to the fundamental (ascending), one idb
// magnitude code per frequency, one idb code per noise band.
struct RenderFrame
{
    // No morph stage hands the decoder more partials than its lists hold.
    static constexpr std::size_t max_partials = 2048;

    explicit RenderFrame (RenderArea& render_area) : freqs (&render_area), mags (&render_area), noise (&render_area), area (&render_area) {}

    RenderFrame (const RenderFrame&) = delete;
    RenderFrame& operator= (const RenderFrame&) = delete;

    std::size_t partial_count() const { return freqs.size; }

    // Every magnitude and noise code moves by db (in 1/64 dB); -12 dB or less silences the frame.
    void apply_gain_db (double db);
    // A copy of src with its amplitudes and noise levels scaled by factor.
    void copy_scaled (const RenderFrame& src, double factor);
    // This frame becomes the morph of left and right at morph (-1: left, +1: right). Partials pair
    // by harmonic number (within half a harmonic); a missing side counts as silence.
    bool morph (bool have_left, const RenderFrame& left, bool have_right, const RenderFrame& right, double morph);
    // The (freq, mag) pairs in ascending order of freq code.
    void sort_by_frequency();
    // Keeps the max_count loudest partials, in their order; the rest are dropped.
    void limit_partials (std::size_t max_count);

    RenderFrameCodes freqs;
    RenderFrameCodes mags;
    RenderFrameCodes noise;
    RenderArea* area;
};

// What a decoder plays from.
class LiveDecoderSource
{
public:
    virtual void set_mix_freq (float mix_freq) = 0;
    virtual void retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag) = 0;
    // The model whose header the decoder follows; null means nothing to play.
    virtual Audio* audio() = 0;
    virtual bool get_frame (std::uint64_t index, RenderFrame& frame) = 0;
    virtual ~LiveDecoderSource() = default;
};

// The frame index after applying the model's loop (forward or ping-pong); other types unchanged.
std::uint64_t loop_frame_index (std::uint64_t index, const Audio& audio);

// Turns a source's frame stream into one voice's audio: each frame's partials become one windowed
// block by inverse transform, blocks overlap-add at half a block, and the result is read at the
// wanted frequency (copied when it matches the block's, interpolated otherwise).
class LiveDecoder
{
public:
    struct Partial
    {
        float freq = 0;    // Hz at the note frequency
        float mag = 0;     // linear amplitude
        float phase = 0;   // radians
    };

    // What the decoder did since construction; for tests and diagnostics.
    struct Stats
    {
        std::uint64_t frame_steps = 0;
        std::uint64_t rerenders = 0;             // frame steps that re-made the old frame at a new pitch
        std::uint64_t copied_samples = 0;        // steady path without interpolation
        std::uint64_t interpolated_samples = 0;
    };

    explicit LiveDecoder (float mix_freq);
    ~LiveDecoder();

    LiveDecoder (const LiveDecoder&) = delete;
    LiveDecoder& operator= (const LiveDecoder&) = delete;

    // The same source again changes nothing; another one drops what was playing.
    void set_source (LiveDecoderSource* source);
    LiveDecoderSource* source() const { return current_source; }

    // Builds the synthesisers and buffers for the rate; never while a render runs.
    void set_mix_freq (float mix_freq);
    float mix_freq() const { return decoder_mix_freq; }

    void retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag);
    // Replaces out[0..n) with n samples; frequencies per sample in Hz, or null for the note's.
    // Before the first set_mix_freq nothing is written.
    void process (RenderArea& area, std::size_t n, const float* frequencies, float* out);

    // The largest power of two that lasts less than 40 ms at rate.
    static std::size_t block_size_for (double rate);

    std::size_t get_block_size() const { return block_size; }
    const float* noise_buffer() const { return noise_buffer_floats.data; }
    const Stats& stats() const { return decoder_stats; }

private:
    void take_model_timing();
    void process_chunk (std::size_t count, const float* freqs, float* out);
    void frame_step (float wanted_freq);
    void noise_step();
    std::size_t sample_run (std::size_t max_count, const float* freqs, float* out);

    // Floats from aligned_malloc, zeroed; freed with the raw block.
    struct AlignedFloats
    {
        AlignedFloats() = default;
        AlignedFloats (const AlignedFloats&) = delete;
        AlignedFloats& operator= (const AlignedFloats&) = delete;
        ~AlignedFloats() { release(); }
        void allocate (std::size_t count);
        void release();

        float* data = nullptr;
        std::size_t size = 0;
        void* raw = nullptr;
    };

    std::vector<Partial> partials[2];
    int old_list = 0;
    LiveDecoderSource* current_source = nullptr;
    Audio* audio = nullptr;
    std::size_t block_size = 512;
    std::unique_ptr<PartialSynth> partial_synth;
    std::unique_ptr<NoiseSynth> noise_synth;
    const PolyphaseInterpolator* interpolator = nullptr;
    RenderArea* render_area = nullptr;
    bool noise_enabled = false;
    double frame_step_samples = 0;
    std::uint64_t zero_values_at_start = 0;
    float note_freq;
    float decoder_mix_freq;
    std::uint64_t noise_pos = 0;
    double read_pos = 0;
    double time_pos = 0;
    std::uint64_t frame_index = 0;
    float last_pitch = 1;
    std::unique_ptr<FFT> fft;   // the noise stage's plans
    AlignedFloats sine_buffer;
    AlignedFloats noise_buffer_floats;
    std::uint16_t noise_envelope[32] {};
    Stats decoder_stats;
};

} // namespace VedudIzura
