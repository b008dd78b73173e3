#include "spectral/PartialSynth.h"

#include "spectral/ClearFloats.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace VedudIzura
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// Four-term Blackman-Harris window centred on 0, zero beyond |x| = 1.
double blackman_harris (double x)
{
    if (std::abs (x) > 1)
        return 0;
    return 0.35875 + 0.48829 * std::cos (pi * x) + 0.14128 * std::cos (2 * pi * x) + 0.01168 * std::cos (3 * pi * x);
}

double hann (double x)
{
    return 0.5 * std::cos (pi * x) + 0.5;
}

bool usable_block_size (std::size_t b)
{
    // The fold rules need the nine bins of a partial at DC or Nyquist to stay inside one half
    // of the spectrum.
    return b >= 16 && b % 2 == 0 && b <= (std::size_t (1) << 22);
}

// Built with the table lock held; null when an allocation fails.
PartialSynthTable* build_table (std::size_t b)
{
    const int n = int (b) * PartialSynth::zero_padding;
    float* in = fft_new_array (n);
    float* spectrum = fft_new_array (n);
    if (in == nullptr || spectrum == nullptr)
    {
        fft_free_array (in);
        fft_free_array (spectrum);
        return nullptr;
    }

    // The synthesis window in zero-phase position: peak at value 0, rising half at the end.
    clearFloats ((unsigned int) n, in);
    const std::size_t h = b / 2;
    for (std::size_t i = 0; i < h; i++)
        in[i] = float (blackman_harris (-2.0 * double (i) / double (b)));
    for (std::size_t i = h; i < b; i++)
        in[std::size_t (n) - b + i] = float (blackman_harris (2.0 * double (i) / double (b) - 2.0));

    // The forward plan of 256 b values is needed only here, so it lives and dies with the build.
    FFT forward;
    float* scratch = nullptr;
    int scratch_size = 0;
    scratch = fft_forward_real (forward, n, in, spectrum, scratch, scratch_size);
    const bool transformed = fft_plan_for_size (forward, n) != nullptr;
    fft_free_array (scratch);
    fft_cleanup (forward);
    fft_free_array (in);

    PartialSynthTable* table = nullptr;
    if (transformed)
    {
        table = new PartialSynthTable;
        table->window_transform.resize (PartialSynthTable::rows * PartialSynthTable::columns);
        for (int r = 0; r < PartialSynthTable::rows; r++)
            for (int j = -4; j <= 4; j++)
                table->window_transform[std::size_t (r * PartialSynthTable::columns + j + 4)] = spectrum[std::abs (512 * j - 2 * r)];
        table->window_transform_pairs.resize (2 * table->window_transform.size());
        for (std::size_t k = 0; k < table->window_transform.size(); k++)
            table->window_transform_pairs[2 * k] = table->window_transform_pairs[2 * k + 1] = table->window_transform[k];

        table->output_window.resize (b);
        for (std::size_t i = 0; i < b; i++)
        {
            const double x = 2.0 * double (i) / double (b) - 1.0;
            table->output_window[(i + h) % b] = float (hann (x) / blackman_harris (x));
        }
    }
    fft_free_array (spectrum);
    return table;
}
} // namespace

const float* PartialSynth::sine_table()
{
    struct Table
    {
        Table()
        {
            for (int k = 0; k < sine_table_size; k++)
                values[k] = float (std::sin (2 * pi * k / double (sine_table_size)));
        }
        float values[sine_table_size];
    };
    static const Table table;
    return table.values;
}

const PartialSynthTable* PartialSynth::table_for (std::size_t b)
{
    if (! usable_block_size (b))
        return nullptr;

    // Tables live until the process ends; they are never freed, so no decoder that outlives
    // static destruction can read a freed table.
    static std::mutex lock;
    static auto* tables = new std::map<std::size_t, PartialSynthTable*>;

    std::lock_guard<std::mutex> guard (lock);
    auto it = tables->find (b);
    if (it != tables->end())
        return it->second;

    PartialSynthTable* table = build_table (b);
    if (table != nullptr)
        (*tables)[b] = table;
    return table;
}

PartialSynth::PartialSynth (std::size_t block_size_, double mix_freq_, bool output_window)
    : block_size (block_size_), mix_freq (mix_freq_)
{
    sine = sine_table();
    if (! usable_block_size (block_size) || ! (mix_freq > 0) || ! std::isfinite (mix_freq))
        return;
    bins_per_hz = 256.0 * double (block_size) / mix_freq;
    mag_norm = 0.5 / double (block_size);

    table = table_for (block_size);
    if (table == nullptr)
        return;

    const int b = int (block_size);
    spectrum = fft_new_array (b);
    block = fft_new_array (b);
    if (spectrum == nullptr || block == nullptr)
        return;

    // Running one inverse transform makes the plan now, so rendering never plans.
    clearFloats ((unsigned int) b + 2, spectrum);
    fft_inverse_real (inverse_fft, b, spectrum, block, nullptr);
    if (fft_plan_for_size (inverse_fft, b) == nullptr)
        return;
    clearFloats ((unsigned int) b + 2, spectrum);
    clearFloats ((unsigned int) b + 2, block);

    window = output_window ? table->output_window.data() : nullptr;
    half_mix_freq = mix_freq * 0.5;
    valid = true;
}

PartialSynth::~PartialSynth()
{
    fft_free_array (spectrum);
    fft_free_array (block);
    fft_cleanup (inverse_fft);
}

void PartialSynth::clear_spectrum()
{
    if (spectrum != nullptr)
        clearFloats ((unsigned int) block_size, spectrum);
}

void PartialSynth::render_folded (int c, const float* v, float re, float im)
{
    // Bins below DC and above Nyquist fold back as the complex conjugates of their mirrors.
    const int b = int (block_size);
    for (int k = 0; k < PartialSynthTable::columns; k++)
    {
        const int t = c - 4 + k;
        if (t > 0 && 2 * t < b)
        {
            spectrum[2 * t] += v[k] * re;
            spectrum[2 * t + 1] += v[k] * im;
        }
        else if (t < 0)
        {
            spectrum[-2 * t] += v[k] * re;
            spectrum[-2 * t + 1] -= v[k] * im;
        }
        else if (t == 0)
        {
            spectrum[0] += 2 * v[k] * re;
        }
        else if (2 * t == b)
        {
            spectrum[1] += 2 * v[k] * re;
        }
        else
        {
            spectrum[2 * (b - t)] += v[k] * re;
            spectrum[2 * (b - t) + 1] -= v[k] * im;
        }
    }
}

void PartialSynth::get_samples (float* out, Mode mode)
{
    const std::size_t h = block_size / 2;
    if (! valid)
    {
        if (mode == Mode::Replace)
            clearFloats ((unsigned int) block_size, out);
        return;
    }

    fft_inverse_real (inverse_fft, int (block_size), spectrum, block, nullptr);

    // The two halves change places; the window is applied on the way.
    if (window == nullptr && mode == Mode::Replace)
    {
        std::memcpy (out, block + h, h * sizeof (float));
        std::memcpy (out + h, block, h * sizeof (float));
    }
    else if (window == nullptr)
    {
        addFloats (out, block + h, out, h);
        addFloats (out + h, block, out + h, h);
    }
    else if (mode == Mode::Replace)
    {
        multiplyFloats (block + h, window + h, out, h);
        multiplyFloats (block, window, out + h, h);
    }
    else
    {
        multiplyAddFloats (out, block + h, window + h, h);
        multiplyAddFloats (out + h, block, window, h);
    }
}

} // namespace VedudIzura
