#include "spectral/NoiseSynth.h"

#include "spectral/ClearFloats.h"
#include "spectral/FFT.h"
#include "spectral/Utils.h"

#include <cmath>

namespace VedudIzura
{

NoiseSynth::NoiseSynth (double mix_freq_, std::size_t block_size_)
    : mix_freq (mix_freq_), block_size (block_size_)
{
    init_tables();   // the band levels decode through the idb tables
    if (block_size < 4 || block_size % 2 != 0 || ! (mix_freq > 0))
        return;

    spectrum_raw = fft_new_array (int (block_size) + 18);
    if (spectrum_raw == nullptr)
        return;
    clearFloats ((unsigned int) block_size + 20, spectrum_raw);
    spectrum = spectrum_raw + 8;
    bands = build_mel_bands (band_count, block_size + 2, mix_freq);
}

NoiseSynth::~NoiseSynth()
{
    fft_free_array (spectrum_raw);
}

void NoiseSynth::process (const std::uint16_t* envelope, float* out)
{
    const std::size_t b = block_size;
    if (spectrum == nullptr)
    {
        if (out != nullptr && b > 0)
            clearFloats ((unsigned int) b + 2, out);
        return;
    }

    // 0.375 is the mean square of the Hann window the block gets below.
    const double scale = std::sqrt (mix_freq / (double (b) * 0.375)) * 0.5;
    bands.noise_spectrum (random, envelope, spectrum, scale);

    // A real block: DC and Nyquist have no imaginary part; the bins just outside the range are
    // the conjugates of their mirrors, so the convolution below reads them like any other.
    float* s = spectrum;
    s[1] = 0;
    s[b + 1] = 0;
    s[b + 2] = s[b - 2];
    s[b + 3] = -s[b - 1];
    s[-2] = s[2];
    s[-1] = -s[3];

    // Convolving with (1/4, 1/2, 1/4) multiplies the block by a Hann window in zero-phase position.
    const auto half = std::ptrdiff_t (b / 2);
    for (std::ptrdiff_t k = 0; k <= half; k++)
    {
        const std::ptrdiff_t v = 2 * k;
        out[v] = 0.25f * s[v - 2] + 0.5f * s[v] + 0.25f * s[v + 2];
        out[v + 1] = 0.25f * s[v - 1] + 0.5f * s[v + 1] + 0.25f * s[v + 3];
    }
    out[1] = out[b];   // Nyquist real part into the packed slot
}

} // namespace VedudIzura
