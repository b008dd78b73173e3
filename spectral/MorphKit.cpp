#include "spectral/MorphKit.h"

#include <algorithm>
#include <cmath>

namespace VedudIzura
{
MorphKit::MorphKit (const std::string& factorySourcesFolder, const std::string& userSourcesFolder)
    : factoryFolder (factorySourcesFolder), userFolder (userSourcesFolder)
{
    for (auto& source : sources)
        source = "/Synth/Sine.smset";
}

void MorphKit::set_source (int slot, const std::string& path)
{
    if (slot >= 1 && slot <= 4)
        sources[slot - 1] = path;
}

std::string MorphKit::get_source (int slot) const
{
    return slot >= 1 && slot <= 4 ? sources[slot - 1] : std::string();
}
} // namespace VedudIzura

void MorphVoiceControl::attach (int index)
{
    attached = kit != nullptr && index >= 0 && index < numPlanVoices;
}

void MorphVoiceControl::note_on (float, std::int8_t, std::uint8_t retrigger)
{
    if (! attached)
        return;

    lastRetrigger = retrigger;
    if (retrigger != 0)
        phase = 0.0;
    controls[0] = controls[1] = 0.0;
}

void MorphVoiceControl::set_controls (double x, double y, double gain1, double gain2, double gain3, double gain4)
{
    if (! attached)
        return;

    const double values[6] { x, y, gain1, gain2, gain3, gain4 };
    std::copy (values, values + 6, controls);
    updateLevels();
}

void MorphVoiceControl::get_levels (float& level1, float& level2, float& level3, float& level4) const
{
    if (! attached)
        return;

    level1 = (float) levels[0];
    level2 = (float) levels[1];
    level3 = (float) levels[2];
    level4 = (float) levels[3];
}

// Slot k sits on its grid node (slot 1 at (0, 1), 2 at (0, 0), 3 at (1, 1), 4 at (1, 0)); its
// level is its bilinear weight at the position times its gain, silent at -12 dB and below.
void MorphVoiceControl::updateLevels()
{
    const double x = std::clamp ((controls[0] + 1.0) * 0.5, 0.0, 1.0);
    const double y = std::clamp ((controls[1] + 1.0) * 0.5, 0.0, 1.0);
    const double weights[4] { (1.0 - x) * y, (1.0 - x) * (1.0 - y), x * y, x * (1.0 - y) };

    for (int k = 0; k < 4; ++k)
    {
        const double gain = controls[2 + k] <= -12.0 ? 0.0 : std::pow (10.0, controls[2 + k] / 20.0);
        levels[k] = weights[k] * gain;
    }
}

template <typename Sample>
void MorphVoiceControl::renderAdd (double frequency, Sample* buffer, int count)
{
    if (! attached || kit == nullptr || buffer == nullptr)
        return;

    count = std::clamp (count, 0, maxSamples);
    const double amplitude = levels[0] + levels[1] + levels[2] + levels[3];
    const double rate = kit->get_mix_freq() > 0.0 ? kit->get_mix_freq() : 48000.0;
    const double increment = 2.0 * 3.14159265358979323846 * frequency / rate;

    for (int i = 0; i < count; ++i)
    {
        buffer[i] += (Sample) (amplitude * std::sin (phase));
        phase += increment;
    }
    phase = std::fmod (phase, 2.0 * 3.14159265358979323846);
}

void MorphVoiceControl::render_add_float (double frequency, float* buffer, int count) { renderAdd (frequency, buffer, count); }
void MorphVoiceControl::render_add_double (double frequency, double* buffer, int count) { renderAdd (frequency, buffer, count); }
