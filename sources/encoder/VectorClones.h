#pragma once

// Marks a hot numeric function to be compiled once more for AVX2, picked at load time where the
// processor has it. The arithmetic is the same in both forms (no fused multiply-add), so results
// do not depend on the machine.
// Helpers that such a function calls are marked to be inlined into it, so that they are compiled
// for its instruction set too. Not under ThreadSanitizer: the clone's resolver runs while the
// program is being relocated, before the sanitizer's runtime is ready, and crashes there.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)
 #define LUMIVANE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
 #define LUMIVANE_INLINE_INTO_CLONES __attribute__ ((always_inline)) inline
#else
 #define LUMIVANE_VECTOR_CLONES
 #define LUMIVANE_INLINE_INTO_CLONES inline
#endif

#include <cstddef>

namespace VedudIzura
{
// Four doubles that + and * work on lane by lane: the compiler keeps them in vector registers.
#if defined(__GNUC__) || defined(__clang__)
typedef double DoubleLanes __attribute__ ((vector_size (4 * sizeof (double))));
#else
struct DoubleLanes
{
    double v[4];

    double operator[] (size_t i) const { return v[i]; }
    DoubleLanes& operator+= (const DoubleLanes& o)
    {
        for (size_t i = 0; i < 4; i++)
            v[i] += o.v[i];
        return *this;
    }
    friend DoubleLanes operator* (const DoubleLanes& a, const DoubleLanes& b)
    {
        DoubleLanes r;
        for (size_t i = 0; i < 4; i++)
            r.v[i] = a.v[i] * b.v[i];
        return r;
    }
};
#endif

inline double sum_of_lanes (const DoubleLanes& v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}
} // namespace VedudIzura
