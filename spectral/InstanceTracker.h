#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VedudIzura
{

// Per-class construction and destruction counters, so leak tests can check that
// every model and stream made by a load or save was freed again.
class InstanceCounter
{
public:
    explicit InstanceCounter (const char* class_name);   // registers with the tracker

    InstanceCounter (const InstanceCounter&) = delete;
    InstanceCounter& operator= (const InstanceCounter&) = delete;

    void constructed() noexcept { n_constructed.fetch_add (1, std::memory_order_relaxed); }
    void destroyed() noexcept   { n_destroyed.fetch_add (1, std::memory_order_relaxed); }

    const char* name() const noexcept { return class_name; }
    std::int64_t construction_count() const noexcept { return n_constructed.load (std::memory_order_relaxed); }
    std::int64_t destruction_count() const noexcept  { return n_destroyed.load (std::memory_order_relaxed); }

private:
    const char* class_name;
    std::atomic<std::int64_t> n_constructed { 0 };
    std::atomic<std::int64_t> n_destroyed { 0 };
};

struct InstanceCounts
{
    std::string name;
    std::int64_t constructed = 0;
    std::int64_t destroyed = 0;

    std::int64_t alive() const { return constructed - destroyed; }
};

// Counts for one class name; all zero when no such class registered.
InstanceCounts instance_counts (const std::string& class_name);
// Counts of every registered class, in registration order.
std::vector<InstanceCounts> all_instance_counts();

// Base that reports construction (also by copy or move) and destruction of T.
// T provides `static InstanceCounter& instance_counter()`.
template <class T>
class TrackedInstance
{
protected:
    TrackedInstance() noexcept { T::instance_counter().constructed(); }
    TrackedInstance (const TrackedInstance&) noexcept { T::instance_counter().constructed(); }
    TrackedInstance& operator= (const TrackedInstance&) noexcept = default;
    ~TrackedInstance() { T::instance_counter().destroyed(); }
};

} // namespace VedudIzura
