#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations (and frees) made by the current thread while a scope is active. The whole test
// program's allocation functions are replaced, so it lives in a test program of its own.
namespace lumivane::test
{
std::size_t allocationsOnThisThread();
std::size_t freesOnThisThread();

class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    std::size_t count() const;
    std::size_t freeCount() const;

private:
    std::size_t start;
    std::size_t startFrees;
};
} // namespace lumivane::test
