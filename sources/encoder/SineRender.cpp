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

    double q1 = p.mag * std::cos (p.phase);
    double q2 = p.mag * std::sin (p.phase);
    const double kc = std::cos (double (table_size) * w);
    const double ks = std::sin (double (table_size) * w);

    size_t done = 0;
    while (count - done >= table_size)
    {
        const float a = float (q1), b = float (q2);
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
        done += table_size;
        const double next_q1 = q1 * kc - q2 * ks;
        q2 = q1 * ks + q2 * kc;
        q1 = next_q1;
    }
    if (done < count)
    {
        SineRenderParams rest = p;
        rest.phase = p.phase + double (done) * w;
        scalar<with_cosine> (rest, sine + done, with_cosine ? cosine + done : nullptr, count - done);
    }
}
// Sines are rendered group_size at a time, one recompute interval after another: the phasors of
// a group advance side by side into a table, and the table is then summed into the output in
// the sines' order, so every output value rounds exactly as with one sine after another.
constexpr size_t group_size = 8;

LUMIVANE_VECTOR_CLONES void add_group (const SineRenderParams* const* group, size_t sines, float* out, size_t count)
{
    double w[group_size] {}, c[group_size] {}, s[group_size] {}, ps[group_size] {}, pc[group_size] {};
    for (size_t k = 0; k < sines; k++)
    {
        const SineRenderParams& p = *group[k];
        w[k] = two_pi * p.freq / p.mix_freq;
        c[k] = std::cos (w[k]);
        s[k] = std::sin (w[k]);
        ps[k] = p.mag * std::sin (p.phase);
        pc[k] = p.mag * std::cos (p.phase);
    }

    float table[group_size][recompute_interval];
    for (size_t first = 0; first < count; first += recompute_interval)
    {
        if (first > 0)
            for (size_t k = 0; k < sines; k++)
            {
                const double phase = group[k]->phase + double (first) * w[k];
                ps[k] = group[k]->mag * std::sin (phase);
                pc[k] = group[k]->mag * std::cos (phase);
            }

        const size_t length = std::min (recompute_interval, count - first);
        for (size_t n = 0; n < length; n++)
            for (size_t k = 0; k < group_size; k++)
            {
                table[k][n] = float (ps[k]);
                const double next_s = ps[k] * c[k] + pc[k] * s[k];
                pc[k] = pc[k] * c[k] - ps[k] * s[k];
                ps[k] = next_s;
            }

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
// The block renderer for a group: the sines' tables are built side by side, then each sine's
// blocks are added in the sines' order and the remainders go through add_group, which keeps
// that order too, so every output value is the one render_sine gives sine after sine.
LUMIVANE_VECTOR_CLONES void add_block_group (const SineRenderParams* const* group, size_t sines, float* out, size_t count)
{
    double c[group_size] {}, s[group_size] {}, ps[group_size] {}, pc[group_size] {};
    for (size_t k = 0; k < sines; k++)
    {
        const double w = two_pi * group[k]->freq / group[k]->mix_freq;
        c[k] = std::cos (w);
        s[k] = std::sin (w);
        ps[k] = 1.0 * std::sin (0.0);
        pc[k] = 1.0 * std::cos (0.0);
    }
    float table_s[group_size][table_size];
    float table_c[group_size][table_size];
    for (size_t i = 0; i < table_size; i++)
        for (size_t k = 0; k < group_size; k++)
        {
            table_s[k][i] = float (ps[k]);
            table_c[k][i] = float (pc[k]);
            const double next_s = ps[k] * c[k] + pc[k] * s[k];
            pc[k] = pc[k] * c[k] - ps[k] * s[k];
            ps[k] = next_s;
        }

    const size_t blocks = count / table_size * table_size;
    SineRenderParams rest[group_size];
    const SineRenderParams* rest_group[group_size];
    for (size_t k = 0; k < sines; k++)
    {
        const SineRenderParams& p = *group[k];
        const double w = two_pi * p.freq / p.mix_freq;
        double q1 = p.mag * std::cos (p.phase);
        double q2 = p.mag * std::sin (p.phase);
        const double kc = std::cos (double (table_size) * w);
        const double ks = std::sin (double (table_size) * w);
        for (size_t done = 0; done < blocks; done += table_size)
        {
            const float a = float (q1), b = float (q2);
            float* o = out + done;
            for (size_t i = 0; i < table_size; i++)
                o[i] += table_s[k][i] * a + table_c[k][i] * b;
            const double next_q1 = q1 * kc - q2 * ks;
            q2 = q1 * ks + q2 * kc;
            q1 = next_q1;
        }
        rest[k] = p;
        rest[k].phase = p.phase + double (blocks) * w;
        rest_group[k] = &rest[k];
    }
    if (blocks < count)
        add_group (rest_group, sines, out + blocks, count - blocks);
}

// Replace-mode sine-cosine pairs of a group, each into its own buffers: tables side by side, then
// each pair's blocks, then the remainders with the phasors advanced side by side; every value is
// the one render_sine_pair gives.
LUMIVANE_VECTOR_CLONES void pair_group (const SineRenderParams* const* group, size_t pairs, float* const* sines,
                                        float* const* cosines, size_t count)
{
    double w[group_size] {}, c[group_size] {}, s[group_size] {}, ps[group_size] {}, pc[group_size] {};
    for (size_t k = 0; k < pairs; k++)
    {
        w[k] = two_pi * group[k]->freq / group[k]->mix_freq;
        c[k] = std::cos (w[k]);
        s[k] = std::sin (w[k]);
        ps[k] = 1.0 * std::sin (0.0);
        pc[k] = 1.0 * std::cos (0.0);
    }
    float table_s[group_size][table_size];
    float table_c[group_size][table_size];
    for (size_t i = 0; i < table_size; i++)
        for (size_t k = 0; k < group_size; k++)
        {
            table_s[k][i] = float (ps[k]);
            table_c[k][i] = float (pc[k]);
            const double next_s = ps[k] * c[k] + pc[k] * s[k];
            pc[k] = pc[k] * c[k] - ps[k] * s[k];
            ps[k] = next_s;
        }

    const size_t blocks = count / table_size * table_size;
    for (size_t k = 0; k < pairs; k++)
    {
        const SineRenderParams& p = *group[k];
        double q1 = p.mag * std::cos (p.phase);
        double q2 = p.mag * std::sin (p.phase);
        const double kc = std::cos (double (table_size) * w[k]);
        const double ks = std::sin (double (table_size) * w[k]);
        for (size_t done = 0; done < blocks; done += table_size)
        {
            const float a = float (q1), b = float (q2);
            float* out_s = sines[k] + done;
            float* out_c = cosines[k] + done;
            // Two loops: the compiler cannot tell that the two outputs never overlap.
            for (size_t i = 0; i < table_size; i++)
                out_s[i] = table_s[k][i] * a + table_c[k][i] * b;
            for (size_t i = 0; i < table_size; i++)
                out_c[i] = table_c[k][i] * a - table_s[k][i] * b;
            const double next_q1 = q1 * kc - q2 * ks;
            q2 = q1 * ks + q2 * kc;
            q1 = next_q1;
        }
    }
    if (blocks == count)
        return;

    // The remainders: the scalar pair renderer's phasors, side by side.
    for (size_t k = 0; k < pairs; k++)
    {
        const double phase = group[k]->phase + double (blocks) * w[k];
        ps[k] = group[k]->mag * std::sin (phase);
        pc[k] = group[k]->mag * std::cos (phase);
    }
    for (size_t n = 0; n < count - blocks; n++)
    {
        for (size_t k = 0; k < pairs; k++)
        {
            sines[k][blocks + n] = float (ps[k]);
            cosines[k][blocks + n] = float (pc[k]);
        }
        if (n % recompute_interval == recompute_interval - 1)
            for (size_t k = 0; k < pairs; k++)
            {
                const double phase = group[k]->phase + double (blocks) * w[k] + double (n + 1) * w[k];
                ps[k] = group[k]->mag * std::sin (phase);
                pc[k] = group[k]->mag * std::cos (phase);
            }
        else
            for (size_t k = 0; k < group_size; k++)
            {
                const double next_s = ps[k] * c[k] + pc[k] * s[k];
                pc[k] = pc[k] * c[k] - ps[k] * s[k];
                ps[k] = next_s;
            }
    }
}

// Gathers the sines that render into groups for one of the group renderers.
template <typename GroupRenderer>
void add_in_groups (const SineRenderParams* params, size_t sines, float* out, size_t count, GroupRenderer render_group)
{
    const SineRenderParams* group[group_size];
    size_t filled = 0;
    for (size_t i = 0; i < sines; i++)
    {
        SineRenderParams p = params[i];
        p.mode = SineRenderParams::Add;
        if (! renders (p))
            continue;
        group[filled++] = &params[i];
        if (filled == group_size)
        {
            render_group (group, filled, out, count);
            filled = 0;
        }
    }
    if (filled > 0)
        render_group (group, filled, out, count);
}
} // namespace

void add_sines (const SineRenderParams* params, size_t sines, float* out, size_t count)
{
    add_in_groups (params, sines, out, count, add_block_group);
}

void render_sine_pairs (const SineRenderParams* params, size_t pairs, float* const* sines, float* const* cosines, size_t count)
{
    const SineRenderParams* group[group_size];
    float* group_sines[group_size];
    float* group_cosines[group_size];
    size_t filled = 0;
    for (size_t i = 0; i < pairs; i++)
    {
        SineRenderParams p = params[i];
        p.mode = SineRenderParams::Replace;
        if (! renders (p))
            continue;
        group[filled] = &params[i];
        group_sines[filled] = sines[i];
        group_cosines[filled] = cosines[i];
        if (++filled == group_size)
        {
            pair_group (group, filled, group_sines, group_cosines, count);
            filled = 0;
        }
    }
    if (filled > 0)
        pair_group (group, filled, group_sines, group_cosines, count);
}

void add_sines_scalar (const SineRenderParams* params, size_t sines, float* out, size_t count)
{
    add_in_groups (params, sines, out, count, add_group);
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
