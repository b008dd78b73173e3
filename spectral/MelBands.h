#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VedudIzura
{

// PCG32 (XSH-RR output, multiplier 6364136223846793005).
struct PcgRandom
{
    std::uint64_t increment = 6657;
    std::uint64_t state = 0x903cf85cca3eb299ull;

    PcgRandom() { set_seed (3320); }

    void set_seed (std::uint32_t seed)
    {
        increment = std::uint64_t (seed) * 8303838934ull + 1;
        state = std::uint64_t (seed) * 0xacc5f8b319a7f12eull + 1;
    }

    std::uint32_t random_uint32()
    {
        const std::uint64_t s = state;
        const auto xorshifted = std::uint32_t ((s >> 45) ^ (s >> 27));
        const auto rot = unsigned (s >> 59);
        state = s * 6364136223846793005ull + increment;
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
};

// Mel band partition of a packed spectrum (real and imaginary values interleaved).
struct MelBands
{
    std::vector<int> band_bins;    // bins per band
    std::vector<int> band_start;   // value index of each band's first bin (even)
    size_t n_values = 0;           // spectrum values the table was built for

    size_t band_count() const { return band_bins.size(); }
    size_t value_count() const { return n_values; }

    // Fills value_count() values with noise of each band's level (envelope: one idb code per
    // band) times scale, with a random phase per bin drawn from random. Allocates nothing.
    void noise_spectrum (PcgRandom& random, const std::uint16_t* envelope, float* spectrum, double scale) const;
};

double mel_to_freq (double mel);
MelBands build_mel_bands (size_t band_count, size_t value_count, double sample_rate);

// At least 64-byte aligned memory for power-of-two alignments (a multiple of alignment
// otherwise); release with free (*raw).
void* aligned_malloc (size_t size, size_t alignment, void** raw);

} // namespace VedudIzura
