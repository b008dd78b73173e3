#include "spectral/ClearFloats.h"

#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMIVANE_FLOAT_LANES 1
#endif

void clearFloats (unsigned int n, float* values)
{
    if (n != 0)
        std::memset (values, 0, size_t (n) * sizeof (float));
}

namespace
{
struct Add
{
    static float scalar (float x, float y) { return x + y; }
#ifdef LUMIVANE_FLOAT_LANES
    static __m128 lanes (__m128 x, __m128 y) { return _mm_add_ps (x, y); }
#endif
};

struct Multiply
{
    static float scalar (float x, float y) { return x * y; }
#ifdef LUMIVANE_FLOAT_LANES
    static __m128 lanes (__m128 x, __m128 y) { return _mm_mul_ps (x, y); }
#endif
};

template <typename Op>
void elementwise (const float* a, const float* b, float* out, std::size_t n)
{
    std::size_t i = 0;
#ifdef LUMIVANE_FLOAT_LANES
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, Op::lanes (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
#endif
    for (; i < n; ++i)
        out[i] = Op::scalar (a[i], b[i]);
}
} // namespace

void addFloats (const float* a, const float* b, float* out, std::size_t n) { elementwise<Add> (a, b, out, n); }
void multiplyFloats (const float* a, const float* b, float* out, std::size_t n) { elementwise<Multiply> (a, b, out, n); }

void multiplyAddFloats (float* out, const float* a, const float* b, std::size_t n)
{
    std::size_t i = 0;
#ifdef LUMIVANE_FLOAT_LANES
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i))));
#endif
    for (; i < n; ++i)
    {
        const float product = a[i] * b[i];
        out[i] += product;
    }
}
