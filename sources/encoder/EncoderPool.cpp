/*
 * Spreads numbered items over the calling thread and the workers, while checkpoints run on the
 * calling thread in item order. With workers and at least two items, run publishes a Job on its
 * own stack; both sides draw items from its shared counter, and a done flag per item tells the
 * caller how far it may check. One mutex guards job, generation, busy and quit. The pool holds a
 * single job, so one run has to end before the next starts.
 */
#include "sources/encoder/EncoderPool.h"

#include <atomic>
#include <exception>
#include <system_error>

namespace VedudIzura
{

namespace
{
bool run_in_turn (size_t count, const std::function<void (size_t, int)>& work, const std::function<bool (size_t)>& checkpoint)
{
    for (size_t item = 0; item < count; item++)
    {
        work (item, 0);
        if (! checkpoint (item))
            return false;
    }
    return true;
}
} // namespace

struct EncoderPool::Job
{
    Job (size_t n, const std::function<void (size_t, int)>& w) : count (n), work (w), done (new std::atomic<bool>[n]()) {}

    // Keeps the first exception and drops later ones, which can arrive because items already
    // running still finish.
    void fail (std::exception_ptr e)
    {
        const std::lock_guard lock (error_mutex);
        if (error == nullptr)
            error = e;
        failed = true;
        stop = true;
    }

    const size_t count;
    const std::function<void (size_t, int)>& work;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<size_t> next { 0 };
    std::atomic<bool> stop { false };     // no further item starts
    std::atomic<bool> failed { false };
    std::mutex error_mutex;
    std::exception_ptr error;
};

EncoderPool::EncoderPool (int threads)
{
    // Where the system gives fewer threads, the encoding runs on those it got.
    try
    {
        // Slot 0 belongs to the calling thread, so threads = 4 starts slots 1, 2 and 3.
        for (int slot = 1; slot < threads; slot++)
            workers.emplace_back ([this, slot] { work_loop (slot); });
    }
    catch (const std::system_error&)
    {
    }
}

EncoderPool::~EncoderPool()
{
    {
        const std::lock_guard lock (mutex);
        // Set under the mutex, so a worker between testing its condition and sleeping cannot miss
        // the wake-up.
        quit = true;
    }
    wake.notify_all();
    for (auto& worker : workers)
        worker.join();
}

// An item once taken is always finished, so the item the calling thread waits for ends even
// after a stop.
void EncoderPool::do_items (Job& job, int slot)
{
    while (! job.stop.load (std::memory_order_relaxed))
    {
        const size_t item = job.next.fetch_add (1);
        if (item >= job.count)
            break;
        try
        {
            job.work (item, slot);
        }
        catch (...)
        {
            job.fail (std::current_exception());
        }
        // Set even after a failure, since the caller may be sleeping on this very flag.
        job.done[item].store (true, std::memory_order_release);
        job.done[item].notify_all();
    }
}

void EncoderPool::work_loop (int slot)
{
    unsigned long long seen = 0;
    std::unique_lock lock (mutex);
    for (;;)
    {
        wake.wait (lock, [&] { return quit || generation != seen; });
        if (quit)
            return;
        // A worker that slept through generations 3 and 4 jumps straight to 4, and joins only the
        // current job.
        seen = generation;
        Job* current = job;
        if (current == nullptr)
            continue;   // woken after that run had ended
        // Counted before the mutex is released: run clears job under the same mutex, then waits
        // for busy to reach 0, so the Job outlives its users.
        busy++;
        lock.unlock();
        do_items (*current, slot);
        lock.lock();
        if (--busy == 0)
            idle.notify_all();
    }
}

bool EncoderPool::run (size_t count, const std::function<void (size_t, int)>& work, const std::function<bool (size_t)>& checkpoint)
{
    if (workers.empty() || count < 2)
        return run_in_turn (count, work, checkpoint);

    Job current (count, work);
    {
        const std::lock_guard lock (mutex);
        job = &current;
        generation++;
    }
    wake.notify_all();

    bool completed = true;
    size_t checked = 0;
    try
    {
        while (checked < count && ! current.failed)
        {
            if (current.done[checked].load (std::memory_order_acquire))
            {
                if (! checkpoint (checked))
                {
                    completed = false;
                    break;
                }
                checked++;
                continue;
            }
            // While the next item to check is still running, the calling thread takes one too.
            const size_t item = current.stop ? count : current.next.fetch_add (1);
            if (item < count)
            {
                try
                {
                    work (item, 0);
                }
                catch (...)
                {
                    current.fail (std::current_exception());
                }
                // Needs no notify, as only this thread waits on the flags.
                current.done[item].store (true, std::memory_order_release);
                continue;
            }
            // Items are handed out in ascending order, so with none left to take, this one is
            // already running elsewhere and its flag will be set.
            current.done[checked].wait (false, std::memory_order_acquire);
        }
    }
    catch (...)
    {
        current.fail (std::current_exception());
    }

    current.stop = true;
    {
        std::unique_lock lock (mutex);
        job = nullptr;
        idle.wait (lock, [&] { return busy == 0; });
    }
    // Readable without error_mutex, because every worker has left the job by now.
    if (current.error != nullptr)
        std::rethrow_exception (current.error);
    return completed && ! current.failed;
}

bool run_items (EncoderPool* pool, size_t count, const std::function<void (size_t, int)>& work,
                const std::function<bool (size_t)>& checkpoint)
{
    return pool != nullptr ? pool->run (count, work, checkpoint) : run_in_turn (count, work, checkpoint);
}

} // namespace VedudIzura
