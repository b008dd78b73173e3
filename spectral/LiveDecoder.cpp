#include "spectral/LiveDecoder.h"

#include "spectral/Audio.h"
#include "spectral/ClearFloats.h"
#include "spectral/FFT.h"
#include "spectral/MelBands.h"
#include "spectral/MorphKit.h"
#include "spectral/NoiseSynth.h"
#include "spectral/PartialSynth.h"
#include "spectral/PolyphaseInterpolator.h"
#include "spectral/SizeMap.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace VedudIzura
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double two_pi = 2 * pi;
constexpr std::size_t chunk_size = 64;
constexpr std::size_t interpolator_padding = 16;
constexpr double fade_start = 0.40816326530612246;   // 18000 / 44100 of the rate
constexpr double fade_width = 0.091836734693877542;  // from there up to half the rate
constexpr float silenced_amplitude = 1e-20f;          // -400 dB
constexpr float max_leading_samples = 0x1p52f;
constexpr double max_frame_index = 0x1p62;

// Entry k = -60 dB * k / 256: the top band below Nyquist fades partials by up to 60 dB. Built once
// per process, by the first decoder (the static's initialisation is thread-safe).
const float* nyquist_fade_table()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t {};
        for (std::size_t k = 0; k < t.size(); ++k)
            t[k] = (float) db_to_factor (-60.0 * (double) k / 256.0);
        return t;
    }();
    return table.data();
}

double wrap_phase (double v)
{
    // A multiplication by the reciprocal instead of the division: the turns may differ in the
    // last bit, far below the float the phase is stored in and the 1/4096 turn it is synthesised at.
    constexpr double inverse_two_pi = 1.0 / two_pi;
    const double turns = v * inverse_two_pi;
    // Truncation through a 64-bit integer is exact in this range and far cheaper than std::trunc
    // on targets without a rounding instruction; the phases here are a few thousand turns at most.
    const double whole = std::abs (turns) < 4.0e15 ? (double) (std::int64_t) turns : std::trunc (turns);
    return (turns - whole) * two_pi;
}

// Below this fraction of a sample past a whole one, the steady path copies the block's samples.
constexpr float copy_fraction = 0.0005f;

// Whether the steady path copies at a read position (never negative). The fraction is taken
// exactly: a copy moves the position by whole samples, so the answer stays the same all through a
// copy, however the renders cut it. Rounded to single precision, a fraction just below the bound
// could round up to it once the whole part has grown, and a run beginning in the middle of a copy
// would drain again.
bool copies_at (double position)
{
    return position - (double) (std::uint64_t) position < (double) copy_fraction;
}

bool is_zero_pitch (float pitch)
{
    const float a = std::abs (pitch);
    return a <= FLT_MIN || a * FLT_EPSILON >= a;
}

bool same_frequency (float a, float b)
{
    if (std::isfinite (a) && std::isfinite (b))
    {
        const float diff = std::abs (a - b);
        return diff <= FLT_MIN || diff <= std::max (std::abs (a), std::abs (b)) * FLT_EPSILON;
    }
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

// --- RenderFrameCodes

void RenderFrameCodes::assign (const std::uint16_t* values, std::size_t count)
{
    data = static_cast<std::uint16_t*> (area->allocate (2 * count));
    size = capacity = count;
    if (count > 0)
        std::memcpy (data, values, 2 * count);
}

void RenderFrameCodes::reserve (std::size_t count)
{
    if (count <= capacity)
        return;
    auto* fresh = static_cast<std::uint16_t*> (area->allocate (2 * count));
    if (size > 0)
        std::memcpy (fresh, data, 2 * size);
    data = fresh;
    capacity = count;
}

void RenderFrameCodes::grow()
{
    reserve (std::max<std::size_t> (16, 2 * capacity));
}

// --- loop rule

std::uint64_t loop_frame_index (std::uint64_t index, const Audio& audio)
{
    const std::int64_t s = audio.loop_start;
    const std::int64_t e = audio.loop_end;
    const auto i = (std::int64_t) std::min<std::uint64_t> (index, (std::uint64_t) INT64_MAX);
    if (s >= i || e < s)
        return index;

    if (audio.loop_type == Audio::FramePingPong)
    {
        if (s == e)
            return (std::uint64_t) s;
        const std::int64_t len = e - s;
        const std::int64_t r = (i - s) % (2 * len);
        return (std::uint64_t) (r < len ? s + r : e + len - r);
    }
    if (audio.loop_type == Audio::FrameForward)
        return (std::uint64_t) (s + (i - s) % (e - s + 1));
    return index;
}

// --- LiveDecoder

void LiveDecoder::AlignedFloats::allocate (std::size_t count)
{
    release();
    data = static_cast<float*> (aligned_malloc (count * sizeof (float), 16, &raw));
    size = data != nullptr ? count : 0;
    if (data != nullptr)
        std::fill (data, data + count, 0.0f);
}

void LiveDecoder::AlignedFloats::release()
{
    std::free (raw);
    raw = nullptr;
    data = nullptr;
    size = 0;
}

LiveDecoder::LiveDecoder (float mix_freq) : note_freq (mix_freq), decoder_mix_freq (mix_freq), fft (std::make_unique<FFT>())
{
    init_tables();
    for (auto& list : partials)
        list.reserve (RenderFrame::max_partials);
    nyquist_fade_table();
    interpolator = &PolyphaseInterpolator::instance();
}

LiveDecoder::~LiveDecoder()
{
    partial_synth.reset();
    noise_synth.reset();
    fft_cleanup (*fft);
    destroy_size_map (fft->plans);
}

std::size_t LiveDecoder::block_size_for (double rate)
{
    std::size_t b = 1;
    while (2.0 * (double) b / rate < 0.04)
        b *= 2;
    return b;
}

void LiveDecoder::set_source (LiveDecoderSource* source)
{
    if (source == current_source)
        return;
    current_source = source;
    audio = nullptr;
}

void LiveDecoder::set_mix_freq (float mix_freq)
{
    decoder_mix_freq = mix_freq;
    if (current_source != nullptr)
        current_source->set_mix_freq (mix_freq);

    block_size = block_size_for (mix_freq);
    partial_synth = std::make_unique<PartialSynth> (block_size, (double) mix_freq, true);
    noise_synth = std::make_unique<NoiseSynth> ((double) mix_freq, block_size);
    sine_buffer.allocate (block_size + block_size / 2);
    noise_buffer_floats.allocate (block_size);

    // A note already playing carries on at the new rate from an empty block, instead of reading
    // positions of the old block size in the new buffers.
    if (audio != nullptr)
        take_model_timing();
    noise_pos = block_size / 2;
    read_pos = (double) (block_size / 2);
    last_pitch = 1;
    for (auto& list : partials)
        list.clear();
}

// The model's frame step and leading samples in output samples, in single precision.
void LiveDecoder::take_model_timing()
{
    frame_step_samples = (double) (audio->frame_step_ms * decoder_mix_freq / 1000.0f);
    const float leading = audio->mix_freq > 0 ? float (audio->zero_values_at_start) * decoder_mix_freq / audio->mix_freq : 0.0f;
    // Held where a double still counts single samples, so the skip over them always ends.
    zero_values_at_start = std::isfinite (leading) && leading > 0 ? (std::uint64_t) std::min (leading, max_leading_samples) : 0;
}

void LiveDecoder::retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag)
{
    if (current_source != nullptr)
    {
        current_source->retrigger (channel, freq, midi_velocity, flag);
        audio = current_source->audio();
    }
    if (audio != nullptr)
    {
        take_model_timing();
        if (sine_buffer.data != nullptr)
            std::fill (sine_buffer.data, sine_buffer.data + sine_buffer.size, 0.0f);
        if (noise_buffer_floats.data != nullptr)
            std::fill (noise_buffer_floats.data, noise_buffer_floats.data + noise_buffer_floats.size, 0.0f);
        noise_pos = block_size / 2;
        read_pos = (double) (block_size / 2);
        time_pos = 0;
        frame_index = 0;
        last_pitch = 1;
        partials[0].clear();
        partials[1].clear();
        old_list = 0;
    }
    note_freq = freq;
}

void LiveDecoder::process (RenderArea& area, std::size_t n, const float* frequencies, float* out)
{
    if (current_source != nullptr)
        audio = current_source->audio();
    if (audio == nullptr)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    render_area = &area;
    while (n > 0 && partial_synth != nullptr && sine_buffer.data != nullptr && noise_buffer_floats.data != nullptr)
    {
        const std::size_t c = std::min (n, chunk_size);
        process_chunk (c, frequencies, out);
        out += c;
        if (frequencies != nullptr)
            frequencies += c;
        n -= c;
    }
    render_area = nullptr;
}

void LiveDecoder::process_chunk (std::size_t c, const float* frequencies, float* out)
{
    float note_freqs[chunk_size];
    const float* f = frequencies;
    if (f == nullptr)
    {
        std::fill (note_freqs, note_freqs + c, note_freq);
        f = note_freqs;
    }

    const std::size_t h = block_size / 2;
    std::size_t i = 0;
    while (i < c)
    {
        if (read_pos >= (double) h)
            frame_step (f[i]);
        if (noise_pos == h)
            noise_step();
        if (time_pos >= (double) zero_values_at_start)
        {
            i += sample_run (c - i, f + i, out + i);
        }
        else
        {
            // The model's leading samples are passed over: the output starts at its first real one.
            // A long lead is crossed in whole hops at once, which leaves every position within its
            // hop as it was; only the last few hops run their frame steps, which fill the blocks
            // that the first real samples are read from.
            const double left = (double) zero_values_at_start - time_pos;
            constexpr double hops_kept = 4;
            if (left > (hops_kept + 1) * (double) h)
                time_pos += std::floor (left / (double) h - hops_kept) * (double) h;
            read_pos += 1;
            time_pos += 1;
            noise_pos += 1;
        }
    }
}

void LiveDecoder::frame_step (float x)
{
    ++decoder_stats.frame_steps;

    const std::size_t b = block_size;
    const std::size_t h = b / 2;
    const double R = decoder_mix_freq;
    float* sine = sine_buffer.data;
    float* noise = noise_buffer_floats.data;

    const double frames = frame_step_samples > 0 ? time_pos / frame_step_samples : 0.0;
    frame_index = frames < max_frame_index ? (std::uint64_t) frames : (std::uint64_t) max_frame_index;
    if (audio->loop_type == Audio::FrameForward || audio->loop_type == Audio::FramePingPong)
        frame_index = loop_frame_index (frame_index, *audio);

    RenderFrame frame (*render_area);
    if (current_source == nullptr || ! current_source->get_frame (frame_index, frame))
    {
        // Silence until a later frame step finds a frame again.
        read_pos = 0;
        std::fill (sine, sine + sine_buffer.size, 0.0f);
        std::fill (noise, noise + h, 0.0f);
        render_area->reset();
        return;
    }

    const float pitch = note_freq > 0 ? x / note_freq : 1.0f;
    auto& old_partials = partials[old_list];
    auto& new_partials = partials[1 - old_list];
    new_partials.clear();
    const double P = pi * (double) b / R;
    const double B = 256.0 * (double) b / R;   // Hz to 1/256 transform bin
    const float* fade = nyquist_fade_table();

    // The synthesised frequency of a partial in Hz, as the partial synthesiser rounds it.
    // For a power-of-two block the division by b is a multiplication by its exact reciprocal.
    const bool power_of_two = (b & (b - 1)) == 0;
    const double inverse_b = 1.0 / (double) b;
    auto hop_phase = [&] (double freq_hz) {
        const int q = (int) (freq_hz * B + 0.5);
        const double bins = q / 256.0;
        return (power_of_two ? bins * inverse_b : bins / (double) b) * R * P;
    };

    std::size_t w = 0;
    const Partial* const old = old_partials.data();
    const std::size_t old_count = old_partials.size();
    const std::size_t count = std::min (frame.freqs.size, frame.mags.size);
    for (std::size_t j = 0; j < count; ++j)
    {
        const float rel = ifreq_decode (frame.freqs[j]);
        float a = idb_decode (frame.mags[j]);

        if ((double) x * rel > R * fade_start)
        {
            const double r = (double) x * rel / R;
            if (r > 0.5)
                break;   // this partial and every higher one would fold
            const int k = (int) ((r - fade_start) * 256 / fade_width + 0.5);
            if (k >= 0 && k <= 255)
                a *= fade[k];
            else if (k > 255)
                a = 0;
        }

        // Silenced partials (a node gain of -12 dB or a weight of 0 leaves them 500 dB down) are
        // not synthesised: they cost nine bins each and would keep a silent voice from being zero.
        if (a <= silenced_amplitude)
            continue;

        const float freq = rel * note_freq;
        float phase = 0;
        if (old_count > 0)
        {
            // The nearest old partial: both lists ascend, so it is never behind the last one's.
            float distance = std::abs (old[w].freq - freq);
            while (w + 1 < old_count)
            {
                const float next = std::abs (old[w + 1].freq - freq);
                if (! (next < distance))
                    break;
                ++w;
                distance = next;
            }
            const auto& o = old[w];
            if (0.95f * o.freq < freq && freq < 1.05f * o.freq)
                phase = (float) wrap_phase (o.phase + hop_phase ((double) o.freq * last_pitch));
        }

        if (new_partials.size() == new_partials.capacity())
            break;   // never grow on the audio thread; the morph already caps its frames
        new_partials.push_back ({ freq, a, phase });
    }

    if (std::abs (last_pitch / pitch - 1.0f) > 0.0005f)
    {
        // Re-make the old frame at the new pitch, phases matched at the current hop.
        ++decoder_stats.rerenders;
        partial_synth->clear_spectrum();
        for (const auto& p : old_partials)
        {
            const double g = (double) pitch * p.freq;
            if (g > R * 0.495)
                continue;
            const double phi = wrap_phase (p.phase + hop_phase ((double) p.freq * last_pitch) - hop_phase (g));
            partial_synth->render_partial (g, p.mag, phi);
        }
        partial_synth->get_samples (sine, PartialSynth::Mode::Replace);
    }
    else
    {
        std::memmove (sine + h - interpolator_padding, sine + b - interpolator_padding, (h + interpolator_padding) * sizeof (float));
    }

    std::fill (sine + b, sine + b + h, 0.0f);
    partial_synth->clear_spectrum();
    for (const auto& p : new_partials)
        partial_synth->render_partial ((double) (p.freq * pitch), p.mag, p.phase);
    partial_synth->get_samples (sine + h, PartialSynth::Mode::Add);

    old_list = 1 - old_list;
    read_pos -= (double) h;

    if (is_zero_pitch (pitch))
    {
        last_pitch = 1;
    }
    else
    {
        read_pos *= (double) (last_pitch / pitch);
        last_pitch = pitch;
    }
    // A pitch that fell far within one hop would move the read position past the new block; at
    // the block's end the next sample runs the next frame step instead.
    read_pos = std::isfinite (read_pos) ? std::clamp (read_pos, 0.0, (double) h) : 0.0;

    if (frame.noise.size == 32)
        std::memcpy (noise_envelope, frame.noise.data, sizeof (noise_envelope));
    else
        std::fill (std::begin (noise_envelope), std::end (noise_envelope), std::uint16_t (0));

    render_area->reset();
}

void LiveDecoder::noise_step()
{
    const std::size_t h = block_size / 2;
    float* noise = noise_buffer_floats.data;
    if (noise_enabled)
    {
        // Switched off throughout this system; kept so the stage can be turned on.
        float* spectrum = partial_synth->spectrum_data();
        float* block = partial_synth->block_data();
        noise_synth->process (noise_envelope, spectrum);
        fft_inverse_real (*fft, (int) block_size, spectrum, block, nullptr);
        for (std::size_t i = 0; i < h; ++i)
        {
            noise[i] = noise[h + i] + block[h + i];
            noise[h + i] = block[i];
        }
    }
    else
    {
        std::fill (noise, noise + h, 0.0f);
    }
    noise_pos = 0;
}

std::size_t LiveDecoder::sample_run (std::size_t m, const float* f, float* out)
{
    const std::size_t h = block_size / 2;
    const float* sine = sine_buffer.data;
    const float* noise = noise_buffer_floats.data;

    // Equal values first, four at a time: the common case. The first that is not equal goes on
    // with the full test.
    bool varying = false;
    std::size_t first = 1;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 f0 = _mm_set1_ps (f[0]);
    while (first + 4 <= m && _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (f + first), f0)) == 15)
        first += 4;
#endif
    for (std::size_t i = first; i < m && ! varying; ++i)
        varying = ! (f[i] == f[0] || same_frequency (f[0], f[i]));

    const double rendered_freq = (double) note_freq * last_pitch;
    const double step = is_zero_pitch (last_pitch) || ! (rendered_freq > 0) || ! std::isfinite (rendered_freq) ? 1.0 : 1.0 / rendered_freq;

    std::size_t count;
    if (! varying && std::abs (f[0] * step - 1.0) < 0.0005)
    {
        const auto e = (std::size_t) read_pos;
        count = std::min ({ h - e, h - (std::size_t) noise_pos, m });
        if (copies_at (read_pos))
        {
            addFloats (noise + noise_pos, sine + h + e, out, count);
            read_pos += (double) count;
            decoder_stats.copied_samples += count;
        }
        else
        {
            // The fractional part drains by 0.0005 per sample until the copy path takes over. It is
            // taken from the position at every sample and the copy takes over at the sample where a
            // new run would start copying, so how the renders cut the stream changes nothing.
            for (std::size_t i = 0; i < count; ++i)
            {
                if (i > 0 && copies_at (read_pos))
                {
                    count = i;
                    break;
                }
                out[i] = (float) interpolator->get_sample (sine, (double) h + read_pos) + noise[noise_pos + i];
                const float frac = std::max (0.0f, (float) read_pos - (float) (std::size_t) read_pos - copy_fraction);
                read_pos = (double) ((float) (std::trunc (read_pos) + 1) + frac);
            }
            decoder_stats.interpolated_samples += count;
        }
    }
    else
    {
        count = std::min (m, h - (std::size_t) noise_pos);
        for (std::size_t i = 0; i < count; ++i)
        {
            out[i] = (float) interpolator->get_sample (sine, (double) h + read_pos) + noise[noise_pos + i];
            const float advance = (float) (f[i] * step);
            read_pos += std::isfinite (advance) && advance > 0 ? advance : 0.0f;
            if (read_pos >= (double) h)
            {
                count = i + 1;
                break;
            }
        }
        decoder_stats.interpolated_samples += count;
    }

    noise_pos += count;
    time_pos += (double) count;
    return count;
}

} // namespace VedudIzura
