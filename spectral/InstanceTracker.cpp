/*
 * Keeps one process-wide, mutex-guarded list of counters: each adds itself on construction, and
 * the queries walk the list and return copied counts.
 */
#include "spectral/InstanceTracker.h"

#include <mutex>

namespace VedudIzura
{

namespace
{
struct Registry
{
    std::mutex mutex;
    // Not owned and never removed, so a counter must outlive every later query.
    std::vector<const InstanceCounter*> counters;
};

Registry& registry()
{
    static Registry r;   // built on first use, so static counters may register from any unit
    return r;
}

InstanceCounts counts_of (const InstanceCounter& c)
{
    // The lock covers the list, not the counting: objects made or destroyed between these two
    // loads can skew the pair.
    return { c.name(), c.construction_count(), c.destruction_count() };
}
} // namespace

InstanceCounter::InstanceCounter (const char* name) : class_name (name)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);
    r.counters.push_back (this);
}

InstanceCounts instance_counts (const std::string& class_name)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);
    // With duplicate names, the counter registered first answers.
    for (auto* c : r.counters)
        if (class_name == c->name())
            return counts_of (*c);
    return { class_name, 0, 0 };
}

std::vector<InstanceCounts> all_instance_counts()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);
    std::vector<InstanceCounts> result;
    for (auto* c : r.counters)
        result.push_back (counts_of (*c));
    return result;
}

} // namespace VedudIzura
