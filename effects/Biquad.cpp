/*
 * Filters two channels at once through two second-order filters and works out the coefficients of
 * seven filter shapes. The a values weigh the input and the b values the fed-back output, with two
 * state values per filter carried between samples. The setters recompute the coefficients but
 * leave the state alone, so a filter can be retuned while it runs.
 */
#include "effects/Biquad.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

// Works in place, left through a and right through b. The two must be distinct filters, because
// each lane copies its state at the start and writes it back at the end.
void Biquad::processPair (Biquad& a, Biquad& b, double* left, double* right, int count) noexcept
{
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    // Lane 0 is a, lane 1 is b; the steps are those of process, so the bits are the same.
    const auto pair = [] (double x, double y) { return _mm_set_pd (y, x); };
    const __m128d a0 = pair (a.a0, b.a0), a1 = pair (a.a1, b.a1), a2 = pair (a.a2, b.a2);
    const __m128d b1 = pair (a.b1, b.b1), b2 = pair (a.b2, b.b2);
    const __m128d tiny = _mm_set1_pd ((double) 1e-8f), signBit = _mm_set1_pd (-0.0);
    // Zeroes a state value whose magnitude is not above about 1e-8, so decaying tails do not sink
    // into slow denormal numbers. A NaN fails the comparison too and becomes zero.
    const auto flushed = [&] (__m128d v) { return _mm_and_pd (v, _mm_cmpgt_pd (_mm_andnot_pd (signBit, v), tiny)); };
    __m128d z1 = pair (a.z1, b.z1), z2 = pair (a.z2, b.z2);

    for (int i = 0; i < count; ++i)
    {
        const __m128d in = pair (left[i], right[i]);
        const __m128d out = _mm_add_pd (_mm_mul_pd (a0, in), z1);
        // z1 takes the previous z2, so it has to be updated first.
        z1 = flushed (_mm_sub_pd (_mm_add_pd (_mm_mul_pd (a1, in), z2), _mm_mul_pd (b1, out)));
        z2 = flushed (_mm_sub_pd (_mm_mul_pd (a2, in), _mm_mul_pd (b2, out)));
        _mm_store_sd (left + i, out);
        _mm_storeh_pd (right + i, out);
    }

    _mm_store_sd (&a.z1, z1);
    _mm_storeh_pd (&b.z1, z1);
    _mm_store_sd (&a.z2, z2);
    _mm_storeh_pd (&b.z2, z2);
#else
    for (int i = 0; i < count; ++i)
    {
        left[i] = a.process (left[i]);
        right[i] = b.process (right[i]);
    }
#endif
}

Biquad::Biquad (int newType, double newFc, double newQ, double peakGainDB)
{
    setBiquad (newType, newFc, newQ, peakGainDB);
    clearState();
}

void Biquad::setType (int newType)
{
    type = newType;
    calcBiquad();
}

void Biquad::setQ (double newQ)
{
    Q = newQ;
    calcBiquad();
}

void Biquad::setFc (double newFc)
{
    Fc = newFc;
    calcBiquad();
}

void Biquad::setPeakGain (double peakGainDB)
{
    peakGain = peakGainDB;
    calcBiquad();
}

void Biquad::setBiquad (int newType, double newFc, double newQ, double peakGainDB)
{
    type = newType;
    Q = newQ;
    Fc = newFc;
    peakGain = peakGainDB;
    calcBiquad();
}

void Biquad::calcBiquad() noexcept
{
    constexpr double pi = 3.141592653589793;
    const double sqrt2 = std::sqrt (2.0);
    // The gain is taken without its sign: 20 and -20 dB both give 10, and the branches below
    // choose boost or cut.
    const double V = std::pow (10.0, std::abs (peakGain) / 20.0);
    // Fc is a fraction of the sample rate, between 0 and 0.5: 0.25 gives K = 1, and near 0.5 the
    // tangent grows without bound.
    const double K = std::tan (pi * Fc);
    const double KK = K * K;
    double norm = 0.0;

    switch (type)
    {
        // With K = 1 and Q = 0.7071, norm and a0 are 0.2929, a1 is 0.5858, b1 is 0 and b2 is
        // 0.1716, which gives a gain of 1 at 0 Hz.
        case lowpass:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = KK * norm;
            a1 = 2.0 * a0;
            a2 = a0;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case highpass:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = norm;
            a1 = -2.0 * a0;
            a2 = a0;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        // a2 cancels a0 at both 0 Hz and half the sample rate, and the gain at Fc is 1 whatever
        // the Q.
        case bandpass:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = K / Q * norm;
            a1 = 0.0;
            a2 = -a0;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case notch:
            norm = 1.0 / (1.0 + K / Q + KK);
            a0 = (1.0 + KK) * norm;
            a1 = 2.0 * (KK - 1.0) * norm;
            a2 = a0;
            b1 = a1;
            b2 = (1.0 - K / Q + KK) * norm;
            break;

        case peak:
            // The cut swaps the boost's numerator and denominator, so equal boost and cut cancel
            // in series; at 0 dB the signal passes unchanged.
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + K / Q + KK);
                a0 = (1.0 + V * K / Q + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - V * K / Q + KK) * norm;
                b1 = a1;
                b2 = (1.0 - K / Q + KK) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + V * K / Q + KK);
                a0 = (1.0 + K / Q + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - K / Q + KK) * norm;
                b1 = a1;
                b2 = (1.0 - V * K / Q + KK) * norm;
            }
            break;

        case lowshelf:
            // Q plays no part in the shelves. The gain at 0 Hz is V for a boost and 1/V for a cut,
            // and 1 at half the sample rate.
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + sqrt2 * K + KK);
                a0 = (1.0 + std::sqrt (2.0 * V) * K + V * KK) * norm;
                a1 = 2.0 * (V * KK - 1.0) * norm;
                a2 = (1.0 - std::sqrt (2.0 * V) * K + V * KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - sqrt2 * K + KK) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + std::sqrt (2.0 * V) * K + V * KK);
                a0 = (1.0 + sqrt2 * K + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - sqrt2 * K + KK) * norm;
                b1 = 2.0 * (V * KK - 1.0) * norm;
                b2 = (1.0 - std::sqrt (2.0 * V) * K + V * KK) * norm;
            }
            break;

        case highshelf:
            // Mirrors the low shelf: the gain is 1 at 0 Hz and V, or 1/V for a cut, at half the
            // sample rate.
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + sqrt2 * K + KK);
                a0 = (V + std::sqrt (2.0 * V) * K + KK) * norm;
                a1 = 2.0 * (KK - V) * norm;
                a2 = (V - std::sqrt (2.0 * V) * K + KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - sqrt2 * K + KK) * norm;
            }
            else
            {
                norm = 1.0 / (V + std::sqrt (2.0 * V) * K + KK);
                a0 = (1.0 + sqrt2 * K + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - sqrt2 * K + KK) * norm;
                b1 = 2.0 * (KK - V) * norm;
                b2 = (V - std::sqrt (2.0 * V) * K + KK) * norm;
            }
            break;

        default: // unknown type: coefficients stay
            break;
    }
}
