#include "sources/encoder/SineRender.h"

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
} // namespace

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
