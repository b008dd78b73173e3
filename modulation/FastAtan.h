#pragma once

// An arctangent in double precision, two at a time in SSE2 lanes (four with AVX), with the same
// operations on a single value, so that a filter run beside others gives the samples it gives
// alone. It stays within two ulp of the library's arctangent over the whole range (zero keeps its
// sign, huge and infinite arguments give +-pi/2, NaN stays NaN), without libm's call and its
// rounding-mode guards.
//
// |x| is taken to |r| <= tan (pi/8): r = |x| below tan (pi/8), (|x| - 1) / (|x| + 1) up to
// tan (3pi/8), -1 / |x| above; atan |x| is then 0, pi/4 or pi/2 plus atan r, with
// atan r = r + r z P (z), z = r^2, P a near-minimax fit of degree 10 (Chebyshev), evaluated in
// Estrin's order for a short dependency chain.

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define LUMIVANE_FAST_ATAN_LANES 1
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #include <immintrin.h>
 #define LUMIVANE_FAST_ATAN_WIDE_LANES 1
#endif

namespace quarn::fastatan
{
namespace constants
{
    constexpr double tanPiOver8 = 0.41421356237309503, tan3PiOver8 = 2.414213562373095;
    constexpr double halfPiHigh = 1.5707963267948966, halfPiLow = 6.123233995736766e-17;
    constexpr double quarterPiHigh = 0.7853981633974483, quarterPiLow = 3.061616997868383e-17;
    constexpr double c[] = { -0.3333333333333333,  0.1999999999999552,  -0.14285714284666542, 0.11111111015256361,
                             -0.09090904578123903, 0.07692183190826087, -0.06664511447381948, 0.0585814891280221,
                             -0.0508544973794026,  0.03923165829558719, -0.01917688711906226 };
} // namespace constants

#ifdef LUMIVANE_FAST_ATAN_LANES
inline __m128d atan (__m128d x) noexcept
{
    using namespace constants;
    const __m128d signBit = _mm_set1_pd (-0.0), one = _mm_set1_pd (1.0);
    const __m128d sign = _mm_and_pd (x, signBit);
    const __m128d a = _mm_andnot_pd (signBit, x);
    const __m128d big = _mm_cmpgt_pd (a, _mm_set1_pd (tan3PiOver8));
    const __m128d mid = _mm_cmpgt_pd (a, _mm_set1_pd (tanPiOver8)); // big lanes too
    const __m128d midOnly = _mm_andnot_pd (big, mid);

    // One division for all three ranges: a / 1, (a - 1) / (a + 1) or -1 / a.
    const __m128d num = _mm_or_pd (_mm_and_pd (big, _mm_set1_pd (-1.0)),
                                   _mm_or_pd (_mm_and_pd (midOnly, _mm_sub_pd (a, one)), _mm_andnot_pd (mid, a)));
    const __m128d den = _mm_or_pd (_mm_and_pd (big, a), _mm_or_pd (_mm_and_pd (midOnly, _mm_add_pd (a, one)), _mm_andnot_pd (mid, one)));
    const __m128d r = _mm_div_pd (num, den);
    const __m128d high = _mm_or_pd (_mm_and_pd (big, _mm_set1_pd (halfPiHigh)), _mm_and_pd (midOnly, _mm_set1_pd (quarterPiHigh)));
    const __m128d low = _mm_or_pd (_mm_and_pd (big, _mm_set1_pd (halfPiLow)), _mm_and_pd (midOnly, _mm_set1_pd (quarterPiLow)));

    const auto k = [] (int i) { return _mm_set1_pd (c[i]); };
    const auto pairOf = [&] (int i, __m128d z) { return _mm_add_pd (k (i), _mm_mul_pd (k (i + 1), z)); };
    const __m128d z = _mm_mul_pd (r, r);
    const __m128d z2 = _mm_mul_pd (z, z);
    const __m128d z4 = _mm_mul_pd (z2, z2);
    const __m128d z8 = _mm_mul_pd (z4, z4);
    const __m128d q0 = _mm_add_pd (pairOf (0, z), _mm_mul_pd (pairOf (2, z), z2));
    const __m128d q1 = _mm_add_pd (pairOf (4, z), _mm_mul_pd (pairOf (6, z), z2));
    const __m128d q2 = _mm_add_pd (pairOf (8, z), _mm_mul_pd (k (10), z2));
    const __m128d p = _mm_add_pd (_mm_add_pd (q0, _mm_mul_pd (q1, z4)), _mm_mul_pd (q2, z8));

    const __m128d atanR = _mm_add_pd (r, _mm_add_pd (_mm_mul_pd (_mm_mul_pd (r, z), p), low));
    return _mm_xor_pd (_mm_add_pd (high, atanR), sign);
}

inline double atan (double x) noexcept { return _mm_cvtsd_f64 (atan (_mm_set_sd (x))); }
#else
inline double atan (double x) noexcept
{
    using namespace constants;
    const double a = std::fabs (x);
    const bool big = a > tan3PiOver8, mid = a > tanPiOver8;
    const double r = big ? -1.0 / a : (mid ? (a - 1.0) / (a + 1.0) : a / 1.0);
    const double high = big ? halfPiHigh : (mid ? quarterPiHigh : 0.0);
    const double low = big ? halfPiLow : (mid ? quarterPiLow : 0.0);

    const double z = r * r, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const auto pairOf = [&] (int i) { return c[i] + c[i + 1] * z; };
    const double q0 = pairOf (0) + pairOf (2) * z2, q1 = pairOf (4) + pairOf (6) * z2, q2 = pairOf (8) + c[10] * z2;
    const double p = (q0 + q1 * z4) + q2 * z8;
    return std::copysign (high + (r + ((r * z) * p + low)), x);
}
#endif

#ifdef LUMIVANE_FAST_ATAN_WIDE_LANES
// Four at a time where the processor has AVX: the same operations per lane as above (no fused
// multiply-add), so the same values. Call it only from code compiled for AVX.
__attribute__ ((target ("avx"))) inline __m256d atan (__m256d x) noexcept
{
    using namespace constants;
    const __m256d signBit = _mm256_set1_pd (-0.0), one = _mm256_set1_pd (1.0);
    const __m256d sign = _mm256_and_pd (x, signBit);
    const __m256d a = _mm256_andnot_pd (signBit, x);
    const __m256d big = _mm256_cmp_pd (a, _mm256_set1_pd (tan3PiOver8), _CMP_GT_OQ);
    const __m256d mid = _mm256_cmp_pd (a, _mm256_set1_pd (tanPiOver8), _CMP_GT_OQ);
    const __m256d midOnly = _mm256_andnot_pd (big, mid);

    const __m256d num = _mm256_or_pd (_mm256_and_pd (big, _mm256_set1_pd (-1.0)),
                                      _mm256_or_pd (_mm256_and_pd (midOnly, _mm256_sub_pd (a, one)), _mm256_andnot_pd (mid, a)));
    const __m256d den = _mm256_or_pd (_mm256_and_pd (big, a), _mm256_or_pd (_mm256_and_pd (midOnly, _mm256_add_pd (a, one)), _mm256_andnot_pd (mid, one)));
    const __m256d r = _mm256_div_pd (num, den);
    const __m256d high = _mm256_or_pd (_mm256_and_pd (big, _mm256_set1_pd (halfPiHigh)), _mm256_and_pd (midOnly, _mm256_set1_pd (quarterPiHigh)));
    const __m256d low = _mm256_or_pd (_mm256_and_pd (big, _mm256_set1_pd (halfPiLow)), _mm256_and_pd (midOnly, _mm256_set1_pd (quarterPiLow)));

    const __m256d z = _mm256_mul_pd (r, r);
    const __m256d z2 = _mm256_mul_pd (z, z);
    const __m256d z4 = _mm256_mul_pd (z2, z2);
    const __m256d z8 = _mm256_mul_pd (z4, z4);
    __m256d pairs[5];
    for (int i = 0; i < 5; ++i)
        pairs[i] = _mm256_add_pd (_mm256_set1_pd (c[2 * i]), _mm256_mul_pd (_mm256_set1_pd (c[2 * i + 1]), z));
    const __m256d q0 = _mm256_add_pd (pairs[0], _mm256_mul_pd (pairs[1], z2));
    const __m256d q1 = _mm256_add_pd (pairs[2], _mm256_mul_pd (pairs[3], z2));
    const __m256d q2 = _mm256_add_pd (pairs[4], _mm256_mul_pd (_mm256_set1_pd (c[10]), z2));
    const __m256d p = _mm256_add_pd (_mm256_add_pd (q0, _mm256_mul_pd (q1, z4)), _mm256_mul_pd (q2, z8));

    const __m256d atanR = _mm256_add_pd (r, _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (r, z), p), low));
    return _mm256_xor_pd (_mm256_add_pd (high, atanR), sign);
}
#endif
} // namespace quarn::fastatan
