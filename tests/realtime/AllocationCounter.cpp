/*
 * Replaces the C allocation functions and the global new and delete operators, passes the work to
 * glibc and counts calls on a thread while a CountAllocations object is alive there. The operators
 * go through the replaced malloc, posix_memalign and free, so each call is counted once.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own entry points; calling malloc from inside its replacement would recurse without end.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Each thread has its own flag and totals, so other threads' work does not show and no locking is
// needed.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;

inline void note()
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    // Counts as one allocation whatever the sizes, and never as a free.
    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    // Freeing null does nothing, so it is not counted.
    void free (void* p)
    {
        if (counting && p != nullptr)
            ++frees;
        __libc_free (p);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        note();
        void* p = __libc_memalign (alignment, size);
        // The error is the return value, and *out stays untouched.
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }
}

// A request for 0 bytes asks for 1, because new must return a non-null pointer.
void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    if (posix_memalign (&p, (std::size_t) alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

// Aligned memory also comes from glibc's heap, so plain free suits every form.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }

namespace lumivane::test
{
// Totals are never reset; a scope measures the difference.
std::size_t allocationsOnThisThread() { return allocations; }
std::size_t freesOnThisThread() { return frees; }

// The starting totals are taken before counting begins.
CountAllocations::CountAllocations() : start (allocations), startFrees (frees) { counting = true; }
// This is a flag and not a depth: scopes on one thread must not overlap, as the first to end stops
// the count.
CountAllocations::~CountAllocations() { counting = false; }
// With a start of 10 and a total of 13 this gives 3. Call it on the thread that made the object.
std::size_t CountAllocations::count() const { return allocations - start; }
std::size_t CountAllocations::freeCount() const { return frees - startFrees; }
} // namespace lumivane::test
