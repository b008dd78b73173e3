/*
 * Turns a sample rate and an expected fundamental into the frame geometry and analysis window of
 * the encoder. setup preloads each default and lets get_number overwrite it, so a failed lookup
 * leaves the default standing. The frame length is settled first, because the step, the block size
 * and the window that make_window shapes all follow from it.
 */
#include "sources/encoder/EncoderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace VedudIzura
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// The message sets an undeclared name apart from a declared one without a value, for which the
// getters return false silently.
bool declared (const std::vector<std::string>& names, const std::string& name)
{
    if (std::find (names.begin(), names.end(), name) != names.end())
        return true;
    std::fprintf (stderr, "error: encoder parameter '%s' was not defined\n", name.c_str());
    return false;
}
} // namespace

EncoderSettings::EncoderSettings()
    : number_names { "peak-width", "min-frame-periods", "min-frame-size" },
      string_names { "window" }
{
}

bool EncoderSettings::get_number (const std::string& name, double& value) const
{
    if (! declared (number_names, name))
        return false;
    const auto it = numbers.find (name);
    if (it == numbers.end())
        return false;
    value = it->second;
    return true;
}

bool EncoderSettings::get_string (const std::string& name, std::string& value) const
{
    if (! declared (string_names, name))
        return false;
    const auto it = strings.find (name);
    if (it == strings.end())
        return false;
    value = it->second;
    return true;
}

void EncoderSettings::setup (const SampleData& input, double fundamental)
{
    mix_freq = input.get_mix_freq();
    zeropad = 4;
    fundamental_freq = fundamental;

    double periods = default_min_frame_periods;
    get_number ("min-frame-periods", periods);
    double min_size = default_min_frame_size;
    get_number ("min-frame-size", min_size);

    // The longer of the two lengths wins: at 50 Hz four periods last 80 ms and beat the 40 ms
    // minimum, while at 440 Hz they last 9.1 ms and the minimum applies. A negative fundamental
    // also ends at the minimum.
    const float size_ms = std::max (float (periods) * (1000.0f / float (fundamental)), float (min_size));
    const float samples_per_ms = 0.001f * mix_freq;

    frame_size = std::uint64_t (size_ms * samples_per_ms);
    // An odd length has a middle sample for the window's peak. Zero is left alone, since the
    // unsigned decrement would wrap. At 48000 Hz, 40 ms gives 1920 samples and so 1919, a step of
    // 480 and a block of 2048.
    if (frame_size > 0 && frame_size % 2 == 0)
        frame_size--;
    frame_step = std::uint64_t (samples_per_ms * (0.25f * size_ms));

    // Recomputed from the whole sample counts, so these differ slightly from size_ms.
    frame_step_ms = float (frame_step) * 1000.0f / mix_freq;
    frame_size_ms = float (frame_size) * 1000.0f / mix_freq;

    block_size = 1;
    while (block_size < frame_size)
        block_size *= 2;

    window = make_window (default_window, frame_size, block_size);
}

std::vector<float> make_window (const std::string& name, std::uint64_t frame_size, std::uint64_t block_size)
{
    std::vector<float> window (block_size, 0.0f);
    const std::uint64_t shaped = std::min (frame_size, block_size);
    for (std::uint64_t i = 0; i < shaped; i++)
    {
        // A one-point frame is its own centre.
        const double x = frame_size > 1 ? 2.0 * double (i) / double (frame_size - 1) - 1.0 : 0.0;
        if (std::abs (x) > 1)
            continue;
        // x runs from -1 to 1 over the frame; hann and blackman fall to 0 at both ends, hamming to
        // 0.08.
        if (name == "hann")
            window[i] = float (0.5 * std::cos (pi * x) + 0.5);
        else if (name == "hamming")
            window[i] = float (0.46 * std::cos (pi * x) + 0.54);
        else if (name == "blackman")
            window[i] = float (0.42 + 0.5 * std::cos (pi * x) + 0.08 * std::cos (2 * pi * x));
        else
            std::printf ("unsupported window type in config.\n");
    }
    return window;
}

} // namespace VedudIzura
