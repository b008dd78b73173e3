#pragma once

// Sample sets of exact synthetic models (fixed partials and noise), written with the engine's own
// writer: the factory content's basic waveforms, and the sets the tests and benchmarks play.

#include "spectral/Audio.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivane::fixtures
{
// One partial of a model: its harmonic number (frequency relative to the fundamental) and its
// linear peak amplitude.
struct Partial
{
    double harmonic = 1.0;
    double amplitude = 0.5;
};

// One wave of a set: a model whose every frame holds the same partials.
struct Wave
{
    float fundamental = 440.0f;
    std::vector<Partial> partials { Partial {} };
    int frames = 40;            // at frame_step_ms apart
    float frame_step_ms = 10.0f;
    bool looped = true;          // forward loop over [loop_start, loop_end]
    int loop_start = 10;
    int loop_end = 30;
    int zero_values_at_start = 0;
    float mix_freq = 48000.0f;
    double noise_level = 0.001;  // every one of the noise values
    int noise_values = 32;
    int midi_note = 69;
    int channel = 0;
    int velocity_min = 0;
    int velocity_max = 127;
};

inline VedudIzura::Audio* make_model (const Wave& w)
{
    VedudIzura::init_tables();
    auto* audio = new VedudIzura::Audio;
    audio->fundamental_freq = w.fundamental;
    audio->mix_freq = w.mix_freq;
    audio->frame_size_ms = 4 * w.frame_step_ms;
    audio->frame_step_ms = w.frame_step_ms;
    audio->zeropad = 4;
    audio->zero_values_at_start = w.zero_values_at_start;
    audio->end = w.frames - 1;
    audio->sample_count = (int) std::lround (w.frames * w.frame_step_ms * w.mix_freq / 1000.0f);
    audio->original_end = audio->sample_count;
    if (w.looped)
    {
        audio->loop_type = VedudIzura::Audio::FrameForward;
        audio->loop_start = w.loop_start;
        audio->loop_end = w.loop_end;
    }

    audio->contents.resize ((std::size_t) w.frames);
    for (auto& frame : audio->contents)
    {
        for (const auto& p : w.partials)
        {
            frame.freqs.push_back ((std::uint16_t) VedudIzura::freq_to_ifreq (p.harmonic));
            frame.mags.push_back (VedudIzura::factor_to_idb (p.amplitude));
        }
        frame.sort_by_frequency();
        for (int band = 0; band < w.noise_values; ++band)
            frame.noise.push_back (VedudIzura::factor_to_idb (w.noise_level));
    }
    return audio;
}

// Adds one entry a wave to the set, each with its own model.
inline void add_waves (VedudIzura::WavSet& set, const std::vector<Wave>& waves)
{
    for (const auto& w : waves)
    {
        VedudIzura::WavSetEntry entry;
        entry.midi_note = w.midi_note;
        entry.channel = w.channel;
        entry.velocity_range_min = w.velocity_min;
        entry.velocity_range_max = w.velocity_max;
        entry.audio = make_model (w);
        set.waves.push_back (entry);
    }
}

// Writes a set of the given waves to filename (folders created); true when it was saved.
inline bool write_set (const std::string& filename, const std::string& name, const std::vector<Wave>& waves)
{
    VedudIzura::WavSet set;
    set.name = name;
    set.short_name = name;
    add_waves (set, waves);
    juce::File (filename).getParentDirectory().createDirectory();
    return set.save (filename, true).ok();
}

// One partial at the fundamental (440 Hz unless told otherwise), looped.
inline Wave one_partial (float fundamental = 440.0f, double amplitude = 0.5, bool looped = true)
{
    Wave w;
    w.fundamental = fundamental;
    w.partials = { { 1.0, amplitude } };
    w.looped = looped;
    return w;
}
} // namespace lumivane::fixtures
