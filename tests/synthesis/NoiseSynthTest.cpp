/*
 * Checks the spectra that NoiseSynth makes from a 32-band envelope of 16-bit level codes. One
 * helper encodes a level into a range of bands, and another turns successive spectra into a
 * continuous signal by inverse transform and overlap-add. The block tests look at raw spectra for
 * repeatability, silence and spill between bands, while the level test measures the power of the
 * overlap-added signal.
 */
#include "spectral/FFT.h"
#include "spectral/NoiseSynth.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace VedudIzura;

namespace
{
using Envelope = std::array<std::uint16_t, 32>;

// Both ends of the band range are inclusive. The level is rounded to the nearest code it can be
// stored as, so a test that needs the exact level must decode it again.
Envelope envelope_of (double level, std::size_t first_band, std::size_t last_band)
{
    init_tables();
    Envelope e {};   // code 0: about -512 dB
    for (std::size_t band = first_band; band <= last_band; band++)
        e[band] = factor_to_idb (level);
    return e;
}

// The noise as the decoder's noise step would make it: spectrum, inverse transform, then
// overlap-add at half a block. Returns `steps` hops of output after one hop of lead-in.
std::vector<float> overlap_add_noise (NoiseSynth& noise, const Envelope& envelope, int steps)
{
    const std::size_t b = noise.get_block_size(), h = b / 2;
    FFT fft;
    float* spectrum = fft_new_array (int (b));
    float* block = fft_new_array (int (b));
    std::vector<float> buffer (b, 0.0f), out;
    for (int step = 0; step <= steps; step++)
    {
        noise.process (envelope.data(), spectrum);
        fft_inverse_real (fft, int (b), spectrum, block, nullptr);
        for (std::size_t i = 0; i < h; i++)
        {
            // A block's second half comes first in time: it completes the first half kept from the
            // block before. The kept half must be read here before the next line replaces it.
            buffer[i] = buffer[h + i] + block[h + i];
            buffer[h + i] = block[i];
        }
        // At step 0 the buffer holds half a block with no partner, which would be too quiet; from
        // step 1 on two halves overlap.
        if (step > 0)
            out.insert (out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t (h));
    }
    fft_free_array (spectrum);
    fft_free_array (block);
    return out;
}
} // namespace

TEST (NoiseSynthBlocks, SameRateAndEnvelopesGiveTheSameBlocks)
{
    const std::size_t b = 1024;
    NoiseSynth one (48000, b), two (48000, b);
    std::vector<float> a (b + 2), c (b + 2), previous;
    for (int step = 0; step < 6; step++)
    {
        const auto envelope = envelope_of (0.01 * (step + 1), 0, 31);
        one.process (envelope.data(), a.data());
        two.process (envelope.data(), c.data());
        // Exact equality is meant: two instances built alike must start from the same generator
        // state.
        ASSERT_EQ (a, c) << "step " << step;
        EXPECT_NE (a, previous) << "the generator advances from block to block";
        previous = a;
    }
}

TEST (NoiseSynthBlocks, ZeroCodesGiveSilence)
{
    const std::size_t b = 1024;
    NoiseSynth noise (44100, b);
    const Envelope zeros {};
    // Filled with ones so that a value process() fails to write shows up, up to the last pair at b
    // and b + 1.
    std::vector<float> out (b + 2, 1.0f);
    noise.process (zeros.data(), out.data());
    for (const float v : out)
        EXPECT_LT (std::abs (v), 1e-20f);
}

TEST (NoiseSynthSpectrum, OneBandStaysInItsBins)
{
    // The Hann window spreads each bin by one neighbour on either side, no further; unlit bands
    // hold code 0 (about -512 dB).
    const std::size_t b = 1024;
    NoiseSynth noise (48000, b);
    const auto& bands = noise.get_bands();
    ASSERT_EQ (bands.band_count(), 32u);
    const std::size_t band = 12;
    // band_start counts floats, and a bin takes two of them (real, imaginary), hence the halving;
    // last is inclusive.
    const int first = bands.band_start[band] / 2;
    const int last = first + bands.band_bins[band] - 1;
    ASSERT_GT (bands.band_bins[band], 0);

    const auto envelope = envelope_of (0.1, band, band);
    std::vector<float> out (b + 2);
    noise.process (envelope.data(), out.data());

    for (int k = 1; k < int (b / 2); k++)
    {
        const double power = double (out[std::size_t (2 * k)]) * out[std::size_t (2 * k)] + double (out[std::size_t (2 * k + 1)]) * out[std::size_t (2 * k + 1)];
        // The bins at first and last and their outer neighbours are left unchecked, since the
        // window's spill mixes lit and unlit bins there.
        if (k < first - 1 || k > last + 1)
        {
            EXPECT_LT (power, 1e-40) << "bin " << k;
        }
        else if (k > first && k < last)
        {
            EXPECT_GT (power, 0.0) << "bin " << k;
        }
    }
    EXPECT_LT (std::abs (out[0]), 1e-20f);
    EXPECT_LT (std::abs (out[1]), 1e-20f);
}

TEST (NoiseSynthSpectrum, LevelIsADensityPerHertz)
{
    // Overlap-added noise with every lit band at level v has a mean square of v^2 times the
    // bandwidth those bands cover, whatever the block size and rate.
    struct Case
    {
        double rate;
        std::size_t block_size;
    };
    for (const Case c : { Case { 48000, 1024 }, Case { 44100, 1024 }, Case { 96000, 2048 } })
    {
        NoiseSynth noise (c.rate, c.block_size);
        const auto& bands = noise.get_bands();
        const std::size_t first_band = 6, last_band = 24;
        const double level = 0.001;
        int bins = 0;
        for (std::size_t band = first_band; band <= last_band; band++)
            bins += bands.band_bins[band];

        const auto envelope = envelope_of (level, first_band, last_band);
        // 600 hops give 307200 samples at block size 1024, enough averaging for random noise to
        // settle within the 4 % allowed.
        const auto out = overlap_add_noise (noise, envelope, 600);
        double sum = 0;
        for (const float v : out)
            sum += double (v) * v;
        const double mean_square = sum / double (out.size());
        const double level_decoded = double (idb_decode (envelope[first_band]));
        // Bins times bin width is the bandwidth in hertz. At 48000 / 1024 a bin is 46.875 Hz wide,
        // so 100 bins at level 0.001 would give 1e-6 * 4687.5 = 0.0047. The decoded level is used
        // so that code rounding does not count as an error.
        const double want = level_decoded * level_decoded * bins * c.rate / double (c.block_size);
        EXPECT_NEAR (mean_square / want, 1.0, 0.04) << c.rate << " Hz";
    }
}
