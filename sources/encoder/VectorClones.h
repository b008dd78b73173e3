#pragma once

// Marks a hot numeric function to be compiled once more for AVX2, picked at load time where the
// processor has it. The arithmetic is the same in both forms (no fused multiply-add), so results
// do not depend on the machine.
// Helpers that such a function calls are marked to be inlined into it, so that they are compiled
// for its instruction set too.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define LUMIVANE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
 #define LUMIVANE_INLINE_INTO_CLONES __attribute__ ((always_inline)) inline
#else
 #define LUMIVANE_VECTOR_CLONES
 #define LUMIVANE_INLINE_INTO_CLONES inline
#endif
