/*
 * Estimates a sample's pitch as a fractional MIDI note, or -1 when cancelled or when no
 * fundamental is found. The signal is cut into overlapping segments at several window lengths; the
 * spectral peaks of each segment are rendered back as sines, and the length with the best
 * signal-to-error ratio is kept. Each of its segments then yields a fundamental through a harmonic
 * mismatch search, and a weighted vote over a grid of notes merges them. Work is spread over the
 * pool's slots, each with its own scratch buffers, while sums are taken in position order so that
 * threading does not change the result.
 */
#include "sources/encoder/PitchDetection.h"

#include "sources/encoder/Encoder.h"
#include "sources/encoder/EncoderPool.h"
#include "sources/encoder/SineRender.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace VedudIzura
{

namespace
{
constexpr double pi = 3.14159265358979323846;
// The ascending order matters: a resolution's index settles equal scores in favour of the shorter
// window.
constexpr int resolutions_ms[] = { 5, 10, 20, 40, 80, 160 };

// A fractional MIDI note in Hz.
double note_frequency (double note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12);
}

// One segment's fundamental in Hz, and the sum of its peak magnitudes as its say in the vote.
struct Estimate
{
    double freq;
    double weight;
};

// The weighted sum of absolute distances in Hz. It is lowest near the weighted median of the
// estimates, so a few far outliers pull less than they would with squared distances. Estimates
// outside [lo, hi] have no say.
double note_cost (const std::vector<Estimate>& estimates, double note, double lo, double hi)
{
    const double target = note_frequency (note);
    double cost = 0;
    for (const auto& e : estimates)
        if (e.freq >= lo && e.freq <= hi)
            cost += std::abs (e.freq - target) * e.weight;
    return cost;
}
} // namespace

// ---------------------------------------------------------------- segment transforms

SegmentTransform::~SegmentTransform()
{
    fft_free_array (in);
    fft_free_array (out);
    fft_free_array (scratch);
}

// Grows the arrays but never shrinks them, so one transform can serve segments of different
// lengths. Growing discards the old contents.
void SegmentTransform::reserve (int n)
{
    if (n <= capacity)
        return;
    fft_free_array (in);
    fft_free_array (out);
    in = fft_new_array (n);
    out = fft_new_array (n);
    capacity = n;
    if (in == nullptr || out == nullptr)
    {
        // With the capacity back at 0, a later call tries to allocate again instead of relying on
        // a missing array.
        capacity = 0;
        throw std::bad_alloc();
    }
}

std::vector<SegmentPeak> find_segment_peaks (SegmentTransform& t, double rate, const float* x, const float* w, size_t n)
{
    std::vector<SegmentPeak> peaks;
    if (n == 0)
        return peaks;

    // The smallest power of two above 4n, such as 1024 for 221 samples or 8192 for 1921. This zero
    // padding puts several bins on each peak, which the width test and the parabolas below need.
    size_t c = 2;
    while (c <= 4 * n)
        c *= 2;
    t.reserve (int (c));

    // The segment's centre lands on index 0: its second half goes to the start, its first half
    // to the end.
    float wsum = 0;
    for (size_t j = 0; j < n; j++)
        wsum += w[j];
    // With n = 5 the centre is 2: samples 2 to 4 go to indices 0 to 2, samples 0 and 1 to the last
    // two. Phases then refer to the centre, so the real and imaginary parts vary smoothly across a
    // peak and can be interpolated.
    const size_t centre = n / 2;
    for (size_t j = centre; j < n; j++)
        t.in[j - centre] = x[j] * w[j];
    // The array is reused, so the gap must be cleared of the previous segment's values.
    std::fill (t.in + (n - centre), t.in + (c - centre), 0.0f);
    for (size_t j = 0; j < centre; j++)
        t.in[c - centre + j] = x[j] * w[j];
    t.scratch = fft_forward_real (t.fft, int (c), t.in, t.out, t.scratch, t.scratch_size);
    if (t.scratch == nullptr)
        throw std::bad_alloc();
    const float* s = t.out;

    const size_t half = c / 2;
    std::vector<float> m (half);
    for (size_t i = 0; i < half; i++)
        m[i] = std::sqrt (s[2 * i] * s[2 * i] + s[2 * i + 1] * s[2 * i + 1]);   // m[0] mixes DC and Nyquist

    // Bin 0's second packed value is the Nyquist value; its own imaginary part is 0.
    auto re = [s] (size_t k) { return double (s[2 * k]); };
    auto im = [s] (size_t k) { return k == 0 ? 0.0 : double (s[2 * k + 1]); };
    // A sine of amplitude A peaks at A * wsum / 2 in the spectrum; this factor undoes that.
    const double scale = 2.0 / double (wsum);

    // The upper limit keeps m[k + 2] inside the array.
    for (size_t k = 1; k + 2 < half; k++)
    {
        if (! (m[k] > m[k - 1]))
            continue;
        // Two equal top bins count as one peak, on the lower bin: in 1, 3, 3, 2 the first 3 passes
        // here and the second fails the test above.
        if (! (m[k] > m[k + 1] || (m[k] == m[k + 1] && m[k + 1] > m[k + 2])))
            continue;

        // h and r walk down the two flanks for as long as the magnitude falls, which measures the
        // peak's width.
        size_t h = k - 1;
        while (h > 0 && m[h + 1] > m[h])
            h--;
        size_t r = k + 1;
        while (r < half - 1 && m[r] > m[r + 1])
            r++;

        // The width is converted to bins of an unpadded transform. A Hann window's main lobe is 4
        // such bins wide and its side lobes are much narrower, so this drops the side lobes. With
        // n = 1921 and c = 8192, r - h must be at least 13.
        if (! (double (n) * double (r - h) / double (c) > 2.9))
            continue;
        // Fits the parabola q t^2 + e t + d through the decibel levels at t = -1, 0 and 1; f is
        // its vertex. Levels of -6, 0 and -4 give e = 1, q = -5, f = 0.1 and a top of 0.05 dB.
        const double a = factor_to_db (m[k - 1], -100.0), d = factor_to_db (m[k], -100.0), b = factor_to_db (m[k + 1], -100.0);
        const double e = (b - a) / 2;
        const double q = (a + b - 2 * d) / 2;
        const double f = -e / (2 * q);
        const double amp = std::pow (10.0, (q * f * f + e * f + d) / 20);
        // Drops peaks at or below -80 dB of amplitude 1. The negated test also drops the NaN that
        // arises when all three levels are equal.
        if (! (scale * amp > 0.0001))
            continue;

        auto parabola = [f] (double minus, double mid, double plus) {
            return ((plus + minus - 2 * mid) / 2) * f * f + ((plus - minus) / 2) * f + mid;
        };
        SegmentPeak peak;
        peak.freq = (double (k) + f) * rate / double (c);
        peak.mag = scale * amp;
        // Real and imaginary parts are interpolated separately at f, because angles could wrap
        // between neighbouring bins.
        const double pr = parabola (re (k - 1), re (k), re (k + 1));
        const double pi_ = parabola (im (k - 1), im (k), im (k + 1));
        // The transform's phase is that of a cosine at the segment's centre. Adding pi / 2 makes
        // it a sine's phase, and subtracting the advance over (n - 1) / 2 samples moves it to the
        // first sample, where the rendering starts.
        peak.phase = wrap_phase (std::atan2 (pi_, pr) + pi / 2 - 2 * pi * peak.freq * double (n - 1) / (2 * rate));
        peaks.push_back (peak);
    }
    return peaks;
}

std::vector<SegmentPeak> find_segment_peaks (double rate, const std::vector<float>& x, const std::vector<float>& w)
{
    // Uses fresh buffers for each call; loops over many segments pass their own transform instead.
    SegmentTransform transform;
    return find_segment_peaks (transform, rate, x.data(), w.data(), std::min (x.size(), w.size()));
}

// ---------------------------------------------------------------- fundamentals

bool FundamentalSearch::try_candidate (double x)
{
    // Scores x as a fundamental by the two-way mismatch between its harmonics and the peaks, and
    // keeps it if it beats the best so far. The peaks must be in ascending frequency, with amax
    // and fmax already set.
    const size_t count = peaks.size();
    if (count == 0)
        return false;
    // These tables are rebuilt only when the number of peaks changes, so peaks and amax must stay
    // fixed once the search has begun.
    if (relative.size() != count)
    {
        relative.clear();
        weight.clear();
        for (const auto& p : peaks)
        {
            relative.push_back (p.mag / amax);
            weight.push_back (1 / std::sqrt (p.freq));
        }
    }

    // The number of harmonics needed to reach the highest peak, at least 1: with fmax = 1000 and x
    // = 240 it is 4.
    double harmonics = std::nearbyint (fmax / x);
    if (harmonics < 2)
        harmonics = 1;

    // Predicted to measured: each harmonic against its nearest peak. (h x)^-0.5 is taken as
    // h^-0.5 x^-0.5, so the square roots come from a table.
    const auto last = size_t (harmonics);
    for (size_t h = harmonic_weight.size() + 1; h <= last; h++)
        harmonic_weight.push_back (1 / std::sqrt (double (h)));
    const double candidate_weight = 1 / std::sqrt (x);
    double err_pm = 0;
    size_t cursor = 0;
    for (size_t h = 1; h <= last; h++)
    {
        const double target = double (h) * x;
        // Targets and peaks both ascend, so the cursor never has to go back and the whole pass is
        // linear.
        while (cursor + 1 < count && std::abs (peaks[cursor + 1].freq - target) < std::abs (peaks[cursor].freq - target))
            cursor++;
        const double delta = std::abs (peaks[cursor].freq - target);
        const double rho = harmonic_weight[h - 1] * candidate_weight;
        // An exact hit on the strongest peak adds -0.5, a miss adds cost. Being 10 Hz off a target
        // of 100 Hz gives delta * rho = 1, and with relative = 1 the term is 1 + 0.9 = 1.9.
        err_pm += delta * rho + (1.4 * delta * rho - 0.5) * relative[cursor];
    }

    // Measured to predicted: each peak against its nearest harmonic.
    double err_mp = 0;
    for (size_t i = 0; i < count; i++)
    {
        const double f = peaks[i].freq;
        // A peak below half of x would round to harmonic 0; it is held against the first harmonic
        // instead, which makes a candidate far above the peaks expensive.
        const double a = std::max (1.0, std::round (f / x));
        const double delta = std::abs (f - a * x);
        err_mp += delta * weight[i] + (1.4 * delta * weight[i] - 0.5) * relative[i];
    }
    err_mp *= 0.33;

    // Each sum is divided by its own number of terms, so that candidates with many harmonics and
    // those with few stay comparable.
    const double err = err_mp / double (count) + err_pm / harmonics;
    // Ties keep the earlier candidate, and a NaN error never wins.
    if (! (err < best_error))
        return false;
    best_error = err;
    best_freq = x;
    return true;
}

std::pair<double, double> estimate_frame_fundamental (const std::vector<SegmentPeak>& peaks)
{
    if (peaks.empty())
        return { -1.0, -1.0 };

    FundamentalSearch search;
    search.peaks = peaks;
    // The strongest peak, amax and fmax must be known before the first candidate is scored.
    double strong = peaks.front().freq;
    for (const auto& p : peaks)
    {
        if (p.mag > search.amax)
        {
            search.amax = p.mag;
            strong = p.freq;
        }
        search.fmax = std::max (search.fmax, p.freq);
    }

    for (const auto& p : peaks)
        search.try_candidate (p.freq);
    // The fundamental may have no peak of its own, so whole fractions of the strongest peak are
    // tried as well.
    for (int d = 1; d <= 64; d++)
        search.try_candidate (strong / d);

    // Climbs in steps of one cent, about 0.25 Hz at 440 Hz, for at most 101 steps each way. A
    // direction ends at its first step without improvement.
    const double cent = std::pow (2.0, 1.0 / 1200);
    for (int i = 0; i <= 100; i++)
        if (! search.try_candidate (search.best_freq * cent))
            break;
    for (int i = 0; i <= 100; i++)
        if (! search.try_candidate (search.best_freq / cent))
            break;

    // Copied because try_candidate can change best_freq inside the loop; the multiples must all
    // refer to the same start.
    const double e = search.best_freq;
    for (double candidate : { 0.25 * e, e / 3, 0.5 * e, 2 * e, 3 * e, 4 * e })
        search.try_candidate (candidate);

    return { search.best_freq, search.best_error };
}

// ---------------------------------------------------------------- detector

double estimate_note (const SampleData& mono, const std::function<bool()>& cancel, EncoderPool* pool)
{
    bool stopped = false;
    auto cancelled = [&cancel] { return cancel && cancel(); };
    // Asked after every position, in order, whichever thread analysed it.
    auto checkpoint = [&] (size_t) {
        // Once a cancel is seen it sticks, and the caller's function is not asked again here.
        stopped = stopped || cancelled();
        return ! stopped;
    };

    const std::vector<float>& v = mono.get_samples();
    const size_t length = v.size();
    const float rate = mono.get_mix_freq();

    struct Scratch
    {
        SegmentTransform transform;
        std::vector<float> y;
        std::vector<SineRenderParams> sines;
        std::vector<SegmentPeak> strong;
    };
    SlotScratch<Scratch> scratch (pool);

    // The analysis of one resolution: each position's peaks, its share of the signal and of the
    // resynthesis error.
    struct Resolution
    {
        size_t index = 0, width = 0, hop = 0, positions = 0;
        std::vector<float> window;
        std::vector<std::vector<SegmentPeak>> lists;
        std::vector<double> signals, errors;
        // Workers set neighbouring flags at the same time, which chars allow; vector<bool> would
        // pack several into one shared byte.
        std::vector<char> done;
        double signal = 0;
    };
    std::vector<Resolution> resolutions;
    for (const int ms : resolutions_ms)
    {
        const auto span = size_t (rate * (float (ms) * 0.001f));
        Resolution r;
        r.index = resolutions.size();
        // Setting the lowest bit makes the width odd and gives the segment a middle sample. At
        // 48000 Hz, 40 ms gives a span of 1920, a width of 1921 and a hop of 480.
        r.width = span | 1;
        r.hop = span / 4;
        if (r.hop == 0 || r.width >= length)
            continue;   // no position, or positions that would never advance
        // (length - width) / hop rounded up, so that the last segment still fits: 10000 samples,
        // width 1921 and hop 480 give 17 positions, the last covering 7680 to 9600.
        r.positions = (length - r.width + r.hop - 1) / r.hop;

        r.window.resize (r.width);
        const double half_width = double (r.width) / 2;
        for (size_t j = 0; j < r.width; j++)
        {
            const double x = (double (j) - half_width) / half_width;
            r.window[j] = std::abs (x) > 1 ? 0.0f : float (0.5 * std::cos (pi * x) + 0.5);
        }
        r.lists.resize (r.positions);
        r.signals.resize (r.positions);
        r.errors.resize (r.positions);
        r.done.resize (r.positions, 0);
        resolutions.push_back (std::move (r));
    }

    // The signal of every position, which needs no transform, summed in position order.
    for (auto& r : resolutions)
    {
        run_items (pool, r.positions, [&] (size_t i, int) {
            const float* x = v.data() + i * r.hop;
            double signal = 0;
            for (size_t j = 0; j < r.width; j++)
            {
                const float wx = r.window[j] * x[j];
                signal += double (wx * wx);
            }
            r.signals[i] = signal;
        }, checkpoint);
        if (stopped)
            return -1;
        for (const double signal : r.signals)
            r.signal += signal;
    }

    // Finds one position's peaks, renders them as sines and stores the windowed difference from
    // the signal. Each call writes only its own position's entries and its own slot's scratch.
    auto analyse = [&] (Resolution& r, size_t i, int slot) {
        if (r.done[i])
            return;
        Scratch& s = scratch.at (slot);
        const float* x = v.data() + i * r.hop;
        r.lists[i] = find_segment_peaks (s.transform, rate, x, r.window.data(), r.width);

        // The sines are added onto y, so it has to start from zeros.
        s.y.assign (r.width, 0.0f);
        s.sines.clear();
        for (const auto& peak : r.lists[i])
            s.sines.push_back ({ rate, peak.freq, peak.phase, peak.mag, SineRenderParams::Add });
        add_sines (s.sines.data(), s.sines.size(), s.y.data(), r.width);
        double error = 0;
        for (size_t j = 0; j < r.width; j++)
        {
            const float wx = r.window[j] * x[j];
            const float d = r.window[j] * s.y[j] - wx;
            error += double (d * d);
        }
        r.errors[i] = error;
        r.done[i] = 1;
    };

    // A few positions spread over each resolution guess which one resynthesises best; that one
    // is analysed first, so that the error of the others soon rules them out. Those positions are
    // not analysed again.
    constexpr size_t probes = 64;
    // Pointers into resolutions stay valid, because the vector no longer grows from here on.
    std::vector<std::pair<Resolution*, size_t>> probe_positions;
    for (auto& r : resolutions)
    {
        // 1000 positions give a stride of 15 and 67 probes; with fewer than 128 the stride is 1
        // and each position is probed.
        const size_t stride = std::max<size_t> (1, r.positions / probes);
        for (size_t i = 0; i < r.positions; i += stride)
            probe_positions.emplace_back (&r, i);
    }
    run_items (pool, probe_positions.size(), [&] (size_t k, int slot) {
        analyse (*probe_positions[k].first, probe_positions[k].second, slot);
    }, checkpoint);
    if (stopped)
        return -1;

    std::vector<std::pair<double, size_t>> guesses;   // (guessed snr, resolution)
    for (const auto& r : resolutions)
    {
        double signal = 0, error = 0;
        for (size_t i = 0; i < r.positions; i++)
            if (r.done[i])
            {
                signal += r.signals[i];
                error += r.errors[i];
            }
        // Left as a plain ratio, since decibels would give the same order. With no signal and no
        // error it is NaN, which fails the test below and becomes -1.
        const double ratio = signal / error;
        guesses.emplace_back (ratio >= 0 ? ratio : -1.0, r.index);   // a silent probe guesses nothing
    }
    std::stable_sort (guesses.begin(), guesses.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    // The resolution kept is the first, in the order of their lengths, with the highest snr above 0.
    Resolution* chosen = nullptr;
    double best_snr = 0;
    for (const auto& guess : guesses)
    {
        // To beat best_snr, a resolution's error must stay below its signal divided by
        // 10^(best_snr / 10): for 20 dB, a hundredth of the signal. At the start best_snr is 0 and
        // the limit is the signal itself.
        Resolution& r = resolutions[guess.second];
        // The margin keeps rounding in the snr from ever mattering.
        const double error_limit = r.signal / std::pow (10.0, best_snr / 10) * (1 + 1e-6);
        double error = 0;
        bool ruled_out = false;
        run_items (pool, r.positions, [&] (size_t i, int slot) { analyse (r, i, slot); }, [&] (size_t i) {
            if (! checkpoint (i))
                return false;
            // Errors are never negative, so once the running sum passes the limit the remaining
            // positions can't rescue this resolution.
            error += r.errors[i];
            ruled_out = error > error_limit;
            return ! ruled_out;
        });
        if (stopped)
            return -1;

        const double snr = ruled_out ? 0.0 : 10 * std::log10 (r.signal / error);
        // The index test makes the choice independent of the guessed order. A resolution with
        // neither signal nor error has a NaN snr, which fails both comparisons.
        if (! ruled_out && (snr > best_snr || (chosen != nullptr && snr == best_snr && r.index < chosen->index)))
        {
            // Swapping with an empty vector releases the peak lists at once, so only the leader's
            // stay in memory.
            if (chosen != nullptr)
                std::vector<std::vector<SegmentPeak>>().swap (chosen->lists);
            chosen = &r;
            best_snr = snr;
        }
        else
            std::vector<std::vector<SegmentPeak>>().swap (r.lists);
    }
    std::vector<std::vector<SegmentPeak>> kept;
    if (chosen != nullptr)
        kept = std::move (chosen->lists);

    std::vector<Estimate> found (kept.size(), { -1.0, 0.0 });
    run_items (pool, kept.size(), [&] (size_t i, int slot) {
        const auto& list = kept[i];
        std::vector<SegmentPeak>& strong = scratch.at (slot).strong;
        double weight = 0, amax = 0;
        for (const auto& p : list)
        {
            weight += p.mag;
            amax = std::max (amax, p.mag);
        }
        strong.clear();
        // Peaks 40 dB or more below the segment's strongest are left out of the search, though
        // they still count in the weight. An empty list yields -1.
        for (const auto& p : list)
            if (p.mag / amax > 0.01)
                strong.push_back (p);
        const auto [freq, err] = estimate_frame_fundamental (strong);
        found[i] = { freq, weight };
    }, checkpoint);
    if (stopped)
        return -1;

    std::vector<Estimate> estimates;
    // Segments without peaks carry -1 and have no vote.
    for (const auto& e : found)
        if (e.freq > 0)
            estimates.push_back (e);
    if (estimates.empty())
        return -1;

    // About 8.18 Hz and 13290 Hz; estimates outside this range do not count.
    const double lowest = note_frequency (0), highest = note_frequency (128);
    double best = 0, best_cost = 0;
    bool first = true;
    for (double m = 0; m < 128; m += 0.1)
    {
        const double cost = note_cost (estimates, m, lowest, highest);
        if (first || cost < best_cost)
        {
            best = m;
            best_cost = cost;
            first = false;
        }
    }

    // The second pass refines the note in steps of 0.01 and hears only estimates within two
    // semitones, so octave errors no longer pull on it. For a best note of 69 that is about 392 to
    // 494 Hz.
    const double lo = note_frequency (best - 2), hi = note_frequency (best + 2);
    double fine = best - 2;
    // The two passes sum over different estimates, so their costs can't be compared and the
    // minimum starts anew.
    first = true;
    for (double m = best - 2; m < best + 2; m += 0.01)
    {
        const double cost = note_cost (estimates, m, lo, hi);
        if (first || cost < best_cost)
        {
            fine = m;
            best_cost = cost;
            first = false;
        }
    }

    cancelled();   // asked once more; the answer no longer matters
    return fine;
}

double detect_pitch (const SampleData& input, std::function<bool()> cancel, EncoderPool* pool)
{
    const int channels = input.get_n_channels();
    if (channels <= 1)
        return estimate_note (input, cancel, pool);

    // Channels are laid end to end, not mixed, so opposite phases can't cancel: L0 R0 L1 R1
    // becomes L0 L1 R0 R1.
    std::vector<float> appended;
    appended.reserve (input.get_n_values());
    for (int c = 0; c < channels; c++)
        for (size_t i = size_t (c); i < input.get_n_values(); i += size_t (channels))
            appended.push_back (input.get_sample (i));
    const SampleData mono (appended, 1, input.get_mix_freq(), input.get_bit_depth());
    return estimate_note (mono, cancel, pool);
}

} // namespace VedudIzura
