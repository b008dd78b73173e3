/*
 * Splits a packed spectrum into mel-spaced bands and fills it with random-phase noise at one level
 * per band. build_mel_bands makes the table for a value count and sample rate; noise_spectrum only
 * reads it, so the state that advances from call to call is the caller's random generator.
 * aligned_malloc stands apart from both.
 */
#include "spectral/MelBands.h"

#include "spectral/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace VedudIzura
{

// Inverse of mel = 1127 ln (1 + f / 700). The band table runs from 30 mel (about 18.9 Hz) to 4030
// mel (about 24.3 kHz).
double mel_to_freq (double mel)
{
    return (std::exp (mel / 1127.0) - 1.0) * 700.0;
}

MelBands build_mel_bands (size_t band_count, size_t value_count, double sample_rate)
{
    MelBands bands;
    bands.band_bins.assign (band_count, 0);
    bands.band_start.assign (band_count, 0);
    bands.n_values = value_count;

    std::vector<int> band_of (value_count, -1);
    const double n = double (value_count);
    auto freq_at = [&] (size_t i) { return double (i) * (sample_rate / 2) / n; };

    size_t i = 0;
    for (size_t j = 0; j < band_count; j++)
    {
        // Band j ends exactly where band j + 1 starts and i is never reset, so no bin falls into
        // two bands. Only band 0 must skip bins below its edge, 0 Hz among them; bins past the
        // last edge keep -1. A band narrower than the bin spacing can stay empty.
        const double lo = mel_to_freq (double (j) * 4000.0 / double (band_count) + 30);
        const double hi = mel_to_freq (double (j + 1) * 4000.0 / double (band_count) + 30);
        if (j == 0)
            while (i < value_count && lo > freq_at (i))
                i += 2;
        while (i < value_count && hi > freq_at (i))
        {
            band_of[i] = int (j);
            if (i + 1 < value_count)
                band_of[i + 1] = int (j);
            i += 2;
        }
    }
    for (size_t v = 0; v < value_count; v += 2)
    {
        const int b = band_of[v];
        if (b < 0)
            continue;
        if (bands.band_bins[size_t (b)] == 0)
            bands.band_start[size_t (b)] = int (v);
        bands.band_bins[size_t (b)]++;
    }
    return bands;
}

void MelBands::noise_spectrum (PcgRandom& random, const std::uint16_t* envelope, float* spectrum, double scale) const
{
    const size_t n = n_values;
    // One byte per two-value bin: a word serves eight values, so n = 512 takes 64 words.
    const size_t words = (n + 7) / 8;
    std::fill (spectrum, spectrum + n, 0.0f);

    // The random bytes are drawn in chunks on the stack: byte k of the sequence is the phase
    // of bin k, and every word of the sequence is drawn, in order, whatever the bands cover.
    constexpr size_t chunk_words = 256;
    std::uint32_t chunk[chunk_words];

    for (size_t first_word = 0; first_word < words; first_word += chunk_words)
    {
        const size_t count = std::min (chunk_words, words - first_word);
        for (size_t w = 0; w < count; w++)
            chunk[w] = random.random_uint32();

        const size_t byte_lo = first_word * 4;
        const size_t byte_hi = byte_lo + count * 4;

        for (size_t b = 0; b < band_bins.size(); b++)
        {
            const int bins = band_bins[b];
            if (bins <= 0)
                continue;
            const size_t first_bin = size_t (band_start[b]) / 2;
            if (first_bin >= byte_hi || first_bin + size_t (bins) <= byte_lo)
                continue;

            const float v = float (double (idb_decode (envelope[b])) * scale);
            // The part of the band inside this chunk. A band of 50 bins from bin 1000 gets t =
            // 0..23 from the first 1024 bytes and t = 24..49 from the next chunk, where k restarts
            // at 0.
            const size_t t_lo = byte_lo > first_bin ? byte_lo - first_bin : 0;
            const size_t t_hi = std::min (size_t (bins), byte_hi - first_bin);
            for (size_t t = t_lo; t < t_hi; t++)
            {
                const size_t u = size_t (band_start[b]) + 2 * t;
                if (u + 1 >= n)
                    break;
                const size_t k = first_bin + t - byte_lo;
                const unsigned p = (chunk[k / 4] >> (8 * (k % 4))) & 255u;
                // 64 is a quarter of the 256 phase steps, and the mask wraps it: p = 200 reads
                // entry 8.
                spectrum[u] = sine_table[(p + 64) & 255] * v;
                spectrum[u + 1] = sine_table[p] * v;
            }
        }
    }
}

void* aligned_malloc (size_t size, size_t alignment, void** raw)
{
    const bool power_of_two = (alignment & (alignment - 1)) == 0;   // 0 counts as one
    void* block;
    std::uintptr_t p;
    if (power_of_two)
    {
        const size_t a = std::max<size_t> (alignment, 64);
        // Rounding up moves the start by at most a - 1 bytes, which the extra room covers.
        block = std::malloc (size + a + 62);
        p = (std::uintptr_t (block) + a - 1) & ~std::uintptr_t (a - 1);
    }
    else
    {
        block = std::malloc (size + alignment + 125);
        p = (std::uintptr_t (block) + 63) & ~std::uintptr_t (63);
        p = (p + alignment - 1) / alignment * alignment;
    }
    *raw = block;
    return block != nullptr ? reinterpret_cast<void*> (p) : nullptr;
}

} // namespace VedudIzura
