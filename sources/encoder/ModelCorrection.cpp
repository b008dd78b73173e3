/*
 * Corrects a model's pitch and loudness in place, in each case by measuring first and then
 * changing the stored 16-bit codes. The pitch pass derives one factor from the middle frames and
 * multiplies the partial frequencies by it. The loudness pass takes a mean energy from
 * frame_energy and shifts amplitude and noise codes by one common delta. Energy does not depend on
 * the frequencies, so neither pass disturbs the other's measurement.
 */
#include "sources/encoder/ModelCorrection.h"

#include "spectral/MelBands.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VedudIzura
{

namespace
{
constexpr double target_energy = 0.05;
// Levels at the codes' floor (1e-25) add up to far less than this: such a model is silent, and
// normalising it would only raise that floor to full loudness.
constexpr double silent_energy = 1e-30;

// The sum is taken as int and then clamped, so a code saturates instead of wrapping: 10 shifted by
// -20 gives 0, not 65526.
std::uint16_t shifted (std::uint16_t code, int delta)
{
    return std::uint16_t (std::clamp (int (code) + delta, 0, 65535));
}
} // namespace

bool Audio::estimate_pitch_correction (const Audio& model, double& factor)
{
    const size_t count = model.contents.size();
    double sum = 0, total = 0;
    for (size_t i = 0; i < count; i++)
    {
        // Percent of the model's length, both limits included: of 100 frames, 40 to 60 count. A
        // single frame sits at 0 and is passed over.
        const double position = 100.0 * double (i) / double (count);
        if (position < 40 || position > 60)
            continue;

        const auto& frame = model.contents[i];
        const size_t partials = std::min (frame.freqs.size(), frame.mags.size());
        float best_ratio = 0, best_level = 0;
        for (size_t p = 0; p < partials; p++)
        {
            const float ratio = ifreq_decode (frame.freqs[p]);
            const float level = idb_decode (frame.mags[p]);
            // The open range 0.8 to 1.25 around the fundamental shuts out its octaves. A level of
            // 0 can't win, so best_level above 0 also means that a partial was found.
            if (double (ratio) > 0.8 && ratio < 1.25f && level > best_level)
            {
                best_ratio = ratio;
                best_level = level;
            }
        }
        if (best_level > 0)
        {
            // Weighting by level lets loud frames decide the mean.
            sum += double (best_ratio) * double (best_level);
            total += best_level;
        }
    }
    if (total > 0)
    {
        // The inverse brings the mean ratio to 1: 1.02 gives a factor of about 0.98.
        factor = 1 / (sum / total);
        return true;
    }
    factor = 1;
    return false;
}

void Audio::scale_frequencies (Audio& model, double factor)
{
    for (auto& frame : model.contents)
        for (auto& code : frame.freqs)
            code = std::uint16_t (freq_to_ifreq (double (ifreq_decode (code)) * factor));
}

double Audio::average_energy (const Audio& model)
{
    const auto count = std::int64_t (model.contents.size());
    std::int64_t begin = 0, end = count;
    if (model.loop_type == LoopType::FrameForward || model.loop_type == LoopType::FramePingPong)
    {
        begin = std::clamp<std::int64_t> (model.loop_start, 0, count);
        // loop_end is inclusive, so a loop from 10 to 19 covers the range [10, 20). The 64-bit sum
        // can't overflow, and a loop that ends before it starts becomes an empty range.
        const std::int64_t after_loop = std::int64_t (model.loop_end) + 1;
        end = after_loop <= count ? std::max (begin, after_loop) : count;
    }
    if (end <= begin)
        return 0;   // no mean to take: treated as silence

    const auto weights = mel_band_widths (48000);
    double sum = 0;
    for (std::int64_t i = begin; i < end; i++)
        sum += frame_energy (weights, model.contents[size_t (i)]);
    return sum / double (end - begin);
}

void Audio::normalize_energy (double energy, Audio& model)
{
    // Energy grows with the square of the gain, hence the root: an energy of 0.2 needs a gain of
    // 0.5. The energy must be above 0, which normalize_volume checks beforehand.
    apply_gain (std::sqrt (target_energy / energy), model);
}

float Audio::apply_gain (double gain, Audio& model)
{
    // The codes are logarithmic, so one gain is the same added distance for each of them.
    const int delta = factor_to_delta_idb (gain);
    for (auto& frame : model.contents)
    {
        for (auto& code : frame.mags)
            code = shifted (code, delta);
        for (auto& code : frame.noise)
            code = shifted (code, delta);
    }
    model.original_samples_norm_db = float (factor_to_db (db_to_factor (model.original_samples_norm_db) * gain, -200));
    return model.original_samples_norm_db;
}

void tune_fundamental (Audio& model)
{
    double factor = 1;
    if (Audio::estimate_pitch_correction (model, factor))
        Audio::scale_frequencies (model, factor);
}

void normalize_volume (Audio& model)
{
    const double energy = Audio::average_energy (model);
    if (energy > silent_energy)
        Audio::normalize_energy (energy, model);
}

std::vector<float> mel_band_widths (double rate)
{
    const MelBands bands = build_mel_bands (32, 4096, rate);
    std::vector<float> weights;
    for (const int bins : bands.band_bins)
        weights.push_back (float (double (bins) * rate / 4096));
    return weights;
}

double frame_energy (const std::vector<float>& weights, const SpectralFrame& frame)
{
    // A mismatched frame loses its partials' energy too, yet average_energy still counts it in the
    // divisor.
    if (frame.noise.size() != weights.size())
        return 0;
    double energy = 0;
    for (const auto code : frame.mags)
    {
        const double level = idb_decode (code);
        // Half the squared amplitude is the mean power of a sine.
        energy += 0.5 * level * level;
    }
    for (size_t j = 0; j < weights.size(); j++)
    {
        const double level = idb_decode (frame.noise[j]);
        energy += double (weights[j]) * level * level;
    }
    return energy;
}

} // namespace VedudIzura
