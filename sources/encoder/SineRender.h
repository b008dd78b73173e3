#pragma once

#include <cstddef>

namespace VedudIzura
{

// One sine of constant frequency and amplitude: sample n is mag * sin (phase + n * w) with
// w = 2 pi freq / mix_freq (and mag * cos (phase + n * w) for the pair renderers).
struct SineRenderParams
{
    enum Mode : int
    {
        Add = 1,
        Replace = 2
    };

    double mix_freq = 0;
    double freq = 0;
    double phase = 0;
    double mag = 0;
    int mode = Add;
};

// The renderers write nothing at all (replace mode included) unless mix_freq > 0, freq > 0,
// phase > -99 and mag > 0, and nothing for another mode.
bool sine_renders (const SineRenderParams& params);

// Block renderers: a 128-sample table rotated by one complex coefficient per block.
void render_sine (const SineRenderParams& params, float* sine, size_t count);
void render_sine_pair (const SineRenderParams& params, float* sine, float* cosine, size_t count);

// Scalar renderers: a phasor rotated per sample and recomputed exactly every 256 samples.
void render_sine_scalar (const SineRenderParams& params, float* sine, size_t count);
void render_sine_pair_scalar (const SineRenderParams& params, float* sine, float* cosine, size_t count);

// Adds several sines with the block renderer, whatever their modes: the same values as
// render_sine in add mode for each in turn, with the sines' tables built side by side.
void add_sines (const SineRenderParams* params, size_t sines, float* out, size_t count);

// Renders several sine-cosine pairs, pair i into sines[i] and cosines[i], in replace mode
// whatever their modes: the same values as render_sine_pair for each.
void render_sine_pairs (const SineRenderParams* params, size_t pairs, float* const* sines, float* const* cosines, size_t count);

} // namespace VedudIzura
