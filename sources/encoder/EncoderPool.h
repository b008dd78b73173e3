#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VedudIzura
{

// The worker threads one encoding spreads its independent per-frame (and per-position) work
// over. Every item writes only its own results, so what a stage computes does not depend on how
// many threads share it or in which order they finish; the cancel checks stay on the calling
// thread, in item order.
class EncoderPool
{
public:
    // threads in all, the calling one included; below 2 the pool has no workers.
    explicit EncoderPool (int threads);
    ~EncoderPool();
    EncoderPool (const EncoderPool&) = delete;
    EncoderPool& operator= (const EncoderPool&) = delete;

    int size() const { return int (workers.size()) + 1; }

    // Runs work (item, slot) for every item below count, slot 0 on the calling thread and 1 to
    // size() - 1 on the workers, so that scratch kept per slot has one user at a time. Calls
    // checkpoint (item) on the calling thread for each item in order, once it and every item
    // before it are done; when a checkpoint answers false no further item starts, and run returns
    // false as soon as the running ones have ended. An exception from work or checkpoint ends the
    // run the same way and is rethrown here.
    bool run (size_t count, const std::function<void (size_t, int)>& work, const std::function<bool (size_t)>& checkpoint);

private:
    struct Job;
    void work_loop (int slot);
    static void do_items (Job& job, int slot);

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake, idle;
    Job* job = nullptr;
    unsigned long long generation = 0;
    int busy = 0;
    bool quit = false;
};

// run on a pool, or without one every item in turn on the calling thread.
bool run_items (EncoderPool* pool, size_t count, const std::function<void (size_t, int)>& work,
                const std::function<bool (size_t)>& checkpoint);

// Per-slot scratch of a stage, made on its slot's first use.
template <typename T>
struct SlotScratch
{
    explicit SlotScratch (EncoderPool* pool) : items (size_t (pool != nullptr ? pool->size() : 1)) {}

    template <typename... Args>
    T& at (int slot, Args&&... args)
    {
        auto& item = items[size_t (slot)];
        if (item == nullptr)
            item = std::make_unique<T> (std::forward<Args> (args)...);
        return *item;
    }

    std::vector<std::unique_ptr<T>> items;
};

} // namespace VedudIzura
