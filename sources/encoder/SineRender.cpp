#include "sources/encoder/SineRender.h"
#include "sources/encoder/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace VedudIzura
{

namespace
{
constexpr double two_pi = 6.283185307179586476925286766559;
constexpr size_t table_size = 128;
constexpr size_t recompute_interval = 256;

bool renders (const SineRenderParams& p)
{
    return p.mix_freq > 0 && p.freq > 0 && p.phase > -99 && p.mag > 0
        && (p.mode == SineRenderParams::Add || p.mode == SineRenderParams::Replace);
}

template <bool with_cosine>
void scalar (const SineRenderParams& p, float* sine, float* cosine, size_t count)
{
    if (! renders (p))
        return;
    const bool add = p.mode == SineRenderParams::Add;
    const double w = two_pi * p.freq / p.mix_freq;
    const double c = std::cos (w), s = std::sin (w);
    double ps = p.mag * std::sin (p.phase);
    double pc = p.mag * std::cos (p.phase);

    for (size_t n = 0; n < count; n++)
    {
        if (add)
        {
            sine[n] += float (ps);
            if constexpr (with_cosine)
                cosine[n] += float (pc);
        }
        else
        {
            sine[n] = float (ps);
            if constexpr (with_cosine)
                cosine[n] = float (pc);
        }
        if (n % recompute_interval == recompute_interval - 1)
        {
            // Exact again, so the rotation's rounding never accumulates.
            const double phase = p.phase + double (n + 1) * w;
            ps = p.mag * std::sin (phase);
            pc = p.mag * std::cos (phase);
        }
        else
        {
            const double next_s = ps * c + pc * s;
            pc = pc * c - ps * s;
            ps = next_s;
        }
    }
}

// The block renderer's coefficient: mag (cos, sin) (phase + m w) for block m, rotated by
// table_size w from block to block.
struct BlockCoefficient
{
    LUMIVANE_INLINE_INTO_CLONES BlockCoefficient (const SineRenderParams& p, double w)
        : q1 (p.mag * std::cos (p.phase)), q2 (p.mag * std::sin (p.phase)),
          kc (std::cos (double (table_size) * w)), ks (std::sin (double (table_size) * w))
    {
    }

    LUMIVANE_INLINE_INTO_CLONES void next()
    {
        const double next_q1 = q1 * kc - q2 * ks;
        q2 = q1 * ks + q2 * kc;
        q1 = next_q1;
    }

    double q1, q2, kc, ks;
};

template <bool with_cosine>
void block (const SineRenderParams& p, float* sine, float* cosine, size_t count)
{
    if (! renders (p))
        return;
    const bool add = p.mode == SineRenderParams::Add;
    const double w = two_pi * p.freq / p.mix_freq;

    float table_s[table_size];
    float table_c[table_size];
    SineRenderParams unit = p;
    unit.phase = 0;
    unit.mag = 1;
    unit.mode = SineRenderParams::Replace;
    scalar<true> (unit, table_s, table_c, table_size);

    BlockCoefficient q (p, w);
    size_t done = 0;
    for (; count - done >= table_size; done += table_size, q.next())
    {
        const float a = float (q.q1), b = float (q.q2);
        float* out_s = sine + done;
        if (add)
            for (size_t i = 0; i < table_size; i++)
                out_s[i] += table_s[i] * a + table_c[i] * b;
        else
            for (size_t i = 0; i < table_size; i++)
                out_s[i] = table_s[i] * a + table_c[i] * b;
        if constexpr (with_cosine)
        {
            float* out_c = cosine + done;
            if (add)
                for (size_t i = 0; i < table_size; i++)
                    out_c[i] += table_c[i] * a - table_s[i] * b;
            else
                for (size_t i = 0; i < table_size; i++)
                    out_c[i] = table_c[i] * a - table_s[i] * b;
        }
    }
    if (done < count)
    {
        SineRenderParams rest = p;
        rest.phase = p.phase + double (done) * w;
        scalar<with_cosine> (rest, sine + done, with_cosine ? cosine + done : nullptr, count - done);
    }
}

// The group renderers take up to group_size sines at once and advance their phasors side by side:
// independent phasors keep the processor busy where one phasor's rotation would wait for the
// previous sample. They compute exactly what the single renderers compute, sine after sine.
constexpr size_t group_size = 8;

// The scalar renderer's phasors of a group: mag (sin, cos) of the phase, rotated by w per
// sample, or set exactly at a sample (every recompute interval).
struct Phasors
{
    // With unit set: amplitude 1 and phase 0, the phasors that fill the block renderer's tables.
    LUMIVANE_INLINE_INTO_CLONES Phasors (const SineRenderParams* const* group, size_t count, bool unit = false) : sines (count)
    {
        for (size_t k = 0; k < sines; k++)
        {
            phase[k] = unit ? 0.0 : group[k]->phase;
            mag[k] = unit ? 1.0 : group[k]->mag;
            w[k] = two_pi * group[k]->freq / group[k]->mix_freq;
            c[k] = std::cos (w[k]);
            s[k] = std::sin (w[k]);
        }
        set (0);
    }

    // The same rates (the sines have the same frequencies as in rates) from other phases.
    LUMIVANE_INLINE_INTO_CLONES Phasors (const SineRenderParams* const* group, size_t count, const Phasors& rates) : sines (count)
    {
        for (size_t k = 0; k < sines; k++)
        {
            phase[k] = group[k]->phase;
            mag[k] = group[k]->mag;
            w[k] = rates.w[k];
            c[k] = rates.c[k];
            s[k] = rates.s[k];
        }
        set (0);
    }

    LUMIVANE_INLINE_INTO_CLONES void set (size_t n)
    {
        for (size_t k = 0; k < sines; k++)
        {
            const double at = n == 0 ? phase[k] : phase[k] + double (n) * w[k];
            ps[k] = mag[k] * std::sin (at);
            pc[k] = mag[k] * std::cos (at);
        }
    }

    LUMIVANE_INLINE_INTO_CLONES void step()
    {
        for (size_t k = 0; k < group_size; k++)   // all lanes, so the loop has a fixed length
        {
            const double next_s = ps[k] * c[k] + pc[k] * s[k];
            pc[k] = pc[k] * c[k] - ps[k] * s[k];
            ps[k] = next_s;
        }
    }

    size_t sines;
    double phase[group_size] {}, mag[group_size] {}, w[group_size] {}, c[group_size] {}, s[group_size] {};
    double ps[group_size] {}, pc[group_size] {};
};

// The block renderer's tables of a group: sin and cos (i w) for i below table_size.
struct Tables
{
    LUMIVANE_INLINE_INTO_CLONES Tables (const SineRenderParams* const* group, size_t sines) : rates (group, sines, true)
    {
        Phasors unit = rates;
        for (size_t i = 0; i < table_size; i++, unit.step())
            for (size_t k = 0; k < group_size; k++)
            {
                sine[k][i] = float (unit.ps[k]);
                cosine[k][i] = float (unit.pc[k]);
            }
    }

    Phasors rates;   // the sines' rotation per sample
    float sine[group_size][table_size];
    float cosine[group_size][table_size];
};

// Scalar sines added into out: each recompute interval's values go into a table first, which is
// then summed into the output in the sines' order, so every sum rounds as sine after sine.
LUMIVANE_INLINE_INTO_CLONES void add_phasors (Phasors& phasors, size_t sines, float* out, size_t count)
{
    float table[group_size][recompute_interval];
    for (size_t first = 0; first < count; first += recompute_interval)
    {
        if (first > 0)
            phasors.set (first);
        const size_t length = std::min (recompute_interval, count - first);
        for (size_t n = 0; n < length; n++, phasors.step())
            for (size_t k = 0; k < group_size; k++)
                table[k][n] = float (phasors.ps[k]);

        float* o = out + first;
        if (length == recompute_interval)   // a fixed trip count lets the compiler vectorise this
            for (size_t k = 0; k < sines; k++)
                for (size_t n = 0; n < recompute_interval; n++)
                    o[n] += table[k][n];
        else
            for (size_t k = 0; k < sines; k++)
                for (size_t n = 0; n < length; n++)
                    o[n] += table[k][n];
    }
}

// Calls body (k, first, a, b) for every whole block of sine k of the group, one sine after
// another, with the block's coefficients; rest receives each sine as it stands after its blocks.
// Returns the number of samples the blocks cover.
template <typename Body>
LUMIVANE_INLINE_INTO_CLONES size_t for_each_block (const SineRenderParams* const* group, size_t sines, size_t count,
                                                   SineRenderParams* rest, const SineRenderParams** rest_group, Body body)
{
    const size_t blocks = count / table_size * table_size;
    for (size_t k = 0; k < sines; k++)
    {
        const SineRenderParams& p = *group[k];
        const double w = two_pi * p.freq / p.mix_freq;
        BlockCoefficient q (p, w);
        for (size_t done = 0; done < blocks; done += table_size, q.next())
            body (k, done, float (q.q1), float (q.q2));
        rest[k] = p;
        rest[k].phase = p.phase + double (blocks) * w;
        rest_group[k] = &rest[k];
    }
    return blocks;
}

// Block sines added into out: each sine's blocks in the sines' order, then the remainders
// with the scalar renderer's phasors, which keep that order too.
LUMIVANE_VECTOR_CLONES void add_block_group (const SineRenderParams* const* group, size_t sines, float* out, size_t count)
{
    const Tables tables (group, sines);
    SineRenderParams rest[group_size];
    const SineRenderParams* rest_group[group_size];
    const size_t blocks = for_each_block (group, sines, count, rest, rest_group, [&] (size_t k, size_t first, float a, float b) {
        float* o = out + first;
        for (size_t i = 0; i < table_size; i++)
            o[i] += tables.sine[k][i] * a + tables.cosine[k][i] * b;
    });
    if (blocks < count)
    {
        Phasors phasors (rest_group, sines, tables.rates);
        add_phasors (phasors, sines, out + blocks, count - blocks);
    }
}

// Replace-mode sine-cosine pairs, each into its own buffers: the blocks, then the remainders.
LUMIVANE_VECTOR_CLONES void pair_group (const SineRenderParams* const* group, size_t pairs, float* const* sines,
                                        float* const* cosines, size_t count)
{
    const Tables tables (group, pairs);
    SineRenderParams rest[group_size];
    const SineRenderParams* rest_group[group_size];
    const size_t blocks = for_each_block (group, pairs, count, rest, rest_group, [&] (size_t k, size_t first, float a, float b) {
        float* out_s = sines[k] + first;
        float* out_c = cosines[k] + first;
        // Two loops: the compiler cannot tell that the two outputs never overlap.
        for (size_t i = 0; i < table_size; i++)
            out_s[i] = tables.sine[k][i] * a + tables.cosine[k][i] * b;
        for (size_t i = 0; i < table_size; i++)
            out_c[i] = tables.cosine[k][i] * a - tables.sine[k][i] * b;
    });
    if (blocks == count)
        return;

    Phasors phasors (rest_group, pairs, tables.rates);
    for (size_t n = 0; n < count - blocks; n++)
    {
        for (size_t k = 0; k < pairs; k++)
        {
            sines[k][blocks + n] = float (phasors.ps[k]);
            cosines[k][blocks + n] = float (phasors.pc[k]);
        }
        if (n % recompute_interval == recompute_interval - 1)
            phasors.set (n + 1);
        else
            phasors.step();
    }
}

// Gathers the sines that render (in the given mode) into groups; render (group, indices, count)
// gets each group with the sines' indices.
template <typename GroupRenderer>
void in_groups (const SineRenderParams* params, size_t sines, int mode, GroupRenderer render)
{
    const SineRenderParams* group[group_size];
    size_t indices[group_size];
    size_t filled = 0;
    for (size_t i = 0; i < sines; i++)
    {
        SineRenderParams p = params[i];
        p.mode = mode;
        if (! renders (p))
            continue;
        group[filled] = &params[i];
        indices[filled] = i;
        if (++filled == group_size)
        {
            render (group, indices, filled);
            filled = 0;
        }
    }
    if (filled > 0)
        render (group, indices, filled);
}
} // namespace

bool sine_renders (const SineRenderParams& params)
{
    return renders (params);
}

void add_sines (const SineRenderParams* params, size_t sines, float* out, size_t count)
{
    in_groups (params, sines, SineRenderParams::Add, [&] (const SineRenderParams* const* group, const size_t*, size_t filled) {
        add_block_group (group, filled, out, count);
    });
}

void render_sine_pairs (const SineRenderParams* params, size_t pairs, float* const* sines, float* const* cosines, size_t count)
{
    in_groups (params, pairs, SineRenderParams::Replace, [&] (const SineRenderParams* const* group, const size_t* indices, size_t filled) {
        float* group_sines[group_size];
        float* group_cosines[group_size];
        for (size_t k = 0; k < filled; k++)
        {
            group_sines[k] = sines[indices[k]];
            group_cosines[k] = cosines[indices[k]];
        }
        pair_group (group, filled, group_sines, group_cosines, count);
    });
}

void render_sine (const SineRenderParams& params, float* sine, size_t count)
{
    block<false> (params, sine, nullptr, count);
}

void render_sine_pair (const SineRenderParams& params, float* sine, float* cosine, size_t count)
{
    block<true> (params, sine, cosine, count);
}

void render_sine_scalar (const SineRenderParams& params, float* sine, size_t count)
{
    scalar<false> (params, sine, nullptr, count);
}

void render_sine_pair_scalar (const SineRenderParams& params, float* sine, float* cosine, size_t count)
{
    scalar<true> (params, sine, cosine, count);
}

} // namespace VedudIzura
