/*
 * Keeps sample sets by path in a map whose entries point into a list ordered by use; one mutex
 * guards both, and they hold the same paths.
 */
#include "spectral/WavSetCache.h"

namespace VedudIzura
{

namespace
{
std::shared_ptr<const WavSet> load_shared (const std::string& path)
{
    return load_wav_set (path);
}
} // namespace

WavSetCache::WavSetCache() : loader (&load_shared) {}

WavSetCache::~WavSetCache() = default;

std::shared_ptr<const WavSet> WavSetCache::get (const std::string& path)
{
    std::lock_guard<std::mutex> lock (mutex);

    if (auto it = entries.find (path); it != entries.end())
    {
        // splice moves the node itself, so the stored lru_position stays valid.
        if (std::next (it->second.lru_position) != lru.end())
            lru.splice (lru.end(), lru, it->second.lru_position);
        return it->second.set;
    }

    auto set = loader (path);
    if (entries.size() >= capacity && ! lru.empty())
    {
        entries.erase (lru.front());
        lru.pop_front();
    }
    lru.push_back (path);
    entries.emplace (path, Entry { set, std::prev (lru.end()) });
    return set;
}

void WavSetCache::reload()
{
    std::lock_guard<std::mutex> lock (mutex);
    for (const auto& path : lru)
    {
        auto& entry = entries[path];
        // Dropped before the load, so a set held by nobody else is freed first.
        entry.set.reset();
        entry.set = loader (path);
    }
}

} // namespace VedudIzura
