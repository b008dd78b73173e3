#pragma once

#include "spectral/LiveDecoder.h"

#include <cstdint>

namespace VedudIzura
{

class WavSet;

// A decoder source over one loaded sample set: at a note start it chooses the wave whose model's
// fundamental lies nearest the note (for the note's channel and velocity) and then hands out that
// model's frames by index.
class SimpleWavSetSource : public LiveDecoderSource
{
public:
    SimpleWavSetSource() = default;

    // The same set again keeps the chosen model, so a playing note goes on. Another set (or a
    // reloaded one) chooses again from the channel, frequency and velocity of the last retrigger.
    void set_wav_set (const WavSet* wav_set);
    const WavSet* wav_set() const { return set; }

    void set_mix_freq (float) override {}
    void retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag) override;
    Audio* audio() override { return chosen; }
    bool get_frame (std::uint64_t index, RenderFrame& frame) override;

private:
    void choose();

    const WavSet* set = nullptr;
    Audio* chosen = nullptr;
    bool has_note = false;
    int note_channel = 0;
    float note_freq = 0;
    int note_velocity = 0;
};

} // namespace VedudIzura
