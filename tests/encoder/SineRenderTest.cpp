#include "sources/encoder/SineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace VedudIzura;

namespace
{
constexpr double pi = 3.14159265358979323846;

// mag sin (phase + n w), in double.
double expected (const SineRenderParams& p, size_t n, bool cosine = false)
{
    const double phase = p.phase + (double) n * 2 * pi * p.freq / p.mix_freq;
    return p.mag * (cosine ? std::cos (phase) : std::sin (phase));
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// Every renderer meets mag sin (phase + n w) to single-precision rounding: 300 samples of the
// block renderers are two table blocks and a scalar remainder, 1000 of the scalar ones cross the
// exact recompute points.
TEST (SineRender, MatchesTheFormula)
{
    const SineRenderParams p { 44100, 1234.5, 0.7, 0.8, SineRenderParams::Replace };
    for (const size_t count : { (size_t) 0, (size_t) 100, (size_t) 300, (size_t) 1000 })
    {
        SCOPED_TRACE (count);
        std::vector<float> block (count + 1, 9.0f), blockCos (count + 1, 9.0f), scalar (count + 1, 9.0f),
            scalarSin (count + 1, 9.0f), scalarCos (count + 1, 9.0f), pairSin (count + 1, 9.0f);
        render_sine (p, block.data(), count);
        render_sine_pair (p, pairSin.data(), blockCos.data(), count);
        render_sine_scalar (p, scalar.data(), count);
        render_sine_pair_scalar (p, scalarSin.data(), scalarCos.data(), count);
        for (size_t n = 0; n < count; ++n)
        {
            const double s = expected (p, n), c = expected (p, n, true);
            ASSERT_NEAR (block[n], s, 1e-6) << n;
            ASSERT_NEAR (pairSin[n], s, 1e-6) << n;
            ASSERT_NEAR (blockCos[n], c, 1e-6) << n;
            ASSERT_NEAR (scalar[n], s, 1e-6) << n;
            ASSERT_NEAR (scalarSin[n], s, 1e-6) << n;
            ASSERT_NEAR (scalarCos[n], c, 1e-6) << n;
        }
        // Nothing past the count.
        for (const auto* v : { &block, &blockCos, &scalar, &scalarSin, &scalarCos, &pairSin })
            EXPECT_EQ (v->back(), 9.0f);
    }
}

// Add mode adds; two sines half a turn apart cancel; a sine the renderers refuse (no amplitude,
// rate or frequency, a phase of -99 or below, an unknown mode) leaves the buffer as it was, in
// replace mode too.
TEST (SineRender, ModesAndRefusals)
{
    std::vector<float> base (200);
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = (float) i * 0.01f;

    auto x = base;
    render_sine ({ 48000, 440, 0.3, 0.5, SineRenderParams::Add }, x.data(), x.size());
    render_sine ({ 48000, 440, 0.3 + pi, 0.5, SineRenderParams::Add }, x.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (x[i], base[i], 1e-5) << i;

    const SineRenderParams refused[] = {
        { 48000, 440, 0.3, 0.0, SineRenderParams::Replace },
        { 48000, 440, 0.3, -1.0, SineRenderParams::Replace },
        { 0, 440, 0.3, 0.5, SineRenderParams::Replace },
        { 48000, 0, 0.3, 0.5, SineRenderParams::Replace },
        { 48000, 440, -99, 0.5, SineRenderParams::Replace },
        { 48000, 440, 0.3, 0.5, 3 },
        { 48000, NAN, 0.3, 0.5, SineRenderParams::Replace },
    };
    for (const auto& p : refused)
    {
        auto a = base, b = base, c = base, d = base;
        render_sine (p, a.data(), a.size());
        render_sine_scalar (p, b.data(), b.size());
        render_sine_pair (p, c.data(), d.data(), c.size());
        EXPECT_TRUE (sameBits (a, base) && sameBits (b, base) && sameBits (c, base) && sameBits (d, base))
            << p.mix_freq << " " << p.freq << " " << p.phase << " " << p.mag << " " << p.mode;
    }
}

// The group renderers give, bit for bit, what the single renderers give one sine after another,
// for groups of any size, counts around the block and recompute lengths, and sines that do not
// render in between.
TEST (SineRender, GroupsMatchOneSineAfterAnother)
{
    for (const size_t sines : { (size_t) 1, (size_t) 7, (size_t) 8, (size_t) 19 })
        for (const size_t count : { (size_t) 1, (size_t) 127, (size_t) 128, (size_t) 300, (size_t) 1919 })
        {
            SCOPED_TRACE (testing::Message() << sines << " sines, " << count << " samples");
            std::vector<SineRenderParams> params;
            for (size_t k = 0; k < sines; ++k)
                params.push_back ({ 48000, 97.0 * (double) (k + 1) + 0.37, 0.4 * (double) k, k == 3 ? 0.0 : 0.1 / (double) (k + 1),
                                    k % 2 ? SineRenderParams::Replace : SineRenderParams::Add });

            std::vector<float> start (count);
            for (size_t i = 0; i < count; ++i)
                start[i] = 0.001f * (float) i;

            auto grouped = start, single = start;
            add_sines (params.data(), params.size(), grouped.data(), count);
            for (auto p : params)
            {
                p.mode = SineRenderParams::Add;
                render_sine (p, single.data(), count);
            }
            EXPECT_TRUE (sameBits (grouped, single));

            std::vector<std::vector<float>> s (sines, std::vector<float> (count, 5.0f)), c = s, s1 = s, c1 = s;
            std::vector<float*> sp, cp;
            for (size_t k = 0; k < sines; ++k)
            {
                sp.push_back (s[k].data());
                cp.push_back (c[k].data());
                auto p = params[k];
                p.mode = SineRenderParams::Replace;
                render_sine_pair (p, s1[k].data(), c1[k].data(), count);
            }
            render_sine_pairs (params.data(), sines, sp.data(), cp.data(), count);
            for (size_t k = 0; k < sines; ++k)
                EXPECT_TRUE (sameBits (s[k], s1[k]) && sameBits (c[k], c1[k])) << k;
        }
}
