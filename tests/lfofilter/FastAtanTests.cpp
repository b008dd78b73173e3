// The ladder's own arctangent against the library's over the whole double range, and its two
// lanes against the single-value form.
#include "modulation/FastAtan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Distance in units in the last place (doubles ordered as integers).
std::int64_t ulpsBetween (double a, double b)
{
    // Negative doubles have the sign bit set and, read as integers, run backwards; subtracting
    // them from the minimum turns them round. Thus -0.0 maps to 0 like 0.0, and the smallest
    // negative subnormal to -1, next to it.
    const auto ordered = [] (double v) {
        std::int64_t i;
        std::memcpy (&i, &v, sizeof (i));
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    // This cannot overflow for two values below 2 in size, whose integers stay under 2^62;
    // arctangents, at most about 1.571, are such values.
    const std::int64_t d = ordered (a) - ordered (b);
    return d < 0 ? -d : d;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }

// Arguments of every magnitude: each binade from the smallest subnormal to the largest finite
// value with random mantissas, both signs; dense steps over [-4, 4] where the ranges meet; and
// the range boundaries with their neighbours.
std::vector<double> arguments()
{
    std::vector<double> list;
    // The fixed seed gives the same list on each run, so a reported argument can be found again.
    std::mt19937_64 random (41);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    for (int e = -1074; e <= 1023; ++e)
        for (int k = 0; k < 200; ++k)
        {
            // Below exponent -1022 the values are subnormal and a random mantissa would lose bits,
            // so exact powers of two are used there.
            const double v = std::ldexp (e < -1022 ? 1.0 : mantissa (random), e);
            list.push_back (v);
            list.push_back (-v);
        }
    for (int i = -400000; i <= 400000; ++i)
        list.push_back (i * 1.0e-5);
    for (const double edge : { 0.41421356237309503, 2.414213562373095, 1.0, 0.5, 2.0 })
    {
        double below = edge, above = edge;
        // Walks 64 representable doubles away from the edge on each side, so a wrong choice of
        // range right beside it shows up.
        for (int k = 0; k < 64; ++k)
        {
            below = std::nextafter (below, 0.0);
            above = std::nextafter (above, 10.0);
            for (const double v : { below, above, edge })
            {
                list.push_back (v);
                list.push_back (-v);
            }
        }
    }
    return list;
}
} // namespace

TEST (FastAtan, WithinAnUlpOrTwoOfTheLibraryOverTheWholeRange)
{
    std::int64_t worst = 0;
    double worstAt = 0.0;
    for (const double x : arguments())
    {
        const auto d = ulpsBetween (quarn::fastatan::atan (x), std::atan (x));
        // Only the first argument with the largest distance is kept, and one check after the loop
        // reports it instead of one failure per argument.
        if (d > worst)
        {
            worst = d;
            worstAt = x;
        }
    }
    std::cout << "worst distance from std::atan: " << worst << " ulp, at " << std::setprecision (17) << worstAt << std::endl;
    EXPECT_LE (worst, 2) << "at " << worstAt;
}

TEST (FastAtan, SpecialValues)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Compared bit for bit, so the sign of zero counts. For tiny arguments the arctangent is the
    // argument itself: at 1e-200 the next term, x^3 / 3, is far below the last place.
    const struct
    {
        double x, expected;
    } cases[] = {
        { 0.0, 0.0 },
        { -0.0, -0.0 },
        { inf, std::atan (inf) },
        { -inf, std::atan (-inf) },
        { DBL_MAX, std::atan (DBL_MAX) },
        { -DBL_MAX, std::atan (-DBL_MAX) },
        { DBL_MIN, DBL_MIN },
        { std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min() },
        { -std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min() },
        { 1.0e-200, 1.0e-200 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (sameBits (quarn::fastatan::atan (c.x), c.expected)) << c.x << " gives " << quarn::fastatan::atan (c.x);

    // A NaN has many bit patterns, so only its being one is checked.
    EXPECT_TRUE (std::isnan (quarn::fastatan::atan (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (quarn::fastatan::atan (-std::numeric_limits<double>::quiet_NaN())));
}

#ifdef LUMIVANE_FAST_ATAN_WIDE_LANES
// The attribute builds this one function for AVX while the rest of the file needs no such option.
// It may therefore run only after the processor check in the test below. The unaligned load and
// store let callers pass plain arrays.
__attribute__ ((target ("avx"))) static void atanOfFour (const double* x, double* y) { _mm256_storeu_pd (y, quarn::fastatan::atan (_mm256_loadu_pd (x))); }
#endif

#ifdef LUMIVANE_FAST_ATAN_LANES
TEST (FastAtan, EachLaneAsTheSingleValue)
{
    const auto list = arguments();
    for (std::size_t i = 0; i + 1 < list.size(); i += 2)
    {
        // Lanes of different ranges side by side.
        const double a = list[i], b = list[(i * 7919 + 3) % list.size()];
        double lanes[2];
        // _mm_set_pd takes the high lane first, so a comes out in lanes[0] and b in lanes[1].
        _mm_storeu_pd (lanes, quarn::fastatan::atan (_mm_set_pd (b, a)));
        ASSERT_TRUE (sameBits (lanes[0], quarn::fastatan::atan (a))) << a;
        ASSERT_TRUE (sameBits (lanes[1], quarn::fastatan::atan (b))) << b;
    }

 #ifdef LUMIVANE_FAST_ATAN_WIDE_LANES
    // Without AVX the test ends here, with the pairs already checked.
    if (! __builtin_cpu_supports ("avx"))
        return;
    for (std::size_t i = 0; i + 3 < list.size(); i += 4)
    {
        // Two lanes walk the list in order and two jump about it by large strides: at i = 4 the
        // second is entry 31679, a value of quite another size, so lanes that need different
        // ranges meet in one register.
        const double x[4] { list[i], list[(i * 7919 + 3) % list.size()], list[i + 2], list[(i * 104729 + 1) % list.size()] };
        double y[4];
        atanOfFour (x, y);
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (sameBits (y[k], quarn::fastatan::atan (x[k]))) << x[k];
    }
 #endif
}
#endif
