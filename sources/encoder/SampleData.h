#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace VedudIzura
{

// The encoder's input: interleaved frames of n_channels values (value i * n_channels + c is
// frame i of channel c), full scale 1.0. Holds its own copy of the values.
class SampleData
{
public:
    // Non-finite values are read as 0, so no analysis stage ever sees one.
    SampleData (std::span<const float> values, int n_channels, float mix_freq, int bit_depth);

    float get_sample (size_t index) const { return samples[index]; }
    float get_mix_freq() const { return mix_freq; }
    int get_n_channels() const { return n_channels; }
    int get_bit_depth() const { return bit_depth; }
    const std::vector<float>& get_samples() const { return samples; }
    size_t get_n_values() const { return samples.size(); }

    // Puts count copies of value in front of the first value.
    void insert_front (size_t count, float value);

private:
    std::vector<float> samples;
    float mix_freq = 0;
    int n_channels = 1;
    int bit_depth = 0;   // carried along; no computation reads it
};

} // namespace VedudIzura
