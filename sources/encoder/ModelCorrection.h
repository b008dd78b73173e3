#pragma once

#include "spectral/Audio.h"

#include <vector>

namespace VedudIzura
{

// Rescales every partial so that the strongest one near the fundamental in the middle of the
// sample sits on the model's fundamental; nothing when no frame there has one.
void tune_fundamental (Audio& model);

// Shifts every amplitude and noise code so that the mean weighted energy of the loop (or of the
// whole model) becomes 0.05; nothing for a silent (nothing above the codes' floor) or empty range.
void normalize_volume (Audio& model);

// The 32 mel bands' widths in Hz at rate, as weights of the noise bands' energies.
std::vector<float> mel_band_widths (double rate);

// The energy of one frame: partials plus weighted noise bands; 0 when the frame's noise list
// does not match the weights.
double frame_energy (const std::vector<float>& weights, const SpectralFrame& frame);

} // namespace VedudIzura
