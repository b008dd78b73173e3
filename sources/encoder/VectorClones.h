#pragma once

// Marks a hot numeric function to be compiled once more for AVX2, picked at load time where the
// processor has it. The arithmetic is the same in both forms (no fused multiply-add), so results
// do not depend on the machine.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
 #define LUMIVANE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define LUMIVANE_VECTOR_CLONES
#endif
