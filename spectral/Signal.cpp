#include "spectral/Signal.h"

#include <atomic>

namespace VedudIzura
{

// Atomic although signals are single-threaded: several plug-in instances may build their
// plans on different threads, and ids must stay unique across the process.
std::uint64_t next_signal_id()
{
    static std::atomic<std::uint64_t> counter { 1 };
    return counter.fetch_add (1, std::memory_order_relaxed);
}

} // namespace VedudIzura
