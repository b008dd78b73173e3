// The morph pairs, blends and sorts through working arrays, cursors and vector steps. Here it is
// checked against the plain form of the same rules on many kinds of frames: each partial in turn,
// from the highest frequency code down, takes the nearest unused partial of the other side within
// half a harmonic; every magnitude and noise code is scaled with the logarithm; the result is
// sorted and capped.
#include "spectral/LiveDecoder.h"
#include "spectral/MorphKit.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using VedudIzura::RenderFrame;

namespace
{
struct Frame
{
    std::vector<std::uint16_t> freqs, mags, noise;
};

std::uint16_t idb_code (double v)
{
    const double c = std::log10 (std::max (v, 1e-25)) * 20 * 64 + 32768 + 0.5;
    return (std::uint16_t) std::clamp ((int) c, 0, 65535);
}

std::uint16_t scaled (std::uint16_t code, double factor)
{
    if (factor == 1.0)
        return code;
    return idb_code (factor > 0.0 ? (double) VedudIzura::idb_decode (code) * factor : 0.0);
}

// The partials kept by the cap: the loudest, and of those at the threshold the first ones.
void limit (Frame& f, std::size_t max_count)
{
    if (f.freqs.size() <= max_count)
        return;
    std::vector<std::size_t> order (f.freqs.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b) { return f.mags[a] > f.mags[b]; });
    order.resize (max_count);
    std::sort (order.begin(), order.end());
    Frame kept;
    for (std::size_t i : order)
    {
        kept.freqs.push_back (f.freqs[i]);
        kept.mags.push_back (f.mags[i]);
    }
    f.freqs = kept.freqs;
    f.mags = kept.mags;
}

Frame reference_morph (const Frame& left, const Frame& right, double morph_value)
{
    const double e = (morph_value + 1) / 2, le = 1 - e;
    const Frame* sides[2] = { &left, &right };
    std::vector<float> decoded[2];
    std::vector<bool> used[2];
    for (int s = 0; s < 2; ++s)
    {
        for (std::uint16_t c : sides[s]->freqs)
            decoded[s].push_back (VedudIzura::ifreq_decode (c));
        used[s].assign (sides[s]->freqs.size(), false);
    }

    // Visiting order: descending frequency code. Ascending sides merge from the top, left first
    // on equal codes; otherwise right first on equal codes, higher indices first.
    std::vector<std::pair<int, std::size_t>> visits;
    const bool in_order = std::is_sorted (left.freqs.begin(), left.freqs.end()) && std::is_sorted (right.freqs.begin(), right.freqs.end());
    for (int s = 0; s < 2; ++s)
        for (std::size_t i = 0; i < sides[s]->freqs.size(); ++i)
            visits.push_back ({ s, i });
    std::stable_sort (visits.begin(), visits.end(), [&] (auto a, auto b) {
        const auto fa = sides[a.first]->freqs[a.second], fb = sides[b.first]->freqs[b.second];
        if (fa != fb)
            return fa > fb;
        if (a.first != b.first)
            return in_order ? a.first < b.first : a.first > b.first;
        return a.second > b.second;
    });

    std::vector<std::uint32_t> keys;
    for (const auto& [side, index] : visits)
    {
        if (used[side][index])
            continue;
        const int other = 1 - side;
        const float f = decoded[side][index];
        const auto& d = decoded[other];
        std::size_t j = (std::size_t) (std::lower_bound (d.begin(), d.end(), f - 0.5f) - d.begin());
        std::size_t partner = d.size();
        float best = 0.5f;
        for (; j < d.size() && d[j] < f + 0.5f; ++j)
            if (! used[other][j] && std::abs (f - d[j]) < best)
            {
                best = std::abs (f - d[j]);
                partner = j;
            }
        if (partner == d.size())
            continue;
        const std::size_t li = side == 0 ? index : partner, ri = side == 0 ? partner : index;
        used[0][li] = used[1][ri] = true;

        const int fl = left.freqs[li], fr = right.freqs[ri], ml = left.mags[li], mr = right.mags[ri];
        const double al = VedudIzura::idb_decode ((std::uint16_t) ml), ar = VedudIzura::idb_decode ((std::uint16_t) mr);
        double freq = fl;
        if (fl != fr)
            freq = ml > mr ? fl + (fr - fl) * e * ar / al : fr + (fl - fr) * le * al / ar;
        const double mag = std::max (ml, 0x6800) * le + std::max (mr, 0x6800) * e + 0.5;
        keys.push_back ((std::uint32_t (std::clamp ((int) freq, 0, 65535)) << 16) | std::uint32_t (std::clamp ((int) mag, 0, 65535)));
    }
    for (int s = 0; s < 2; ++s)
        for (std::size_t i = 0; i < sides[s]->freqs.size(); ++i)
            if (! used[s][i])
                keys.push_back ((std::uint32_t (sides[s]->freqs[i]) << 16) | scaled (sides[s]->mags[i], s == 0 ? le : e));
    std::sort (keys.begin(), keys.end());

    Frame out;
    for (std::uint32_t k : keys)
    {
        out.freqs.push_back ((std::uint16_t) (k >> 16));
        out.mags.push_back ((std::uint16_t) (k & 0xFFFF));
    }
    for (std::size_t i = 0; i < std::max (left.noise.size(), right.noise.size()); ++i)
    {
        const double l = i < left.noise.size() ? VedudIzura::idb_decode (left.noise[i]) : 0.0;
        const double r = i < right.noise.size() ? VedudIzura::idb_decode (right.noise[i]) : 0.0;
        out.noise.push_back (idb_code (l * le + r * e));
    }
    limit (out, RenderFrame::max_partials);
    return out;
}

// Frames of the kinds the morph meets and the ones that take its rarer paths.
class FrameMaker
{
public:
    explicit FrameMaker (unsigned seed) : rng (seed) {}

    Frame make (int kind)
    {
        Frame f;
        const int count = kind == 5 ? 1400 + any (0, 400) : any (0, 160);
        switch (kind)
        {
            case 0:   // harmonic, a little off, some harmonics missing
            case 5:   // harmonic and large: with the other side over the cap
                for (int h = 1; h <= count; ++h)
                    if (any (0, 9) != 0)
                        f.freqs.push_back (code (h * (1 + 0.03 * unit())));
                break;
            case 1:   // dense: several candidates within half a harmonic
                for (int i = 0; i < count; ++i)
                    f.freqs.push_back (code (0.5 + 40 * (unit() + 1)));
                break;
            case 2:   // on a coarse code grid: equal codes within and across sides
                for (int i = 0; i < count; ++i)
                    f.freqs.push_back ((std::uint16_t) (18000 + 60 * any (0, 80)));
                break;
            default:   // anywhere, codes at the ends included
                for (int i = 0; i < count; ++i)
                    f.freqs.push_back ((std::uint16_t) (any (0, 20) == 0 ? (any (0, 1) ? 65535 : 0) : any (0, 65535)));
                break;
        }
        if (kind != 4)
            std::sort (f.freqs.begin(), f.freqs.end());   // kind 4 stays unordered
        for (std::size_t i = 0; i < f.freqs.size(); ++i)
        {
            const int pick = any (0, 9);
            f.mags.push_back ((std::uint16_t) (pick == 0 ? 0 : pick == 1 ? 65535 : pick == 2 ? 0x6800 : pick == 3 ? 30000 : any (20000, 36000)));
        }
        const int bands = any (0, 3) == 0 ? any (0, 40) : 32;
        for (int i = 0; i < bands; ++i)
            f.noise.push_back ((std::uint16_t) (any (0, 8) == 0 ? any (0, 900) : any (20000, 34000)));
        return f;
    }

    double morph_value()
    {
        static constexpr double fixed[] { -1.0, 1.0, 0.0, -0.5, 0.5 };
        return any (0, 2) == 0 ? fixed[any (0, 4)] : unit();
    }

private:
    int any (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); }
    double unit() { return std::uniform_real_distribution<double> (-1.0, 1.0) (rng); }
    static std::uint16_t code (double rel) { return (std::uint16_t) VedudIzura::freq_to_ifreq (rel); }

    std::mt19937 rng;
};

class MorphReference : public ::testing::Test
{
protected:
    void SetUp() override { VedudIzura::init_tables(); }

    static void load (RenderFrame& frame, const Frame& f)
    {
        frame.freqs.assign (f.freqs.data(), f.freqs.size());
        frame.mags.assign (f.mags.data(), f.mags.size());
        frame.noise.assign (f.noise.data(), f.noise.size());
    }

    static Frame held (const RenderFrame& frame)
    {
        Frame f;
        f.freqs.assign (frame.freqs.data, frame.freqs.data + frame.freqs.size);
        f.mags.assign (frame.mags.data, frame.mags.data + frame.mags.size);
        f.noise.assign (frame.noise.data, frame.noise.data + frame.noise.size);
        return f;
    }

    VedudIzura::RenderArea area;
};
} // namespace

TEST_F (MorphReference, SameFramesAsThePlainRules)
{
    FrameMaker maker (2024);
    int compared = 0;
    for (int round = 0; round < 1500; ++round)
    {
        const int left_kind = round % 6, right_kind = (round / 6) % 6;
        Frame l = maker.make (left_kind);
        Frame r = maker.make (right_kind == 5 && left_kind != 5 ? 0 : right_kind);
        if (round % 11 == 0)
            r = l;   // identical sides
        else if (round % 13 == 0)
        {
            r.freqs = l.freqs;   // the same frequencies, other magnitudes
            r.mags.resize (l.freqs.size(), 25000);
        }
        const double m = maker.morph_value();

        RenderFrame left (area), right (area), out (area);
        load (left, l);
        load (right, r);
        ASSERT_TRUE (out.morph (true, left, true, right, m));
        const Frame want = reference_morph (l, r, m);
        const Frame got = held (out);
        const std::string what = "round " + std::to_string (round) + ", kinds " + std::to_string (left_kind) + "/"
                               + std::to_string (right_kind) + ", morph " + std::to_string (m);
        ASSERT_EQ (got.freqs, want.freqs) << what;
        ASSERT_EQ (got.mags, want.mags) << what;
        ASSERT_EQ (got.noise, want.noise) << what;
        ++compared;
        area.reset();
    }
    EXPECT_EQ (compared, 1500);
}

// A side at its full weight keeps its noise codes (the code of amp (c) is c) and raises the
// silent ones to the code of 1e-25; its bands beyond the other side's stay, the others go silent.
TEST_F (MorphReference, OneSidedNoiseForEveryCode)
{
    std::vector<std::uint16_t> all (65536), few { 100, 40000 };
    std::iota (all.begin(), all.end(), 0);
    for (const double m : { -1.0, 1.0 })
        for (const bool longer_kept : { true, false })
        {
            const auto& kept_codes = longer_kept ? all : few;
            const auto& other_codes = longer_kept ? few : all;
            RenderFrame kept (area), other (area), out (area);
            kept.noise.assign (kept_codes.data(), kept_codes.size());
            other.noise.assign (other_codes.data(), other_codes.size());
            const bool left_kept = m < 0;
            ASSERT_TRUE (out.morph (true, left_kept ? kept : other, true, left_kept ? other : kept, m));
            ASSERT_EQ (out.noise.size, all.size());
            for (std::size_t i = 0; i < all.size(); ++i)
            {
                const double a = i < kept_codes.size() ? (double) VedudIzura::idb_decode (kept_codes[i]) : 0.0;
                ASSERT_EQ (out.noise[i], idb_code (a)) << "band " << i << " at " << m;
            }
            area.reset();
        }
}
