/*
 * Breaks one channel of a sample into overlapping frames and describes each by its partials and 32
 * noise levels, which create_audio codes into an Audio. encode runs the stages in a fixed order
 * over the shared list of frames. Stages that treat frames independently use the pool; linking
 * peaks and collecting tracks cross frames and run in sequence. The order matters because
 * frame.spectrum changes its meaning on the way, from measured bins to what the partials leave of
 * them to noise levels.
 */
#include "sources/encoder/Encoder.h"

#include "sources/encoder/EncoderPool.h"
#include "sources/encoder/SineRender.h"
#include "sources/encoder/VectorClones.h"

#include "spectral/FFT.h"
#include "spectral/MelBands.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

namespace VedudIzura
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double two_pi = 2 * pi;
constexpr int noise_bands = 32;

// The FFT arrays and plan cache of one stage.
struct StageFFT
{
    explicit StageFFT (std::uint64_t n) : size (int (n))
    {
        in = fft_new_array (size);
        out = fft_new_array (size);
        if (in == nullptr || out == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
    }
    ~StageFFT() { release(); }
    StageFFT (const StageFFT&) = delete;
    StageFFT& operator= (const StageFFT&) = delete;

    void forward()
    {
        scratch = fft_forward_real (fft, size, in, out, scratch, scratch_size);
        if (scratch == nullptr)
            throw std::bad_alloc();
    }

    // The packed output as N + 2 values: bins 0 to N / 2, (real, imaginary) each.
    void unpack (float* spectrum) const
    {
        // Bins 0 and N / 2 of a real signal have no imaginary part, so the packed form keeps the
        // real value of bin N / 2 in out[1]. For N = 8 the six values of bins 1 to 3 are copied,
        // and out[1] lands at spectrum[8].
        spectrum[0] = out[0];
        spectrum[1] = 0;
        std::memcpy (spectrum + 2, out + 2, size_t (size - 2) * sizeof (float));
        spectrum[size] = out[1];
        spectrum[size + 1] = 0;
    }

    void release()
    {
        fft_free_array (in);
        fft_free_array (out);
        fft_free_array (scratch);
        in = out = scratch = nullptr;
        fft_cleanup (fft);
    }

    int size;
    FFT fft;
    float* in = nullptr;
    float* out = nullptr;
    float* scratch = nullptr;
    int scratch_size = 0;
};

// n floats aligned to 16 bytes, zeroed.
struct WorkBuffer
{
    explicit WorkBuffer (size_t n) : size (n)
    {
        data = static_cast<float*> (aligned_malloc (std::max<size_t> (n, 1) * sizeof (float), 16, &raw));
        if (data == nullptr)
            throw std::bad_alloc();
        clear();
    }
    ~WorkBuffer() { std::free (raw); }
    WorkBuffer (WorkBuffer&& other) noexcept : size (other.size), data (other.data), raw (other.raw)
    {
        other.data = nullptr;
        other.raw = nullptr;
    }
    WorkBuffer (const WorkBuffer&) = delete;
    WorkBuffer& operator= (const WorkBuffer&) = delete;

    void clear() { std::fill (data, data + size, 0.0f); }
    operator float*() { return data; }

    size_t size;
    float* data = nullptr;
    void* raw = nullptr;
};

// Adds every partial of the frame, as stored, to out.
void add_partials (const EncoderBlock& frame, double rate, float* out, size_t n)
{
    std::vector<SineRenderParams> sines;
    sines.reserve (frame.freqs.size());
    for (size_t p = 0; p < frame.freqs.size(); p++)
        sines.push_back ({ rate, frame.freqs[p], frame.phases[p], frame.mags[p], SineRenderParams::Add });
    add_sines (sines.data(), sines.size(), out, n);
}

// The window-weighted sums one partial's fit needs, four samples at a time, so that the
// additions do not wait for each other.
struct WindowedSums
{
    double rest_cosine = 0, rest_sine = 0, sine_cosine = 0, cosine_cosine = 0, sine_sine = 0;
};

// rest already carries the window, so its two sums leave w out, while the three products of sine
// and cosine take it once. With n = 10 the lanes cover 8 values and the last loop 2.
LUMIVANE_VECTOR_CLONES WindowedSums windowed_sums (const double* rest, const float* w, const float* sine, const float* cosine, size_t n)
{
    DoubleLanes rc {}, rs {}, sc {}, cc {}, ss {};
    size_t j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const DoubleLanes sj { sine[j], sine[j + 1], sine[j + 2], sine[j + 3] };
        const DoubleLanes cj { cosine[j], cosine[j + 1], cosine[j + 2], cosine[j + 3] };
        const DoubleLanes wj { w[j], w[j + 1], w[j + 2], w[j + 3] };
        const DoubleLanes rj { rest[j], rest[j + 1], rest[j + 2], rest[j + 3] };
        const DoubleLanes ws = wj * sj, wc = wj * cj;
        rc += rj * cj;
        rs += rj * sj;
        sc += ws * cj;
        cc += wc * cj;
        ss += ws * sj;
    }
    WindowedSums sums { sum_of_lanes (rc), sum_of_lanes (rs), sum_of_lanes (sc), sum_of_lanes (cc), sum_of_lanes (ss) };
    for (; j < n; j++)
    {
        const double sj = sine[j], cj = cosine[j], wj = w[j];
        sums.rest_cosine += rest[j] * cj;
        sums.rest_sine += rest[j] * sj;
        sums.sine_cosine += wj * sj * cj;
        sums.cosine_cosine += wj * cj * cj;
        sums.sine_sine += wj * sj * sj;
    }
    return sums;
}

float magnitude (const float* pair)
{
    return std::sqrt (pair[0] * pair[0] + pair[1] * pair[1]);
}

bool finite_partial (float freq, float mag, float phase)
{
    return std::isfinite (freq) && std::isfinite (mag) && std::isfinite (phase);
}
} // namespace

// Brings a phase into the range from 0 to 2 pi, negative ones included: -pi / 2 has floor (-0.25)
// = -1 and becomes 3 pi / 2. A tiny negative phase can round to 2 pi itself.
double wrap_phase (double phase)
{
    return phase - two_pi * std::floor (phase / two_pi);
}

// Gives the root of the mean power in each band, scaled by norm. The bands are equally wide in
// mel, from 30 to 4030, so 32 of them span 125 mel each. spectrum holds (real, imaginary) pairs.
std::vector<double> noise_band_levels (double rate, const std::vector<double>& spectrum, int band_count, double norm)
{
    std::vector<double> levels (size_t (std::max (band_count, 0)), 0.0);
    if (band_count <= 0)
        return levels;

    const size_t count = spectrum.size();
    const double length = double (count);
    auto freq_at = [&] (size_t i) { return double (i) * (rate / 2) / length; };

    size_t i = 0;
    const double lo = mel_to_freq (30);
    // Bins below the first band are skipped in whole pairs, so i stays on a real part. An empty
    // spectrum makes freq_at NaN; both loops then end at once and the levels stay 0.
    while (freq_at (i) < lo)
        i += 2;

    for (int j = 0; j < band_count; j++)
    {
        const double hi = mel_to_freq (30 + double (j + 1) * 4000.0 / band_count);
        double level = 0;
        size_t used = 0;
        // i runs on from band to band, so a bin counts in one band at most. Past the end of the
        // spectrum it still advances, adding nothing, until it reaches hi; a band without bins
        // gets level 0.
        while (hi > freq_at (i))
        {
            if (i + 1 < count)
            {
                level += spectrum[i] * spectrum[i] + spectrum[i + 1] * spectrum[i + 1];
                used++;
            }
            i += 2;
        }
        if (used > 0)
            level = std::sqrt (level / norm / double (used));
        levels[size_t (j)] = level;
    }
    return levels;
}

Encoder::Encoder (const EncoderSettings& s) : settings (s)
{
}

// Latches the first positive answer, so a cancel function that answers true once stops the
// remaining stages too.
bool Encoder::cancelled()
{
    if (! cancel_seen && settings.should_cancel())
        cancel_seen = true;
    return cancel_seen;
}

// Polls at some items alone: every = 64 and offset = 1 ask at items 63, 127 and so on. Items in
// between answer true even after a cancel, which is why encode calls cancelled() after each stage.
bool Encoder::keep_going (size_t item, size_t every, size_t offset)
{
    return ! ((item + offset) % every == 0 && cancelled());
}

// False means cancelled, and the frames are then incomplete. Without track_partials the partial
// lists stay empty and the noise is measured on the full spectrum.
bool Encoder::encode (const SampleData& input, int channel, int refinement_level, bool track_partials)
{
    analyse_frames (input, channel);
    if (cancelled())
        return false;

    if (track_partials)
    {
        find_peaks();
        if (cancelled())
            return false;
        connect_peaks();
        if (cancelled())
            return false;
        collect_tracks();
        // The partial lists hold everything later stages read from the peaks.
        std::vector<std::vector<SpectralPeak>>().swap (peaks);
        if (cancelled())
            return false;
        refine_partials (refinement_level);
        if (cancelled())
            return false;
        subtract_partials();
        if (cancelled())
            return false;
    }

    measure_noise();
    if (cancelled())
        return false;

    order_partials();
    return ! cancelled();
}

// ---------------------------------------------------------------- short-time analysis

void Encoder::analyse_frames (const SampleData& input, int channel)
{
    const size_t channels = size_t (std::max (input.get_n_channels(), 1));
    original_samples.clear();
    for (size_t i = size_t (std::max (channel, 0)); i < input.get_n_values(); i += channels)
        original_samples.push_back (input.get_sample (i));

    const std::uint64_t frame_size = settings.frame_size;
    const std::uint64_t frame_step = settings.frame_step;
    const std::uint64_t block_size = settings.block_size;

    // With a frame of 1024 and a step of 256 there are 896 zeros in front, so frame 0 holds the
    // first 128 sample values at its end. Markers are later shifted by the same count.
    zero_values_at_start = frame_size - frame_step / 2;
    SampleData padded (original_samples, 1, input.get_mix_freq(), input.get_bit_depth());
    padded.insert_front (size_t (zero_values_at_start), 0.0f);
    sample_count = padded.get_n_values();

    frames.clear();
    // A zero step would divide by zero below, and a short window would be read past its end. The
    // frames stay empty and the later stages find nothing to do.
    if (frame_step == 0 || frame_size == 0 || settings.window.size() < block_size)
        return;

    const std::uint64_t n = fft_size();
    const std::vector<float>& values = padded.get_samples();
    struct Scratch
    {
        Scratch (std::uint64_t n, std::uint64_t block_size) : fft (n), block (block_size) {}
        StageFFT fft;
        std::vector<float> block;
    };
    SlotScratch<Scratch> scratch (pool);

    // Rounds up, so that the last frame still begins inside the padded sample: 1000 values at a
    // step of 256 give 4 frames, the last from 768.
    frames.resize (size_t ((sample_count + frame_step - 1) / frame_step));
    run_items (pool, frames.size(), [&] (size_t i, int slot) {
        auto& [fft, block] = scratch.at (slot, n, block_size);
        const std::uint64_t pos = i * frame_step;
        for (std::uint64_t j = 0; j < block_size; j++)
            block[j] = pos + j < sample_count ? values[pos + j] : 0.0f;

        EncoderBlock& frame = frames[i];
        frame.frame_samples.assign (block.begin(), block.begin() + std::ptrdiff_t (frame_size));

        for (std::uint64_t j = 0; j < block_size; j++)
            block[j] *= settings.window[j];

        // The frame's centre lands on index 0; the values it does not reach are zero.
        const std::uint64_t shift = n - frame_size / 2;
        // For n = 16 and a frame and block of 8, shift is 12: block[0] goes to 12, block[4] to 0
        // and block[7] to 3.
        for (std::uint64_t j = 0; j < block_size; j++)
            fft.in[(shift + j) % n] = block[j];
        // The array is reused from frame to frame, so the gap left by the block is cleared, 4 to
        // 11 in that example. A block as long as the transform gives after == shift and an empty
        // fill.
        const std::uint64_t after = (shift + block_size) % n;
        if (after <= shift)
            std::fill (fft.in + after, fft.in + shift, 0.0f);
        else
        {
            std::fill (fft.in, fft.in + shift, 0.0f);
            std::fill (fft.in + after, fft.in + n, 0.0f);
        }
        fft.forward();

        frame.spectrum.resize (n + 2);
        fft.unpack (frame.spectrum.data());
    }, [this] (size_t i) { return keep_going (i, 64, 1); });
}

// ---------------------------------------------------------------- peaks

void Encoder::find_peaks()
{
    const std::uint64_t frame_size = settings.frame_size;
    const std::uint64_t n = fft_size();
    const std::uint64_t half = n / 2;
    const double rate = settings.mix_freq;

    double window_sum = 0;
    for (std::uint64_t j = 0; j < frame_size && j < settings.window.size(); j++)
        window_sum += settings.window[j];
    // A sine of amplitude A peaks at A times half the window's sum, so this factor turns a bin's
    // magnitude back into an amplitude.
    const double norm = 2 / window_sum;

    double peak_width = EncoderSettings::default_peak_width;
    settings.get_number ("peak-width", peak_width);

    peaks.assign (frames.size(), {});

    // The largest of the frames' largest magnitudes is the largest of all, in any order.
    std::vector<double> frame_max (frames.size(), 0.0);
    run_items (pool, frames.size(), [&] (size_t i, int) {
        const auto& spectrum = frames[i].spectrum;
        double largest = 0;
        for (std::uint64_t k = 1; k < half && 2 * k + 1 < spectrum.size(); k++)
            largest = std::max (largest, double (magnitude (&spectrum[2 * k])));
        frame_max[i] = largest;
    }, [] (size_t) { return true; });
    double max_mag = 0;
    for (const double largest : frame_max)
        max_mag = std::max (max_mag, largest);

    SlotScratch<std::vector<double>> scratch (pool);
    run_items (pool, frames.size(), [&] (size_t i, int slot) {
        std::vector<double>& m = scratch.at (slot, half + 2, 0.0);
        const float* x = frames[i].spectrum.data();
        if (frames[i].spectrum.size() >= n + 2)
        {
            for (std::uint64_t k = 0; k < half; k++)
                m[k] = magnitude (x + 2 * k);
            // Two zero bins past the end let the peak tests read m[k + 1] and m[k + 2] up to k =
            // half - 1.
            m[half] = 0;
            m[half + 1] = 0;

            for (std::uint64_t k = 1; k < half; k++)
            {
                // A peak must rise strictly from the left. In a silent sample nothing does, so the
                // divisions by max_mag below are not reached with 0.
                if (! (m[k] > m[k - 1]))
                    continue;
                bool plateau = false;
                if (! (m[k] > m[k + 1]))
                {
                    // Two equal bins at the top with a fall after them still count as one peak.
                    // The tolerance is finer than the spacing of float magnitudes, so it amounts
                    // to equality.
                    plateau = m[k] * 1.00000001 > m[k + 1] && m[k + 1] * 1.00000001 > m[k] && m[k] > m[k + 2];
                    if (! plateau)
                        continue;
                }

                const double db = factor_to_db (m[k] / max_mag, -100.0);
                if (! (db > -90))
                    continue;

                // The width comes from walking down both flanks. For magnitudes 3 1 2 5 2 1 3 with
                // k = 3, o ends at 0 and u at 5, which is 5 bins. Zero padding spreads a peak over
                // more bins, hence the scaling by frame_size / n.
                std::uint64_t o = k - 1;
                while (o > 0 && m[o + 1] > m[o])
                    o--;
                std::uint64_t u = k;
                while (u + 1 < half && m[u + 1] > m[u + 2])
                    u++;
                u++;
                if (! (double (u - o) * double (frame_size) / double (n) > peak_width))
                    continue;

                // A parabola through three neighbouring dB values places the top between bins.
                // With a = -6, db = 0 and b = -4, e is 1 and q is -5, so f = 0.1 bins to the right
                // and peak_db = 0.05. A plateau gives f = 0.5, the middle between its two bins.
                const double a = factor_to_db (m[k - 1] / max_mag, -100.0);
                const double b = factor_to_db (m[k + 1] / max_mag, -100.0);
                const double e = (b - a) / 2;
                const double q = (a + b - 2 * db) / 2;
                const double f = -e / (2 * q);
                const double peak_db = q * f * f + e * f + db;

                const double freq = (double (k) + f) * rate / double (n);
                const double mag = std::pow (10.0, peak_db / 20) * max_mag * norm;

                auto parabola = [f] (double minus, double centre, double plus) {
                    return ((plus + minus - 2 * centre) / 2) * f * f + ((plus - minus) / 2) * f + centre;
                };
                // Real and imaginary part are interpolated at f separately and the angle is taken
                // afterwards, since angles that wrap cannot be interpolated directly.
                const double re = parabola (x[2 * (k - 1)], x[2 * k], x[2 * (k + 1)]);
                const double im = parabola (x[2 * (k - 1) + 1], x[2 * k + 1], x[2 * (k + 1) + 1]);
                // atan2 yields a cosine's phase at the frame centre; pi / 2 makes it a sine's, and
                // the last term moves it back to the frame's first value, where the stored phases
                // apply.
                const double phase = wrap_phase (std::atan2 (im, re) + pi / 2 - two_pi * freq * double (frame_size - 1) / (2 * rate));

                // Peaks at 10 Hz or below are dropped, which also keeps the division by freq in
                // connect_peaks away from 0.
                if (freq > 10)
                {
                    SpectralPeak peak;
                    peak.frame = i;
                    peak.spectrum_pos = 2 * k;
                    peak.freq = freq;
                    peak.mag = mag;
                    peak.db = db;
                    peak.phase = phase;
                    peaks[i].push_back (peak);
                }
                if (plateau)
                    k++;   // the plateau's second bin is the same peak
            }
        }
    }, [this] (size_t i) { return keep_going (i, 16); });
}

// Links a peak to at most one in the next frame. next and prev point into the lists of peaks, so
// no list may be resized or reordered until collect_tracks is done; by_freq therefore sorts
// pointers.
void Encoder::connect_peaks()
{
    auto by_freq = [] (std::vector<SpectralPeak>& list) {
        std::vector<SpectralPeak*> sorted;
        sorted.reserve (list.size());
        for (auto& p : list)
            sorted.push_back (&p);
        std::stable_sort (sorted.begin(), sorted.end(), [] (const SpectralPeak* x, const SpectralPeak* y) { return x->freq < y->freq; });
        return sorted;
    };

    for (size_t i = 0; i + 1 < peaks.size(); i++)
    {
        const auto from = by_freq (peaks[i]);
        const auto to = by_freq (peaks[i + 1]);
        if (to.empty())
            continue;

        std::vector<SpectralPeak*> candidate (to.size(), nullptr);
        std::vector<double> distance (to.size(), 0.0);
        size_t r = 0;
        for (SpectralPeak* a : from)
        {
            // Both lists ascend, so r never moves back. It stops at the last peak below a, or at
            // the first one, and s becomes the closer of r and r + 1, the lower on a tie.
            while (r + 1 < to.size() && a->freq > to[r + 1]->freq)
                r++;
            size_t s = r;
            if (r + 1 < to.size() && std::abs (a->freq - to[r + 1]->freq) < std::abs (a->freq - to[r]->freq))
                s = r + 1;
            // The distance is relative: from 440 Hz, 460 Hz is 0.045 away and can be linked, 465
            // Hz is 0.057 away and cannot. When several peaks want one successor the closest gets
            // it, and the others end their tracks.
            const double d = std::abs (a->freq - to[s]->freq) / a->freq;
            if (d < 0.05 && (candidate[s] == nullptr || d < distance[s]))
            {
                candidate[s] = a;
                distance[s] = d;
            }
        }
        for (size_t s = 0; s < to.size(); s++)
            if (candidate[s] != nullptr)
            {
                candidate[s]->next = to[s];
                to[s]->prev = candidate[s];
            }
    }
}

// Follows next from each peak not yet visited. Frames are taken in time order, so such a peak
// starts its track: a predecessor would have marked it already.
void Encoder::collect_tracks()
{
    std::vector<std::vector<char>> visited (peaks.size());
    for (size_t i = 0; i < peaks.size(); i++)
        visited[i].assign (peaks[i].size(), 0);

    std::vector<SpectralPeak*> track;
    for (size_t i = 0; i < peaks.size(); i++)
    {
        for (size_t index = 0; index < peaks[i].size(); index++)
        {
            if (visited[i][index])
                continue;
            track.clear();
            double max_db = -100;
            for (SpectralPeak* p = &peaks[i][index]; p != nullptr; p = p->next)
            {
                visited[p->frame][size_t (p - peaks[p->frame].data())] = 1;
                max_db = std::max (max_db, p->db);
                track.push_back (p);
            }
            if (max_db > -90)
                for (const SpectralPeak* p : track)
                {
                    // One track adds to many frames, so this stage stays on one thread. The lists
                    // are in track order, not by frequency, until order_partials sorts them.
                    auto& frame = frames[p->frame];
                    frame.freqs.push_back (float (p->freq));
                    frame.mags.push_back (float (p->mag));
                    frame.phases.push_back (float (p->phase));
                }
        }
        if (i % 64 == 0 && cancelled())
            return;
    }
}

// ---------------------------------------------------------------- refinement, residual, noise

// The work arrays of one thread's refits, each as long as a frame.
struct Encoder::RefitScratch
{
    static constexpr size_t group = 8;   // partials rendered side by side

    explicit RefitScratch (size_t n) : sum (n), rest (n)
    {
        for (size_t k = 0; k < group; k++)
        {
            sines.emplace_back (n);
            cosines.emplace_back (n);
        }
    }

    WorkBuffer sum;
    std::vector<double> rest;
    std::vector<WorkBuffer> sines, cosines;
    std::vector<size_t> order;
};

void Encoder::refine_partials (int level)
{
    SlotScratch<RefitScratch> scratch (pool);
    run_items (pool, frames.size(), [&] (size_t i, int slot) {
        if (level > 0)
            refit_frame (frames[i], scratch.at (slot, size_t (settings.frame_size)));
    }, [this] (size_t i) { return keep_going (i, 1); });
}

void Encoder::refit_frame (EncoderBlock& frame)
{
    RefitScratch scratch (size_t (settings.frame_size));
    refit_frame (frame, scratch);
}

// Keeps each partial's frequency and fits its amplitude and phase again, by weighted least
// squares, to the frame less the other partials' estimates. A frame or window that is too short
// leaves the partials unchanged.
void Encoder::refit_frame (EncoderBlock& frame, RefitScratch& scratch)
{
    const size_t n = size_t (settings.frame_size);
    const double rate = settings.mix_freq;
    const float* w = settings.window.data();
    const float* s = frame.frame_samples.data();
    if (frame.frame_samples.size() < n || settings.window.size() < n)
        return;

    double wsum = 0;
    for (size_t j = 0; j < n; j++)
        wsum += w[j];

    // The frame minus every partial's stored estimate, windowed. The stored estimates stay in
    // this sum throughout, so each partial's fit depends on nothing but its own values.
    const size_t partials = frame.freqs.size();
    std::vector<double>& rest = scratch.rest;
    {
        WorkBuffer& sum = scratch.sum;
        sum.clear();
        add_partials (frame, rate, sum, n);
        for (size_t j = 0; j < n; j++)
            rest[j] = double (w[j]) * (double (s[j]) - double (sum.data[j]));
    }

    // Partials in the order of their stored amplitude, loudest first (the first on a tie);
    // those not above 0 are dropped.
    std::vector<size_t>& order = scratch.order;
    order.clear();
    for (size_t p = 0; p < partials; p++)
        if (frame.mags[p] > 0)
            order.push_back (p);
    std::stable_sort (order.begin(), order.end(), [&] (size_t x, size_t y) { return frame.mags[x] > frame.mags[y]; });

    constexpr size_t group = RefitScratch::group;
    std::vector<WorkBuffer>& sines = scratch.sines;
    std::vector<WorkBuffer>& cosines = scratch.cosines;
    float* sine_out[group];
    float* cosine_out[group];
    SineRenderParams pairs[group];

    // Results go to new lists, because the fits of later groups still read the stored frequencies,
    // amplitudes and phases.
    std::vector<float> new_freqs, new_mags, new_phases;
    new_freqs.reserve (order.size());
    new_mags.reserve (order.size());
    new_phases.reserve (order.size());

    for (size_t first = 0; first < order.size(); first += group)
    {
        const size_t count = std::min (group, order.size() - first);
        for (size_t k = 0; k < count; k++)
        {
            // S and C: sin and cos of the phase measured from the frame centre.
            const double f = frame.freqs[order[first + k]];
            pairs[k] = { rate, f, wrap_phase (-two_pi * f * double (n - 1) / (2 * rate)), 1.0, SineRenderParams::Replace };
            // Replace mode writes every value of a pair that renders at all.
            if (! sine_renders (pairs[k]))
            {
                sines[k].clear();
                cosines[k].clear();
            }
            sine_out[k] = sines[k];
            cosine_out[k] = cosines[k];
        }
        render_sine_pairs (pairs, count, sine_out, cosine_out, n);

        for (size_t k = 0; k < count; k++)
        {
            const size_t b = order[first + k];
            const double f = frame.freqs[b];
            const double a = frame.mags[b];
            const double start = pairs[k].phase;
            const WindowedSums sums = windowed_sums (rest.data(), w, sine_out[k], cosine_out[k], n);

            // The partial's own old estimate, a sin (phase + j w) = a (S cos d + C sin d), goes
            // back into the frame it is fitted to; cos 2 theta = C^2 - S^2.
            const double d = double (frame.phases[b]) - start;
            const double own_c = a * (std::cos (d) * sums.sine_cosine + std::sin (d) * sums.cosine_cosine);
            const double own_s = a * (std::cos (d) * sums.sine_sine + std::sin (d) * sums.sine_cosine);
            const double gc = sums.rest_cosine + own_c;
            // The fit is h C - y S, which equals a cosine of amplitude sqrt (h^2 + y^2) advanced
            // by atan2 (y, h); the minus sign here matches the one before y.
            const double gs = -(sums.rest_sine + own_s);
            const double t = sums.cosine_cosine - sums.sine_sine;

            // wsum + t is twice the weighted sum of C^2, wsum - t twice that of S^2: with wsum =
            // 100 and t = 20, h is gc / 60 and y is gs / 40. The cross sum of S and C is left out
            // here; it is 0 for a window symmetric about the centre.
            const double h = 2 / (wsum + t) * gc;
            const double y = 2 / (wsum - t) * gs;
            const float mag = float (std::sqrt (h * h + y * y));
            const float phase = float (wrap_phase (std::atan2 (y, h) + pi / 2 - two_pi * f * double (n - 1) / (2 * rate)));

            // Close to Nyquist wsum - t nears 0: such a fit says nothing.
            if (! finite_partial (float (f), mag, phase))
                continue;
            new_freqs.push_back (float (f));
            new_mags.push_back (mag);
            new_phases.push_back (phase);
        }
    }

    frame.freqs = std::move (new_freqs);
    frame.mags = std::move (new_mags);
    frame.phases = std::move (new_phases);
}

// Removes the partials from each spectrum by magnitude and leaves the rest to measure_noise. They
// are rendered from the refitted values and windowed like the frame, so that both spectra have the
// same scale.
void Encoder::subtract_partials()
{
    const size_t frame_size = size_t (settings.frame_size);
    const std::uint64_t n = fft_size();
    const std::uint64_t half = n / 2;
    const double rate = settings.mix_freq;
    const float* w = settings.window.data();
    if (frames.empty() || settings.window.size() < frame_size)
        return;

    struct Scratch
    {
        Scratch (std::uint64_t n, size_t frame_size) : fft (n), q (frame_size), partials_spectrum (n + 2)
        {
            std::fill (fft.in + frame_size, fft.in + n, 0.0f);   // never written
        }
        StageFFT fft;
        WorkBuffer q;
        std::vector<float> partials_spectrum;
    };
    SlotScratch<Scratch> scratch (pool);

    run_items (pool, frames.size(), [&] (size_t i, int slot) {
        auto& [fft, q, partials_spectrum] = scratch.at (slot, n, frame_size);
        auto& frame = frames[i];
        if (frame.spectrum.size() >= n + 2)
        {
            q.clear();
            add_partials (frame, rate, q, frame_size);

            // Only magnitudes are compared, so the frame is not rotated here.
            for (size_t j = 0; j < frame_size; j++)
                fft.in[j] = q.data[j] * w[j];
            fft.forward();
            fft.unpack (partials_spectrum.data());

            float* x = frame.spectrum.data();
            for (std::uint64_t k = 0; k < half; k++)
            {
                // A bin keeps its angle and loses magnitude, down to 0 at most: (0.3, 0.4) has
                // magnitude 0.5, and with 0.3 taken away becomes (0.12, 0.16). An empty bin is
                // skipped to avoid 0 / 0.
                const float m = magnitude (x + 2 * k);
                if (m > 0)
                {
                    const float left = std::max (0.0f, m - magnitude (&partials_spectrum[2 * k]));
                    x[2 * k] = x[2 * k] / m * left;
                    x[2 * k + 1] = x[2 * k + 1] / m * left;
                }
            }
        }
    }, [this] (size_t i) { return keep_going (i, 8); });
}

void Encoder::measure_noise()
{
    const size_t frame_size = size_t (settings.frame_size);
    const std::uint64_t n = fft_size();
    double norm = 0;
    for (size_t j = 0; j < frame_size && j < settings.window.size(); j++)
        norm += double (settings.window[j]) * double (settings.window[j]);
    // Window energy times half the rate: dividing a bin's power by it gives a density that does
    // not depend on the window's length.
    norm *= double (settings.mix_freq) * 0.5;

    const double sqrt2 = std::sqrt (2.0);
    SlotScratch<std::vector<double>> scratch (pool);
    run_items (pool, frames.size(), [&] (size_t i, int slot) {
        std::vector<double>& values = scratch.at (slot);
        auto& frame = frames[i];
        values.assign (frame.spectrum.begin(), frame.spectrum.end());
        if (values.size() >= n + 2)
        {
            // Bins 0 and N / 2 occur once in the full spectrum while the others stand for a
            // mirrored pair, so their power is halved to match.
            values[0] /= sqrt2;
            values[n] /= sqrt2;
        }
        const auto levels = noise_band_levels (settings.mix_freq, values, noise_bands, norm);
        std::vector<float> (levels.begin(), levels.end()).swap (frame.spectrum);   // frees the spectrum
    }, [this] (size_t i) { return keep_going (i, 8); });
}

void Encoder::order_partials()
{
    struct Partial
    {
        float freq, mag, phase;
    };
    SlotScratch<std::vector<Partial>> scratch (pool);
    run_items (pool, frames.size(), [&] (size_t i, int slot) {
        std::vector<Partial>& sorted = scratch.at (slot);
        auto& frame = frames[i];
        sorted.clear();
        const size_t count = std::min ({ frame.freqs.size(), frame.mags.size(), frame.phases.size() });
        for (size_t p = 0; p < count; p++)
        {
            const Partial partial { frame.freqs[p], frame.mags[p], frame.phases[p] };
            // Drops partials that are not finite or too faint for a normal float. One record per
            // partial is sorted, so that the three lists keep matching by index.
            if (finite_partial (partial.freq, partial.mag, partial.phase) && std::abs (partial.mag) > FLT_MIN)
                sorted.push_back (partial);
        }
        std::stable_sort (sorted.begin(), sorted.end(), [] (const Partial& a, const Partial& b) { return a.freq < b.freq; });

        frame.freqs.clear();
        frame.mags.clear();
        frame.phases.clear();
        for (const auto& partial : sorted)
        {
            frame.freqs.push_back (partial.freq);
            frame.mags.push_back (partial.mag);
            frame.phases.push_back (partial.phase);
        }
    }, [] (size_t) { return true; });
}

// ---------------------------------------------------------------- model

void Encoder::set_loop (int type, int start, int end)
{
    loop_type = type;
    loop_start = start;
    loop_end = end;
}

// Builds a model from the finished frames without changing them, so one analysis can serve several
// calls with different loops. The caller owns the result.
Audio* Encoder::create_audio() const
{
    auto* audio = new Audio;
    const double f0 = settings.fundamental_freq;
    const double rate = settings.mix_freq;
    const double centre_offset = double (settings.frame_size > 0 ? settings.frame_size - 1 : 0);

    audio->contents.resize (frames.size());
    for (size_t i = 0; i < frames.size(); i++)
    {
        const auto& frame = frames[i];
        auto& out = audio->contents[i];
        const size_t count = std::min ({ frame.freqs.size(), frame.mags.size(), frame.phases.size() });
        for (size_t p = 0; p < count; p++)
        {
            const double freq = frame.freqs[p];
            // Frequencies are stored as 16-bit codes of their ratio to the root. A partial outside
            // the range is dropped with all three values, so the lists stay equally long.
            const int code = freq_to_ifreq (freq / f0);
            if (code <= 0 || code >= 65535)
                continue;   // the ratio lies outside the code range
            // The code rounds the frequency, and the phase makes up for it: 440 Hz decoded as 439
            // Hz, with centre_offset 1000 at 48000 Hz, adds 2 pi * 1000 / 96000 = 0.065 radians.
            const double decoded = f0 * double (ifreq_decode (std::uint16_t (code)));
            // The start phase a sine at the decoded frequency needs to meet the measured one at the frame centre.
            const double phase = wrap_phase (frame.phases[p] + two_pi * (freq - decoded) * centre_offset / (2 * rate));
            // Adding 0.5 rounds to the nearest step: pi gives 32768.5 and is stored as 32768.
            // Phases within half a step of 2 pi would reach 65536, so the clamp holds them at
            // 65535.
            const double phase_code = phase / two_pi * 65536 + 0.5;

            out.freqs.push_back (std::uint16_t (code));
            out.mags.push_back (factor_to_idb (frame.mags[p]));
            out.phases.push_back (std::uint16_t (std::clamp (phase_code, 0.0, 65535.0)));
        }
        for (float level : frame.spectrum)
            out.noise.push_back (factor_to_idb (level));
    }

    audio->fundamental_freq = float (f0);
    audio->mix_freq = settings.mix_freq;
    audio->frame_size_ms = settings.frame_size_ms;
    audio->frame_step_ms = settings.frame_step_ms;
    audio->zeropad = settings.zeropad;
    audio->zero_values_at_start = int (zero_values_at_start);
    audio->sample_count = int (sample_count);
    audio->original_samples = original_samples;
    // A loop without a type or with a negative position leaves the model's own defaults in place.
    // The positions are those given to set_loop, not frames of the model.
    if (loop_start >= 0 && loop_end >= 0 && loop_type != 0)
    {
        audio->loop_type = loop_type;
        audio->loop_start = loop_start;
        audio->loop_end = loop_end;
    }
    return audio;
}

} // namespace VedudIzura
