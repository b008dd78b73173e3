/*
 * Picks one analysed wave per note and serves its frames. A retrigger stores the note's channel,
 * frequency and velocity and calls choose; a changed set repeats that choice from the stored
 * values. get_frame then reads from the chosen model, which belongs to the caller's set.
 */
#include "spectral/SimpleWavSetSource.h"

#include "spectral/Audio.h"
#include "spectral/WavSet.h"

#include <algorithm>
#include <cmath>

namespace VedudIzura
{

namespace
{
float note_of (float freq)
{
    // The constant is ln 2, so 440 gives 69 and 880 gives 69 + 12 = 81.
    return 12.0f * std::log (freq / 440.0f) / 0.6931472f + 69.0f;
}
} // namespace

void SimpleWavSetSource::set_wav_set (const WavSet* wav_set)
{
    if (wav_set == set)
        return;
    set = wav_set;
    chosen = nullptr;
    if (has_note)
        choose();
}

void SimpleWavSetSource::retrigger (int channel, float freq, int midi_velocity, std::uint8_t)
{
    has_note = true;
    note_channel = channel;
    note_freq = freq;
    note_velocity = midi_velocity;
    choose();
}

void SimpleWavSetSource::choose()
{
    chosen = nullptr;
    if (set == nullptr || set->waves.empty())
        return;

    const float note = note_of (note_freq);
    float best_distance = 1e10f;
    for (const auto& wave : set->waves)
    {
        if (wave.audio == nullptr || wave.channel != note_channel || note_velocity < wave.velocity_range_min
            || note_velocity > wave.velocity_range_max)
            continue;
        const float distance = std::abs (note_of (wave.audio->fundamental_freq) - note);
        // The strict comparison lets the first of equally near waves win, and a NaN or infinite
        // distance is never chosen.
        if (distance < best_distance)
        {
            best_distance = distance;
            chosen = wave.audio;
        }
    }
}

bool SimpleWavSetSource::get_frame (std::uint64_t index, RenderFrame& frame)
{
    if (chosen == nullptr || index >= chosen->contents.size())
        return false;

    const auto& src = chosen->contents[(std::size_t) index];
    // Frequencies and magnitudes are used in pairs, so the shorter list sets the count.
    const std::size_t count = std::min (src.freqs.size(), src.mags.size());
    frame.freqs.assign (src.freqs.data(), count);
    frame.mags.assign (src.mags.data(), count);
    frame.noise.assign (src.noise.data(), src.noise.size());
    return true;
}

} // namespace VedudIzura
