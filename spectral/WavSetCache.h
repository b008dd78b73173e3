#pragma once

#include "spectral/WavSet.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VedudIzura
{

// Least-recently-used cache of loaded sample sets by path text (exact, case-sensitive).
// Sets are shared: eviction and reload drop only the cache's reference, so a set lives
// until its last holder lets it go. Loading happens under the cache's mutex, on the
// plan-changing thread, never on the audio thread.
class WavSetCache
{
public:
    using Loader = std::shared_ptr<const WavSet> (*) (const std::string& path);

    WavSetCache();
    ~WavSetCache();

    WavSetCache (const WavSetCache&) = delete;
    WavSetCache& operator= (const WavSetCache&) = delete;

    // The set of path; empty when it failed to load (the failure is cached too).
    std::shared_ptr<const WavSet> get (const std::string& path);
    // Replaces every held set by a fresh load of its path; the order of use stays.
    void reload();

private:
    struct Entry
    {
        std::shared_ptr<const WavSet> set;
        std::list<std::string>::iterator lru_position;
    };

    std::mutex mutex;
    std::uint64_t capacity = 4;
    Loader loader;
    std::list<std::string> lru;   // least recently used first
    std::map<std::string, Entry> entries;
};

} // namespace VedudIzura
