#pragma once

// Helpers for the morph engine tests: fixture sample sets in the content roots the test main sets
// up, a plan with one grid and one output, and thread-id recording.

#include "spectral/MorphGrid.h"
#include "spectral/MorphOutput.h"
#include "spectral/Project.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morph_test
{

// The factory and user sources folders below the test's content roots (each ends with '/').
std::string factory_sources_folder();
std::string user_sources_folder();

// Points the engine's process-wide sources folders at the two folders above (once per process).
void use_test_sources_folders();

// A one-wave sample set with a short harmonic model, saved to filename (folders created).
void write_fixture_set (const std::string& filename, const std::string& name);

struct GridAndOutput
{
    VedudIzura::MorphGrid* grid = nullptr;
    VedudIzura::MorphOutput* output = nullptr;
};

// Adds a grid and an output fed by it to the project's plan, in the given order.
GridAndOutput build_grid_and_output (VedudIzura::Project& project, bool grid_first = true);

// Thread ids noted by objects as they are destroyed.
class ThreadLog
{
public:
    void note (const std::string& what)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back ({ what, std::this_thread::get_id() });
    }

    struct Entry
    {
        std::string what;
        std::thread::id thread;
    };

    std::vector<Entry> snapshot()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries;
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};

} // namespace morph_test
