#include "spectral/LiveDecoder.h"

#include "spectral/Audio.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cmath>

namespace VedudIzura
{

namespace
{
constexpr double two_pi = 6.283185307179586476925286766559;
}

LiveDecoder::LiveDecoder (float mix_freq) : decoder_mix_freq (mix_freq), note_freq (mix_freq)
{
    init_tables();
}

void LiveDecoder::set_source (LiveDecoderSource* source)
{
    if (source == current_source)
        return;
    current_source = source;
    frame.size = 0;
}

void LiveDecoder::set_mix_freq (float mix_freq)
{
    decoder_mix_freq = mix_freq;
    if (current_source != nullptr)
        current_source->set_mix_freq (mix_freq);
}

void LiveDecoder::retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag)
{
    if (current_source != nullptr)
    {
        current_source->retrigger (channel, freq, midi_velocity, flag);
        if (const Audio* audio = current_source->audio())
        {
            const double step_ms = audio->frame_step_ms > 0 ? audio->frame_step_ms : 1.0;
            frame_step_samples = std::max (1.0, step_ms * decoder_mix_freq / 1000.0);
            time_pos = 0;
            next_frame_pos = 0;
            frame_index = 0;
            frame.size = 0;
            std::fill (std::begin (phases), std::end (phases), 0.0);
        }
    }
    note_freq = freq;
}

void LiveDecoder::frame_step()
{
    if (! current_source->get_frame (frame_index, frame))
        frame.size = 0;
    frame.size = std::min (frame.size, RenderFrame::max_partials);
    ++frame_index;
    next_frame_pos += frame_step_samples;
}

void LiveDecoder::process (RenderArea*, std::size_t n, const float* frequencies, float* out)
{
    if (current_source == nullptr || current_source->audio() == nullptr)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    const double nyquist = decoder_mix_freq * 0.5;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (time_pos >= next_frame_pos)
            frame_step();

        const double f = frequencies != nullptr ? frequencies[i] : note_freq;
        double sample = 0;
        for (std::size_t k = 0; k < frame.size; ++k)
        {
            const double freq = f * ifreq_decode (frame.freqs[k]);
            if (freq >= nyquist)
                continue;
            sample += idb_decode (frame.mags[k]) * std::sin (phases[k]);
            phases[k] += two_pi * freq / decoder_mix_freq;
            if (phases[k] >= two_pi)
                phases[k] -= two_pi;
        }
        out[i] = (float) sample;
        time_pos += 1;
    }
}

} // namespace VedudIzura
