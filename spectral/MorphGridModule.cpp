#include "spectral/MorphGridModule.h"

#include "spectral/MorphKit.h"
#include "spectral/MorphPlanVoice.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace VedudIzura
{

namespace
{
// -96 dB: both sides of a pair are raised to at least this before the dB-domain blend.
constexpr int min_pair_mag = 0x6800;

template <typename T>
T* area_array (RenderArea& area, std::size_t count)
{
    return static_cast<T*> (area.allocate (sizeof (T) * std::max<std::size_t> (count, 1)));
}

// Several arrays from one area block, each on its own 64 bytes as separate blocks would be.
class AreaBlock
{
public:
    AreaBlock (RenderArea& area, std::size_t total_bytes) : next (static_cast<std::uint8_t*> (area.allocate (total_bytes))) {}

    template <typename T>
    static std::size_t bytes (std::size_t count)
    {
        return (sizeof (T) * std::max<std::size_t> (count, 1) + 63) / 64 * 64;
    }

    // Within the total the block was made with.
    template <typename T>
    T* take (std::size_t count)
    {
        T* array = reinterpret_cast<T*> (next);
        next += bytes<T> (count);
        return array;
    }

private:
    std::uint8_t* next;
};

float amp (std::uint16_t code)
{
    return idb_decode (code);
}

std::uint16_t idb_code (double v)
{
    const double code = std::log10 (std::max (v, 1e-25)) * 20 * 64 + 32768 + 0.5;
    return (std::uint16_t) std::clamp ((int) code, 0, 65535);
}

// idb_code without the logarithm wherever that gives the same code: log2 from the exponent bits
// and a 256-entry table of log2 (1 + k / 256), interpolated linearly (off by under 1.1e-3 code
// steps). Only when the value lands within 0.01 code steps of a rounding boundary, where the
// estimate could round the other way, the logarithm decides. Used for the noise bands' blend.
class IdbCoder
{
public:
    IdbCoder()
    {
        for (int k = 0; k <= 256; ++k)
            log2_table[(std::size_t) k] = std::log2 (1.0 + k / 256.0);
    }

    std::uint16_t operator() (double v) const
    {
        const double x = std::max (v, 1e-25);
        if (! (x < 1e300))
            return idb_code (v);   // infinities and NaN
        const auto bits = std::bit_cast<std::uint64_t> (x);   // normal and positive here
        const int exponent = (int) (bits >> 52) - 1023;
        const double t = (double) (bits & ((std::uint64_t (1) << 52) - 1)) * 0x1p-44;   // mantissa fraction * 256
        const int k = (int) t;
        const double log2_x = exponent + log2_table[(std::size_t) k] + (t - k) * (log2_table[(std::size_t) k + 1] - log2_table[(std::size_t) k]);
        const double g = log2_x * (1280.0 * 0.30102999566398120) + 32768.5;
        const double whole = (double) (std::int64_t) g;   // g > 767 here
        const double fraction = g - whole;
        if (fraction > margin && fraction < 1 - margin)
            return (std::uint16_t) std::clamp ((int) whole, 0, 65535);
        return idb_code (v);
    }

private:
    static constexpr double margin = 0.01;
    std::array<double, 257> log2_table {};
};

// Made when the library loads, so that the audio thread never meets a first-call guard.
const IdbCoder idb_coder;

// idb (amp (code) * factor) for one factor and many codes. The decode tables give amp (c) =
// 10^((c - 32768) / 1280) within a relative error of a few float roundings, which is below 1e-3
// code steps on the idb scale for every code (the tests check all 65536). So idb (amp (c) * f) =
// floor (c + D + 0.5 + err) with D = 1280 log10 (f) and |err| < 1e-3: whenever the fractional part
// of D + 0.5 keeps more than margin from an integer, the result is c + floor (D + 0.5) exactly,
// limited to 768 (the code of 1e-25) and 65535. Only for factors closer than that to a rounding
// boundary each code takes the logarithm. The results are the same codes either way.
class CodeScaler
{
public:
    static constexpr double margin = 0.01;   // code steps: ten times the decode error bound the tests check

    explicit CodeScaler (double factor)
    {
        if (factor == 1.0)
            mode = Mode::identity;
        else if (! (factor > 0.0))
            mode = Mode::silence;
        else if (std::isfinite (factor))
        {
            const double g = 1280.0 * std::log10 (factor) + 0.5;
            const double floor_g = std::floor (g);
            const double frac = g - floor_g;
            if (frac > margin && frac < 1 - margin && std::abs (floor_g) < 1e6)
            {
                mode = Mode::shift;
                delta = (int) floor_g;
            }
        }
        scale = factor;
    }

    std::uint16_t operator() (std::uint16_t code) const
    {
        switch (mode)
        {
            case Mode::identity: return code;
            case Mode::silence: return silent_code;
            case Mode::shift: return (std::uint16_t) std::clamp ((int) code + delta, (int) silent_code, 65535);
            case Mode::exact: break;
        }
        return idb_code (amp (code) * scale);
    }

    // codes[0, n) scaled in place.
    void apply (std::uint16_t* codes, std::size_t n) const
    {
        if (mode == Mode::identity)
            return;
        if (mode == Mode::shift)
        {
            for (std::size_t i = 0; i < n; ++i)
                codes[i] = (std::uint16_t) std::clamp ((int) codes[i] + delta, (int) silent_code, 65535);
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            codes[i] = (*this) (codes[i]);
    }

    // Packed (freqs[i] << 16 | scaled mags[i]) keys of [0, n): eight per step but in exact mode.
    void keys (const std::uint16_t* freqs, const std::uint16_t* mags, std::size_t n, std::uint32_t* out) const
    {
        std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if (mode != Mode::exact)
        {
            // A shift clamps to silent_code .. 65535: a saturating step, then the maximum with
            // silent_code as a saturating subtraction and addition of it. A step beyond 65535
            // either way saturates every code alike.
            const __m128i silent = _mm_set1_epi16 ((short) silent_code);
            const int magnitude = std::min (std::abs (std::max (delta, -65535)), 65535);
            const __m128i step = _mm_set1_epi16 ((short) (std::uint16_t) magnitude);
            const auto pack = [&] (auto scaled) {
                for (; i + 8 <= n; i += 8)
                {
                    const __m128i m = scaled (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (mags + i)));
                    const __m128i f = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (freqs + i));
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_unpacklo_epi16 (m, f));
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i + 4), _mm_unpackhi_epi16 (m, f));
                }
            };
            if (mode == Mode::identity)
                pack ([] (__m128i m) { return m; });
            else if (mode == Mode::silence)
                pack ([&] (__m128i) { return silent; });
            else if (delta >= 0)
                pack ([&] (__m128i m) { return _mm_adds_epu16 (_mm_subs_epu16 (_mm_adds_epu16 (m, step), silent), silent); });
            else
                pack ([&] (__m128i m) { return _mm_adds_epu16 (_mm_subs_epu16 (_mm_subs_epu16 (m, step), silent), silent); });
        }
#endif
        for (; i < n; ++i)
            out[i] = (std::uint32_t (freqs[i]) << 16) | (*this) (mags[i]);
    }

    static constexpr std::uint16_t silent_code = 768;   // idb_code (1e-25) and below

private:
    enum class Mode { identity, silence, shift, exact };
    Mode mode = Mode::exact;
    int delta = 0;
    double scale = 1;
};

std::uint16_t shifted (std::uint16_t code, int delta)
{
    return (std::uint16_t) std::clamp ((int) code + delta, 0, 65535);
}

// shifted () over codes[0, n): eight codes per step as unsigned saturating adds or subtractions,
// which clamp to 0 .. 65535 as the scalar form does (a shift beyond 65535 either way saturates
// every code alike).
void shift_codes (std::uint16_t* codes, std::size_t n, int delta)
{
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const int magnitude = std::min (std::abs (std::max (delta, -65535)), 65535);
    const __m128i step = _mm_set1_epi16 ((short) (std::uint16_t) magnitude);
    if (delta >= 0)
        for (; i + 8 <= n; i += 8)
        {
            auto* p = reinterpret_cast<__m128i*> (codes + i);
            _mm_storeu_si128 (p, _mm_adds_epu16 (_mm_loadu_si128 (p), step));
        }
    else
        for (; i + 8 <= n; i += 8)
        {
            auto* p = reinterpret_cast<__m128i*> (codes + i);
            _mm_storeu_si128 (p, _mm_subs_epu16 (_mm_loadu_si128 (p), step));
        }
#endif
    for (; i < n; ++i)
        codes[i] = shifted (codes[i], delta);
}

bool approximately_equal (double a, double b)
{
    const double diff = std::abs (a - b);
    return diff <= DBL_MIN || diff <= std::max (std::abs (a), std::abs (b)) * DBL_EPSILON;
}

double frame_rms (const RenderFrame& frame)
{
    if (frame.partial_count() == 0)
        return 0;
    // Four running sums (the decode tables: no pow per partial) keep the additions from waiting
    // on each other; the order only moves the last bits of a display level.
    const std::size_t n = frame.partial_count();
    const std::uint16_t* mags = frame.mags.data;
    double sums[4] {};
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // The four sums in two lane pairs: the same additions in the same order.
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
    for (; i + 4 <= n; i += 4)
    {
        const __m128d a = _mm_set_pd (amp (mags[i + 1]), amp (mags[i]));
        const __m128d b = _mm_set_pd (amp (mags[i + 3]), amp (mags[i + 2]));
        low = _mm_add_pd (low, _mm_mul_pd (a, a));
        high = _mm_add_pd (high, _mm_mul_pd (b, b));
    }
    _mm_storeu_pd (sums, low);
    _mm_storeu_pd (sums + 2, high);
#else
    for (; i + 4 <= n; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double a = amp (mags[i + k]);
            sums[k] += a * a;
        }
#endif
    for (; i < n; ++i)
    {
        const double a = amp (mags[i]);
        sums[0] += a * a;
    }
    return std::sqrt (((sums[0] + sums[1]) + (sums[2] + sums[3])) / (double) n);
}

// A node's level: its RMS times its weight, nothing to measure for a weight of 0.
double node_level (const RenderFrame& frame, double weight)
{
    return weight == 0 ? 0.0 : frame_rms (frame) * weight;
}

// Whether codes[0, n) ascend (equal neighbours allowed), eight neighbour pairs per step.
bool codes_ascend (const std::uint16_t* codes, std::size_t n)
{
    std::size_t i = 1;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i bias = _mm_set1_epi16 (INT16_MIN);   // unsigned order as signed
    for (; i + 8 <= n; i += 8)
    {
        const __m128i below = _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (codes + i - 1)), bias);
        const __m128i here = _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (codes + i)), bias);
        if (_mm_movemask_epi8 (_mm_cmpgt_epi16 (below, here)) != 0)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (codes[i - 1] > codes[i])
            return false;
    return true;
}

// The first i in [from, n) (from >= 1) where keys[i - 1] > keys[i], or n.
std::size_t first_descent (const std::uint32_t* keys, std::size_t from, std::size_t n)
{
    std::size_t i = from;
#if defined(__SSE2__) || defined(_M_X64)
    // Four neighbour comparisons per step, unsigned as signed with the sign bits flipped.
    const __m128i bias = _mm_set1_epi32 (INT32_MIN);
    for (; i + 4 <= n; i += 4)
    {
        const __m128i below = _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (keys + i - 1)), bias);
        const __m128i here = _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (keys + i)), bias);
        if (_mm_movemask_epi8 (_mm_cmpgt_epi32 (below, here)) != 0)
            break;
    }
#endif
    for (; i < n; ++i)
        if (keys[i - 1] > keys[i])
            return i;
    return n;
}

// Packed (freq << 16 | mag) keys into ascending order. Morph results are nearly in order (paired
// frequencies move only within half a harmonic): insertion sort while that holds, a full sort once
// it does not. The keys are whole values, so the result is the same whichever way it is sorted.
void sort_keys (std::uint32_t* keys, std::size_t n)
{
    if (n < 2)
        return;
    std::size_t moves = 0;
    for (std::size_t i = first_descent (keys, 1, n); i < n; i = first_descent (keys, i + 1, n))
    {
        const std::uint32_t v = keys[i];
        std::size_t j = i;
        for (; j > 0 && keys[j - 1] > v; --j)
            keys[j] = keys[j - 1];
        keys[j] = v;
        moves += i - j;
        if (moves > 8 * n)
        {
            std::sort (keys, keys + n);
            return;
        }
    }
}

// Merges two (nearly) ascending runs of keys into out; returns the count, na + nb. Out of order
// runs still give all keys, for the sort to finish.
std::size_t merge_keys (const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb, std::uint32_t* out)
{
    std::size_t i = 0, j = 0, n = 0;
    if (nb * 8 < na)
    {
        // A few keys into a long run: each after the part of the run up to it, found by halving.
        for (; j < nb; ++j)
        {
            const std::uint32_t v = b[j];
            std::size_t low = i, high = na;
            while (low < high)
            {
                const std::size_t mid = low + (high - low) / 2;
                if (a[mid] <= v)
                    low = mid + 1;
                else
                    high = mid;
            }
            std::memcpy (out + n, a + i, (low - i) * sizeof (std::uint32_t));
            n += low - i;
            i = low;
            out[n++] = v;
        }
        std::memcpy (out + n, a + i, (na - i) * sizeof (std::uint32_t));
        return n + (na - i);
    }
    while (i < na && j < nb)
    {
        const std::uint32_t x = a[i], y = b[j];
        const bool take_a = x <= y;
        out[n++] = take_a ? x : y;
        i += take_a ? 1u : 0u;
        j += take_a ? 0u : 1u;
    }
    for (; i < na; ++i)
        out[n++] = a[i];
    for (; j < nb; ++j)
        out[n++] = b[j];
    return n;
}

// Packed (freq << 16 | mag) keys into freq and mag codes.
void unpack_keys (const std::uint32_t* keys, std::size_t n, std::uint16_t* freqs, std::uint16_t* mags)
{
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Each half sign-extended to 32 bits packs back to its own 16 bits: the signed saturation of
    // the pack never applies.
    for (; i + 8 <= n; i += 8)
    {
        const __m128i k0 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (keys + i));
        const __m128i k1 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (keys + i + 4));
        const __m128i m = _mm_packs_epi32 (_mm_srai_epi32 (_mm_slli_epi32 (k0, 16), 16), _mm_srai_epi32 (_mm_slli_epi32 (k1, 16), 16));
        const __m128i f = _mm_packs_epi32 (_mm_srai_epi32 (k0, 16), _mm_srai_epi32 (k1, 16));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (freqs + i), f);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (mags + i), m);
    }
#endif
    for (; i < n; ++i)
    {
        freqs[i] = (std::uint16_t) (keys[i] >> 16);
        mags[i] = (std::uint16_t) (keys[i] & 0xFFFF);
    }
}

// One side of a morph's pairing: decoded frequencies between sentinels, used flags, count.
struct PairingSide
{
    const float* freqs;
    std::uint8_t* used;
    std::size_t count;
};
using SideState = PairingSide[2];

// The pairs (left index, right index) as found, and the right partials that found no partner
// when visited: all that can end unpaired (a later left partial may still take one), stored
// from the end of their array down to lonely_end.
struct PairLists
{
    std::uint32_t* left;
    std::uint32_t* right;
    std::size_t pair_count;
    std::uint32_t* lonely_end;
};

// The partner of a partial at frequency f among the other side's partials d (used flags u),
// searched from first: the unused one nearest in relative frequency, less than half a harmonic
// away, the first on ties; n when there is none. The sentinel after d ends the search.
std::size_t find_partner (float f, const float* d, const std::uint8_t* u, std::size_t first, std::size_t n)
{
    std::size_t partner = n;
    float best = 0.5f;
    const float high = f + 0.5f;
    for (std::size_t j = first; d[j] < high; ++j)
    {
        const float distance = std::abs (f - d[j]);
        if (! u[j] && distance < best)
        {
            best = distance;
            partner = j;
        }
    }
    return partner;
}

// Both sides ascend: merging them from the top visits the partials in descending order of
// frequency (left first on equal codes), and the first candidate of each side only moves down,
// so a cursor finds it. Everything the loop touches is local, to stay in registers.
void pair_in_order (const SideState& sides, PairLists& lists)
{
    const float* dl = sides[0].freqs;
    const float* dr = sides[1].freqs;
    std::uint8_t* ul = sides[0].used;
    std::uint8_t* ur = sides[1].used;
    const std::size_t nl = sides[0].count, nr = sides[1].count;
    std::uint32_t* pair_left = lists.left;
    std::uint32_t* pair_right = lists.right;
    std::uint32_t* lonely = lists.lonely_end;
    std::size_t pairs = lists.pair_count;
    // Signed, so that a cursor at 0 reads the sentinel at -1.
    std::ptrdiff_t i = (std::ptrdiff_t) nl, j = (std::ptrdiff_t) nr, cl = i, cr = j;
    while (i + j > 0)
    {
        // Equal codes decode equal and the decode is strictly increasing; an exhausted side shows
        // its sentinel, below every frequency.
        if (dl[i - 1] >= dr[j - 1])
        {
            const std::ptrdiff_t index = --i;
            if (ul[index])
                continue;
            const float f = dl[index];
            const float low = f - 0.5f;
            while (dr[cr - 1] >= low)   // the sentinel stops it at 0
                --cr;
            const std::size_t partner = find_partner (f, dr, ur, (std::size_t) cr, nr);
            if (partner == nr)
                continue;
            pair_left[pairs] = (std::uint32_t) index;
            pair_right[pairs] = (std::uint32_t) partner;
            ++pairs;
            ul[index] = 1;
            ur[partner] = 1;
        }
        else
        {
            const std::ptrdiff_t index = --j;
            if (ur[index])
                continue;
            const float f = dr[index];
            const float low = f - 0.5f;
            while (dl[cl - 1] >= low)
                --cl;
            const std::size_t partner = find_partner (f, dl, ul, (std::size_t) cl, nl);
            if (partner == nl)
            {
                *--lonely = (std::uint32_t) index;
                continue;
            }
            pair_left[pairs] = (std::uint32_t) partner;
            pair_right[pairs] = (std::uint32_t) index;
            ++pairs;
            ul[partner] = 1;
            ur[index] = 1;
        }
    }
    lists.lonely_end = lonely;
    lists.pair_count = pairs;
}

// Each pair's key in place of its left partner's in kl. The frequency moves from the louder
// partner's towards the other one's. Weight: 0 or 1 when all of it is on the left (e = 0) or on
// the right (e = 1), which the compiler then folds; -1 for any other e.
template <int Weight>
void pair_keys_at (const PairLists& lists, const std::uint16_t* lf, const std::uint16_t* lm, const std::uint16_t* rf,
                   const std::uint16_t* rm, double e, std::uint32_t* kl)
{
    const double le = 1 - e;
    const float* high = idb_high_table;
    const float* low = idb_low_table;
    const std::uint32_t* pair_left = lists.left;
    const std::uint32_t* pair_right = lists.right;
    for (std::size_t p = 0; p < lists.pair_count; ++p)
    {
        const std::size_t li = pair_left[p], ri = pair_right[p];
        const int fl = lf[li], fr = rf[ri];
        const int ml = lm[li], mr = rm[ri];
        // Equal codes keep the code, and a louder partner with all the weight keeps its own: the
        // blend's shift is 0 there.
        double freq = ml > mr ? fl : fr;
        const bool shifts = Weight == 0 ? ml <= mr : Weight == 1 ? ml > mr : true;
        if (shifts && fl != fr)
        {
            const double al = high[ml >> 8] * low[ml & 255], ar = high[mr >> 8] * low[mr & 255];   // amp ()
            freq = ml > mr ? fl + (fr - fl) * e * ar / al : fr + (fl - fr) * le * al / ar;
        }
        // With all weight on one side the blend is that side's raised code: the other term is 0.
        const int raised_l = ml > min_pair_mag ? ml : min_pair_mag, raised_r = mr > min_pair_mag ? mr : min_pair_mag;
        int mag;
        if constexpr (Weight == 0)
            mag = raised_l;
        else if constexpr (Weight == 1)
            mag = raised_r;
        else
        {
            mag = (int) (raised_l * le + raised_r * e + 0.5);
            mag = mag < 0 ? 0 : mag > 65535 ? 65535 : mag;
        }
        int code = (int) freq;
        code = code < 0 ? 0 : code > 65535 ? 65535 : code;
        kl[li] = (std::uint32_t (code) << 16) | std::uint32_t (mag);
    }
}

void pair_keys (const PairLists& lists, const std::uint16_t* lf, const std::uint16_t* lm, const std::uint16_t* rf,
                const std::uint16_t* rm, double e, std::uint32_t* kl)
{
    if (e == 0)
        pair_keys_at<0> (lists, lf, lm, rf, rm, e, kl);
    else if (e == 1)
        pair_keys_at<1> (lists, lf, lm, rf, rm, e, kl);
    else
        pair_keys_at<-1> (lists, lf, lm, rf, rm, e, kl);
}
} // namespace

// --- RenderFrame operations of the morph

namespace
{
// The code step of a gain in dB; -12 dB or less silences.
int gain_delta (double db)
{
    return db <= -12 ? -32000 : factor_to_delta_idb (db_to_factor (db));
}

void apply_gain_delta (RenderFrame& frame, int delta)
{
    if (delta == 0)
        return;   // codes are already within 0 .. 65535
    shift_codes (frame.mags.data, frame.mags.size, delta);
    shift_codes (frame.noise.data, frame.noise.size, delta);
}
} // namespace

void RenderFrame::apply_gain_db (double db)
{
    apply_gain_delta (*this, gain_delta (db));
}

void MorphGridModule::GainSteps::apply (RenderFrame& frame, double db)
{
    // The gains change at most once per block and mostly not at all: the last one's step is kept.
    // NaN never equals, so it is worked out anew (also the first time).
    if (! (db == last_db))
    {
        last_db = db;
        last_delta = gain_delta (db);
    }
    apply_gain_delta (frame, last_delta);
}

void RenderFrame::copy_scaled (const RenderFrame& src, double factor)
{
    freqs.assign (src.freqs.data, src.freqs.size);
    mags.assign (src.mags.data, src.mags.size);
    noise.assign (src.noise.data, src.noise.size);

    const int delta = factor_to_delta_idb (factor);
    for (std::size_t i = 0; i < noise.size; ++i)
        noise[i] = shifted (noise[i], delta);
    CodeScaler (factor).apply (mags.data, mags.size);

    limit_partials (max_partials);
}

void RenderFrame::sort_by_frequency()
{
    const std::size_t n = freqs.size;
    if (n < 2)
        return;
    auto* pairs = area_array<std::uint32_t> (*area, n);
    for (std::size_t i = 0; i < n; ++i)
        pairs[i] = (std::uint32_t (freqs[i]) << 16) | mags[i];
    sort_keys (pairs, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        freqs[i] = (std::uint16_t) (pairs[i] >> 16);
        mags[i] = (std::uint16_t) (pairs[i] & 0xFFFF);
    }
}

void RenderFrame::limit_partials (std::size_t max_count)
{
    const std::size_t n = freqs.size;
    if (n <= max_count)
        return;
    if (max_count == 0)
    {
        freqs.clear();
        mags.clear();
        return;
    }

    // The max_count-th loudest code is the threshold: everything louder stays, and of the
    // partials exactly at it only as many as still fit, in order.
    auto* order = area_array<std::uint16_t> (*area, n);
    std::memcpy (order, mags.data, n * sizeof (std::uint16_t));
    std::nth_element (order, order + (max_count - 1), order + n, std::greater<std::uint16_t>());
    const std::uint16_t threshold = order[max_count - 1];

    std::size_t louder = 0;
    for (std::size_t i = 0; i < n; ++i)
        louder += mags[i] > threshold ? 1u : 0u;
    std::size_t at_threshold = max_count - louder;

    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const bool keep = mags[i] > threshold || (mags[i] == threshold && at_threshold > 0);
        if (! keep)
            continue;
        if (mags[i] == threshold)
            --at_threshold;
        freqs[kept] = freqs[i];
        mags[kept] = mags[i];
        ++kept;
    }
    freqs.truncate (kept);
    mags.truncate (kept);
}

bool RenderFrame::morph (bool have_left, const RenderFrame& left, bool have_right, const RenderFrame& right, double morph_value)
{
    const double e = (morph_value + 1) / 2;   // weight of the right side

    if (! have_left && ! have_right)
        return false;
    if (! have_left)
    {
        copy_scaled (right, e);
        return true;
    }
    if (! have_right)
    {
        copy_scaled (left, 1 - e);
        return true;
    }

    const std::size_t nl = left.partial_count();
    const std::size_t nr = right.partial_count();
    const std::size_t total = nl + nr;
    const std::uint16_t* lf = left.freqs.data;
    const std::uint16_t* rf = right.freqs.data;
    const std::uint16_t* lm = left.mags.data;
    const std::uint16_t* rm = right.mags.data;
    const double le = 1 - e;

    // Working arrays from the area, per side: the decoded frequencies between two sentinels (which
    // end every search without a bounds test), the used flags and one packed (freq << 16 | mag)
    // key per partial. Each side's keys start as its partials scaled by the side's weight; pairing
    // overwrites a left key with the pair's and marks the right partner, whose key then goes.
    const std::size_t pair_room = std::min (nl, nr);
    AreaBlock block (*area, AreaBlock::bytes<float> (nl + 2) + AreaBlock::bytes<float> (nr + 2) + AreaBlock::bytes<std::uint8_t> (nl)
                                + AreaBlock::bytes<std::uint8_t> (nr) + AreaBlock::bytes<std::uint32_t> (nl) + 2 * AreaBlock::bytes<std::uint32_t> (nr)
                                + 2 * AreaBlock::bytes<std::uint32_t> (pair_room));
    float* decoded[2] = { block.take<float> (nl + 2) + 1, block.take<float> (nr + 2) + 1 };
    std::uint8_t* used[2] = { block.take<std::uint8_t> (nl), block.take<std::uint8_t> (nr) };
    std::uint32_t* side_keys[2] = { block.take<std::uint32_t> (nl), block.take<std::uint32_t> (nr) };
    const std::uint16_t* side_freqs[2] = { lf, rf };
    const std::size_t side_count[2] = { nl, nr };
    for (int side = 0; side < 2; ++side)
    {
        float* d = decoded[side];
        const std::uint16_t* codes = side_freqs[side];
#if defined(__GNUC__)
 #pragma GCC unroll 4
#endif
        for (std::size_t i = 0; i < side_count[side]; ++i)
            d[i] = ifreq_decode (codes[i]);
        d[-1] = -std::numeric_limits<float>::infinity();
        d[side_count[side]] = std::numeric_limits<float>::infinity();
        std::memset (used[side], 0, side_count[side]);
    }
    CodeScaler (le).keys (lf, lm, nl, side_keys[0]);
    CodeScaler (e).keys (rf, rm, nr, side_keys[1]);

    // The pairs and the lonely right partials (see PairLists); the keys of the pairs are made
    // after the search. The lonely partials' keys reuse their array.
    auto* pair_left = block.take<std::uint32_t> (pair_room);
    auto* pair_right = block.take<std::uint32_t> (pair_room);
    auto* lonely_right = block.take<std::uint32_t> (nr);
    PairLists lists { pair_left, pair_right, 0, lonely_right + nr };

    if (codes_ascend (lf, nl) && codes_ascend (rf, nr))
    {
        const SideState sides { { decoded[0], used[0], nl }, { decoded[1], used[1], nr } };
        pair_in_order (sides, lists);
    }
    else
    {
        // Entries (freq code, side, index) in descending order of freq code.
        auto* entries = area_array<std::uint64_t> (*area, total);
        for (std::size_t i = 0; i < nl; ++i)
            entries[i] = (std::uint64_t (lf[i]) << 32) | std::uint64_t (i);
        for (std::size_t i = 0; i < nr; ++i)
            entries[nl + i] = (std::uint64_t (rf[i]) << 32) | (std::uint64_t (1) << 31) | std::uint64_t (i);
        std::sort (entries, entries + total, std::greater<std::uint64_t>());
        auto make_pair = [&] (std::size_t li, std::size_t ri) {
            pair_left[lists.pair_count] = (std::uint32_t) li;
            pair_right[lists.pair_count] = (std::uint32_t) ri;
            ++lists.pair_count;
            used[0][li] = 1;
            used[1][ri] = 1;
        };

        for (std::size_t k = 0; k < total; ++k)
        {
            const int side = (entries[k] >> 31) & 1 ? 1 : 0;
            const std::size_t index = (std::size_t) (entries[k] & 0x7FFFFFFF);
            if (used[side][index])
                continue;
            const int other = 1 - side;
            const float* first = decoded[other];
            const float f = decoded[side][index];
            const auto start = (std::size_t) (std::lower_bound (first, first + side_count[other], f - 0.5f) - first);
            const std::size_t partner = find_partner (f, first, used[other], start, side_count[other]);
            if (partner == side_count[other])
            {
                if (side == 1)
                    *--lists.lonely_end = (std::uint32_t) index;
                continue;
            }
            if (side == 0)
                make_pair (index, partner);
            else
                make_pair (partner, index);
        }
    }

    std::uint32_t* kl = side_keys[0];
    pair_keys (lists, lf, lm, rf, rm, e, kl);

    // The left keys (pairs and unpaired left partials) and the unpaired right ones: two runs in
    // nearly ascending order (a pair's frequency lies between its partners'), merged, so the final
    // sort has little left to do.
    const std::uint32_t* right_keys = side_keys[1];
    std::uint32_t* kr = lonely_right;
    std::size_t unpaired_right = 0;
    for (const std::uint32_t* k = lists.lonely_end; k < lonely_right + nr; ++k)
    {
        const std::size_t index = *k;
        kr[unpaired_right] = right_keys[index];
        unpaired_right += used[1][index] ? 0u : 1u;
    }
    std::uint32_t* keys = kl;
    std::size_t n = nl;
    if (unpaired_right > 0)
    {
        keys = area_array<std::uint32_t> (*area, nl + unpaired_right);
        n = merge_keys (kl, nl, kr, unpaired_right, keys);
    }
    sort_keys (keys, n);
    freqs.clear();
    mags.clear();
    freqs.reserve (n);
    mags.reserve (n);
    unpack_keys (keys, n, freqs.data, mags.data);
    freqs.size = n;
    mags.size = n;

    // Noise bands blend linearly in amplitude; a band only one side has meets silence.
    const std::size_t bands = std::max (left.noise.size, right.noise.size);
    noise.clear();
    noise.reserve (bands);
    noise.size = bands;
    if (e == 0 || e == 1)
    {
        // One side's amplitudes as they are: the code of amp (c) is c itself, or the code of
        // 1e-25 for anything below (the tests check every code). Bands only the other side has
        // meet silence.
        const RenderFrameCodes& kept = e == 0 ? left.noise : right.noise;
        for (std::size_t i = 0; i < bands; ++i)
            noise.data[i] = i < kept.size ? std::max (kept[i], CodeScaler::silent_code) : CodeScaler::silent_code;
    }
    else
    {
        for (std::size_t i = 0; i < bands; ++i)
        {
            const double l = i < left.noise.size ? amp (left.noise[i]) : 0.0;
            const double r = i < right.noise.size ? amp (right.noise[i]) : 0.0;
            noise.data[i] = idb_coder (l * (1 - e) + r * e);
        }
    }

    limit_partials (max_partials);
    return true;
}

// --- MorphGridModule

MorphGridModule::MorphGridModule (MorphPlanVoice* voice) : MorphOperatorModule (voice), my_source (*this)
{
    audio.fundamental_freq = 440;
    audio.mix_freq = 48000;
    audio.frame_size_ms = 1;
    audio.frame_step_ms = 1;
    audio.zeropad = 4;
    audio.loop_type = Audio::None;
}

void MorphGridModule::set_config (const MorphOperatorConfig* new_config)
{
    config = dynamic_cast<const MorphGrid::Config*> (new_config);
    if (config == nullptr || config->width <= 0 || config->height <= 0)
        return;

    for (int x = 0; x < max_size; ++x)
    {
        for (int y = 0; y < max_size; ++y)
        {
            auto& s = slot (x, y);
            const bool inside = x < config->width && y < config->height && (std::size_t) x < config->input_node.size()
                             && (std::size_t) y < config->input_node[(std::size_t) x].size();
            if (! inside)
            {
                // A slot outside the grid is not read, and the set it named may be gone by the time
                // the grid grows again: forget it, so a new set at the same address is not taken
                // for the old one.
                s.module = nullptr;
                s.has_wav_set = false;
                s.wav_set = nullptr;
                s.source.set_wav_set (nullptr);
                continue;
            }

            const auto& node = config->input_node[(std::size_t) x][(std::size_t) y];
            s.module = node.op != nullptr ? voice()->find_module (node.op) : nullptr;
            s.has_wav_set = node.wav_set != nullptr;
            s.wav_set = node.wav_set.get();
            s.source.set_wav_set (s.wav_set);
        }
    }
}

void MorphGridModule::MySource::retrigger (int channel, float freq, int midi_velocity, std::uint8_t flag)
{
    const auto* config = module.config;
    if (config == nullptr)
        return;
    const int width = std::min (config->width, max_size), height = std::min (config->height, max_size);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (auto* m = module.slot (x, y).module; m != nullptr && m->source() != nullptr)
                m->source()->retrigger (channel, freq, midi_velocity, flag);

    // Every sample-set source keeps the note, also those without a set now: a set that arrives
    // later for a held note (a slot coming back into the grid) is chosen from it.
    for (auto& s : module.slots)
        s.source.retrigger (channel, freq, midi_velocity, flag);
}

LiveDecoderSource* MorphGridModule::node_source (int x, int y)
{
    auto& s = slot (x, y);
    if (s.module != nullptr)
        return s.module->source();
    if (s.has_wav_set)
        return &s.source;
    return nullptr;
}

bool MorphGridModule::node_frame (int x, int y, double time_ms, RenderFrame& frame)
{
    if (x < 0 || y < 0 || x >= max_size || y >= max_size)
        return false;
    return frame_at_time (node_source (x, y), time_ms, frame);
}

bool frame_at_time (LiveDecoderSource* source, double time_ms, RenderFrame& frame)
{
    if (source == nullptr)
        return false;
    const Audio* a = source->audio();
    if (a == nullptr || ! (a->frame_step_ms > 0))
        return false;

    // Times beyond any model's end are held where the conversion stays defined (and loops still loop).
    const double position = time_ms / a->frame_step_ms + 0.5;
    if (! (position >= 0))
        return false;
    std::uint64_t k = position < 0x1p62 ? (std::uint64_t) position : (std::uint64_t) 1 << 62;
    if (a->loop_type == Audio::FrameForward || a->loop_type == Audio::FramePingPong)
        k = loop_frame_index (k, *a);
    return source->get_frame (k, frame);
}

MorphGridModule::GridPosition MorphGridModule::grid_position (double value, int count)
{
    GridPosition result;
    if (count <= 0)
        return result;
    double p = (count - 1) * (value + 1) / 2;
    if (! std::isfinite (p))
        p = 0;
    p = std::clamp (p, -1.0, (double) count);   // keeps the conversion below defined
    result.i0 = std::clamp ((int) p, 0, count - 1);
    result.i1 = std::min (result.i0 + 1, count - 1);
    if (approximately_equal (p, result.i1))
        result.morph = result.i1;
    else
        result.morph = 2 * std::min (std::max (p - result.i0, 0.0), 1.0) - 1;
    return result;
}

std::array<double, 4> MorphGridModule::node_weights (double x, double y)
{
    const double mx = std::clamp (127 * x, -128.0, 127.0) + 127;
    const double my = std::clamp (127 * y, -128.0, 127.0) + 127;
    std::array<double, 4> w {};
    if (approximately_equal (mx, 127) && approximately_equal (my, 127))
    {
        w.fill (0.25);
    }
    else
    {
        w[1] = mx * my / 645;
        w[2] = mx * (255 - my) / 645;
        w[3] = (255 - mx) * (255 - my) / 645;
        w[0] = (100 - w[1] - w[2] - w[3]) / 100;
        w[1] /= 100;
        w[2] /= 100;
        w[3] /= 100;
    }
    for (auto& weight : w)
    {
        weight = std::clamp (weight, 0.0, 1.0);
        if (weight < 0.01)
            weight = 0;
    }
    return w;
}

bool MorphGridModule::MySource::get_frame (std::uint64_t index, RenderFrame& out)
{
    const auto* config = module.config;
    if (config == nullptr || config->width <= 0 || config->height <= 0)
        return false;

    auto* v = module.voice();
    const double x = v->control_input (0, 2), y = v->control_input (0, 3);
    const double g1 = v->control_input (0, 5), g2 = v->control_input (0, 6);
    const double g3 = v->control_input (0, 7), g4 = v->control_input (0, 8);

    const int width = std::min (config->width, max_size), height = std::min (config->height, max_size);
    const GridPosition px = grid_position (x, width);
    const GridPosition py = grid_position (y, height);
    const double t = (double) index;   // the grid's frames are 1 ms apart

    RenderArea& area = *out.area;
    RenderFrame n00 (area), n10 (area), n01 (area), n11 (area);
    bool result = true;
    double levels[4] {};   // nodes (0, 1), (1, 1), (1, 0), (0, 0)
    const auto weights = node_weights (x, y);

    if (width == 1 && height == 1)
    {
        module.node_frame (px.i0, 0, t, n00);
        module.gain_steps[1].apply (n00, g2);
        out.morph (false, n00, true, n00, 1);
        levels[3] = node_level (n00, weights[3]);
    }
    else if (width == 1)
    {
        const bool h00 = module.node_frame (0, py.i0, t, n00);
        const bool h01 = module.node_frame (0, py.i1, t, n01);
        module.gain_steps[1].apply (n00, g2);
        module.gain_steps[0].apply (n01, g1);
        out.morph (h00, n00, h01, n01, py.morph);
        levels[0] = node_level (n01, weights[0]);
        levels[3] = node_level (n00, weights[3]);
    }
    else
    {
        const bool h00 = module.node_frame (px.i0, py.i0, t, n00);
        const bool h10 = module.node_frame (px.i1, py.i0, t, n10);
        const bool h01 = module.node_frame (px.i0, py.i1, t, n01);
        const bool h11 = module.node_frame (px.i1, py.i1, t, n11);
        module.gain_steps[1].apply (n00, g2);
        module.gain_steps[3].apply (n10, g4);
        module.gain_steps[0].apply (n01, g1);
        module.gain_steps[2].apply (n11, g3);

        RenderFrame lower (area), upper (area);
        const bool have_lower = lower.morph (h00, n00, h10, n10, px.morph);
        const bool have_upper = upper.morph (h01, n01, h11, n11, px.morph);
        result = out.morph (have_lower, lower, have_upper, upper, py.morph);
        if (result)
        {
            // Each node's RMS with its own node's weight.
            levels[0] = node_level (n01, weights[0]);
            levels[1] = node_level (n11, weights[1]);
            levels[2] = node_level (n10, weights[2]);
            levels[3] = node_level (n00, weights[3]);
        }
    }

    for (int k = 0; k < 4; ++k)
        v->set_control_output (k, levels[k]);
    return result;
}

} // namespace VedudIzura
