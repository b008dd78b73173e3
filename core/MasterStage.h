#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

namespace quarn::MasterStage
{
constexpr double pi = 3.14159265358979323846;

// Parabolic sine approximation, accurate to about 0.1 % over -pi..pi.
constexpr double fastSin (double b) noexcept
{
    const double y = (4.0 / pi) * b - (4.0 / (pi * pi)) * b * (b < 0 ? -b : b);
    return 0.225 * (y * (y < 0 ? -y : y) - y) + y;
}

// Equal-power pan gains for p in -1 (left) .. 1 (right), scaled by gain.
inline void panGains (double p, double gain, double& left, double& right) noexcept
{
    const double a = (p + 1.0) * pi / 4.0;
    double leftAngle = a + pi / 2.0;
    if (leftAngle > pi)
        leftAngle -= 2.0 * pi;

    left = std::clamp (fastSin (leftAngle), 0.0, 1.0) * gain;
    right = std::clamp (fastSin (a), 0.0, 1.0) * gain;
}

// Equal-power pan and gain, one step of both smoothers per sample; while neither moves, every
// sample takes the same factors. Right may be null (one channel: the gain alone).
template <typename Sample, typename Smoother>
void panAndGain (Sample* left, Sample* right, int count, Smoother& pan, Smoother& gain) noexcept
{
    if (! pan.isSmoothing() && ! gain.isSmoothing())
    {
        double l = gain.getNextValue(), r = 0.0;
        if (right != nullptr)
            panGains (pan.getNextValue(), l, l, r);
        const auto fl = (Sample) l, fr = (Sample) r;
        for (int i = 0; i < count; ++i)
            left[i] *= fl;
        if (right != nullptr)
            for (int i = 0; i < count; ++i)
                right[i] *= fr;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        if (right == nullptr)
        {
            left[i] *= (Sample) gain.getNextValue();
            continue;
        }
        const double p = pan.getNextValue();
        const double g = gain.getNextValue();
        double l, r;
        panGains (p, g, l, r);
        left[i] *= (Sample) l;
        right[i] *= (Sample) r;
    }
}

// Per-channel peak limiter scaled by 0.8; the envelope persists across calls. Silence with an
// envelope already below -120 dBFS leaves both as they are (it would only decay further).
template <typename Sample>
bool limiterRests (const Sample* samples, int count, float envelope) noexcept
{
    if (! (envelope >= 0.0f && envelope < 1.0e-6f))
        return false;
    for (int i = 0; i < count; ++i)
        if (samples[i] != Sample (0))
            return false;
    return true;
}

template <typename Sample>
void limit (Sample* samples, int count, float& envelope) noexcept
{
    if (limiterRests (samples, count, envelope))
        return;

    for (int i = 0; i < count; ++i)
    {
        const Sample x = samples[i];
        const float d = (float) std::abs (x) - envelope;
        const double c = d > 0.0f ? 0.05 : 0.00002;
        envelope = (float) (envelope + d * c);
        const Sample g = envelope <= 1.0f ? Sample (1) : Sample (1) / (Sample) envelope;
        samples[i] = x * g * Sample (0.8);
    }
}

// Both channels of limit at once: single-precision channels step side by side in SSE2 lanes,
// with the same operations as limit, so the samples are the same.
template <typename Sample>
void limit (Sample* left, Sample* right, int count, float& leftEnvelope, float& rightEnvelope) noexcept
{
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    if constexpr (std::is_same_v<Sample, float>)
    {
        if (limiterRests (left, count, leftEnvelope) || limiterRests (right, count, rightEnvelope))
        {
            limit (left, count, leftEnvelope);
            limit (right, count, rightEnvelope);
            return;
        }

        const __m128 sign = _mm_set1_ps (-0.0f), one = _mm_set1_ps (1.0f), scale = _mm_set1_ps (0.8f);
        const __m128d zero = _mm_setzero_pd(), attack = _mm_set1_pd (0.05), release = _mm_set1_pd (0.00002);
        __m128 envelope = _mm_unpacklo_ps (_mm_set_ss (leftEnvelope), _mm_set_ss (rightEnvelope));

        for (int i = 0; i < count; ++i)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            const __m128 d = _mm_sub_ps (_mm_andnot_ps (sign, x), envelope);
            const __m128d wide = _mm_cvtps_pd (d);
            const __m128d rising = _mm_cmpgt_pd (wide, zero);
            const __m128d c = _mm_or_pd (_mm_and_pd (rising, attack), _mm_andnot_pd (rising, release));
            envelope = _mm_cvtpd_ps (_mm_add_pd (_mm_cvtps_pd (envelope), _mm_mul_pd (wide, c)));
            const __m128 below = _mm_cmple_ps (envelope, one);
            const __m128 g = _mm_or_ps (_mm_and_ps (below, one), _mm_andnot_ps (below, _mm_div_ps (one, envelope)));
            const __m128 y = _mm_mul_ps (_mm_mul_ps (x, g), scale);
            _mm_store_ss (left + i, y);
            _mm_store_ss (right + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        _mm_store_ss (&leftEnvelope, envelope);
        _mm_store_ss (&rightEnvelope, _mm_shuffle_ps (envelope, envelope, _MM_SHUFFLE (1, 1, 1, 1)));
        return;
    }
#endif
    limit (left, count, leftEnvelope);
    limit (right, count, rightEnvelope);
}
} // namespace quarn::MasterStage
