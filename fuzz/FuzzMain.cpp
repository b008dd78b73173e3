// The libFuzzer entry points of one target, chosen at build time (LUMIVANE_FUZZ_TARGET).

#include "targets/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    lumivane::fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto verdict = lumivane::fuzz::LUMIVANE_FUZZ_TARGET (data, size);
    if (! verdict.fault.empty())
    {
        std::fprintf (stderr, "fault: %s\n", verdict.fault.c_str());
        std::abort();
    }
    return 0;
}
