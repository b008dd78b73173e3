#pragma once

#include "sources/encoder/SampleData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VedudIzura
{

// The encoder's configuration: named parameters (nothing stores a value, so every lookup ends
// with the reader's default), the frame geometry, the analysis window and the cancel check.
class EncoderSettings
{
public:
    std::vector<std::string> number_names;
    std::map<std::string, double> numbers;
    std::vector<std::string> string_names;
    std::map<std::string, std::string> strings;

    float mix_freq = 0;
    float frame_step_ms = 0;
    float frame_size_ms = 0;
    int zeropad = 0;
    std::uint64_t frame_step = 0;
    std::uint64_t frame_size = 0;    // always odd
    std::uint64_t block_size = 0;    // smallest power of two not below frame_size
    double fundamental_freq = 0;
    int keep_phases = 1;
    std::vector<float> window;       // block_size entries
    std::function<bool()> cancel;    // empty: never cancel

    EncoderSettings();

    // False for a name that is not declared (with a message) or that holds no value.
    bool get_number (const std::string& name, double& value) const;
    bool get_string (const std::string& name, std::string& value) const;

    // Rate, frame size and step, block size and a Hann window for an expected fundamental.
    void setup (const SampleData& input, double fundamental);

    void set_cancel_function (std::function<bool()> check) { cancel = std::move (check); }
    // Asks the cancel check; an empty one never cancels.
    bool should_cancel() const { return cancel && cancel(); }

    // Defaults of the parameters, applied where they are read.
    static constexpr double default_peak_width = 2.9;
    static constexpr double default_min_frame_periods = 4;
    static constexpr double default_min_frame_size = 40;
    static constexpr const char* default_window = "hann";
};

// A window of block_size entries, shaped over the first frame_size of them and 0 after: "hann",
// "hamming" or "blackman"; any other name gives zeros (and says so).
std::vector<float> make_window (const std::string& name, std::uint64_t frame_size, std::uint64_t block_size);

} // namespace VedudIzura
