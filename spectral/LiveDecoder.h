#pragma once

#include <cstddef>
#include <cstdint>

namespace VedudIzura
{

class Audio;
struct RenderArea;

// INTERIM until the live decoder lands: one render frame with a fixed room for partials, so
// sources fill it without the render area. Codes as in the models: ifreq relative to the
// fundamental, idb magnitudes.
struct RenderFrame
{
    static constexpr std::size_t max_partials = 64;

    std::uint16_t freqs[max_partials] {};
    std::uint16_t mags[max_partials] {};
    std::size_t size = 0;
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

// INTERIM decoder: asks its source for a frame at every frame step of the source's model and
// sounds the frame's partials as sines at the requested fundamental. The interface is the one the
// output module drives; the spectral resynthesis replaces the body.
class LiveDecoder
{
public:
    explicit LiveDecoder (float mix_freq);

    LiveDecoder (const LiveDecoder&) = delete;
    LiveDecoder& operator= (const LiveDecoder&) = delete;

    // The same source again changes nothing; another one drops what was playing.
    void set_source (LiveDecoderSource* source);
    LiveDecoderSource* source() const { return current_source; }

    void set_mix_freq (float mix_freq);
    float mix_freq() const { return decoder_mix_freq; }

    void retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag);
    // Replaces out[0..n) with n samples; frequencies per sample in Hz, or null for the note's.
    void process (RenderArea* area, std::size_t n, const float* frequencies, float* out);

private:
    void frame_step();

    LiveDecoderSource* current_source = nullptr;
    float decoder_mix_freq;
    float note_freq;
    double frame_step_samples = 48;
    double time_pos = 0;        // samples since the retrigger
    double next_frame_pos = 0;  // sample position of the next frame step
    std::uint64_t frame_index = 0;
    RenderFrame frame;
    double phases[RenderFrame::max_partials] {};
};

} // namespace VedudIzura
