#pragma once

#include <cstddef>
#include <cstdint>

#include "spectral/MelBands.h"

namespace VedudIzura
{

// Turns a noise envelope of 32 mel bands into one Hann-windowed noise spectrum with a random
// phase per bin, ready for an inverse transform and overlap-add at half a block.
class NoiseSynth
{
public:
    static constexpr std::size_t band_count = 32;

    // The generator starts from the same state in every synthesiser. When the buffer cannot be
    // allocated the synthesiser stays silent (process writes zeros).
    NoiseSynth (double mix_freq, std::size_t block_size);
    ~NoiseSynth();

    NoiseSynth (const NoiseSynth&) = delete;
    NoiseSynth& operator= (const NoiseSynth&) = delete;

    // envelope: 32 idb codes. Writes block_size + 2 values into out, packed real layout (value 1
    // is the Nyquist real part); the generator advances. Allocates nothing.
    void process (const std::uint16_t* envelope, float* out);

    std::size_t get_block_size() const { return block_size; }
    double get_mix_freq() const { return mix_freq; }
    const MelBands& get_bands() const { return bands; }

private:
    double mix_freq;
    std::size_t block_size;
    float* spectrum_raw = nullptr;   // block_size + 20 floats
    float* spectrum = nullptr;       // spectrum_raw + 8: values -8 .. block_size + 11 exist
    PcgRandom random;
    MelBands bands;
};

} // namespace VedudIzura
