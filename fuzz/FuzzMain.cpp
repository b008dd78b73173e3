// The libFuzzer entry points. Every fuzz_<name> program links this one object; its file name
// chooses its target among those the build lists (LUMIVANE_FUZZ_ENTRY lines of FuzzTargetTable.inc,
// one per folder of corpus/).

#include "targets/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
using Target = lumivane::fuzz::Verdict (*) (const std::uint8_t*, std::size_t);

struct Entry
{
    const char* name;
    Target target;
};

#define LUMIVANE_FUZZ_ENTRY(name, function) { #name, &lumivane::fuzz::function },
constexpr Entry entries[] = {
#include "FuzzTargetTable.inc"
};
#undef LUMIVANE_FUZZ_ENTRY

Target chosen = nullptr;

// The target named by the program's file name, fuzz_<name>; null for any other.
Target targetOfProgram (const char* path)
{
    const char* slash = std::strrchr (path, '/');
    const char* file = slash != nullptr ? slash + 1 : path;
    if (std::strncmp (file, "fuzz_", 5) != 0)
        return nullptr;
    for (const auto& entry : entries)
        if (std::strcmp (file + 5, entry.name) == 0)
            return entry.target;
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    chosen = argc != nullptr && *argc > 0 ? targetOfProgram ((*argv)[0]) : nullptr;
    if (chosen == nullptr)
    {
        std::fprintf (stderr, "no fuzz target is named by this program's name (fuzz_<target>)\n");
        std::abort();
    }
    lumivane::fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto verdict = chosen (data, size);
    if (! verdict.fault.empty())
    {
        std::fprintf (stderr, "fault: %s\n", verdict.fault.c_str());
        std::abort();
    }
    return 0;
}
