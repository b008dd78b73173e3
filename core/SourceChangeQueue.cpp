#include "core/SourceChangeQueue.h"

#include <chrono>
#include <thread>

namespace quarn
{
void SourceSelection::set (SourceSetting setting, float newValue) noexcept
{
    changed[(std::size_t) setting] = true;
    value[(std::size_t) setting] = newValue;
}

bool SourceSelection::any() const noexcept
{
    for (const bool c : changed)
        if (c)
            return true;
    return false;
}

//==============================================================================
class SourceChangeQueue::ChangeThread : public juce::Thread
{
public:
    explicit ChangeThread (SourceChangeQueue& q) : juce::Thread ("Source Changes"), queue (q) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            // The timeout only bounds how long an exit request may go unseen.
            if (queue.wakeSignal.try_acquire_for (std::chrono::milliseconds (500)))
                queue.wakeRequested.store (false);

            if (threadShouldExit())
                break;

            const std::lock_guard<std::mutex> lock (queue.applyLock);
            queue.makeDueChanges (false);
        }
    }

private:
    SourceChangeQueue& queue;
};

//==============================================================================
SourceChangeQueue::SourceChangeQueue (Apply applyChanges)
    : apply (std::move (applyChanges)), cells (std::make_unique<Cell[]> (capacity))
{
    static_assert ((capacity & (capacity - 1)) == 0, "a power of two");
    for (std::size_t i = 0; i < capacity; ++i)
        cells[i].sequence.store (i);
}

SourceChangeQueue::~SourceChangeQueue()
{
    stopChangeThread();
}

void SourceChangeQueue::startChangeThread()
{
    if (changeThread == nullptr)
        changeThread = std::make_unique<ChangeThread> (*this);
    if (! changeThread->isThreadRunning())
        changeThread->startThread (juce::Thread::Priority::high);
}

void SourceChangeQueue::stopChangeThread()
{
    if (changeThread == nullptr)
        return;
    changeThread->signalThreadShouldExit();
    wake();
    changeThread->stopThread (-1);
}

//==============================================================================
// The cells' sequence numbers order a producer's write before the consumer's read, and a
// consumer's release before a producer's reuse (a bounded queue after D. Vyukov). They and the
// wake flag are sequentially consistent, so a change recorded just as the change thread goes back
// to sleep is always seen by it or wakes it again.
bool SourceChangeQueue::push (const Change& change) noexcept
{
    auto position = enqueuePosition.load();
    for (;;)
    {
        auto& cell = cells[position & (capacity - 1)];
        const auto sequence = cell.sequence.load();
        const auto difference = (std::int64_t) (sequence - position);
        if (difference == 0)
        {
            if (enqueuePosition.compare_exchange_weak (position, position + 1))
            {
                cell.change = change;
                cell.sequence.store (position + 1);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = enqueuePosition.load();
        }
    }
}

const SourceChangeQueue::Change* SourceChangeQueue::front() const noexcept
{
    const auto& cell = cells[dequeuePosition & (capacity - 1)];
    return cell.sequence.load() == dequeuePosition + 1 ? &cell.change : nullptr;
}

void SourceChangeQueue::pop() noexcept
{
    cells[dequeuePosition & (capacity - 1)].sequence.store (dequeuePosition + capacity);
    ++dequeuePosition;
}

void SourceChangeQueue::wake() noexcept
{
    // At most one release is outstanding: the semaphore never exceeds its maximum of one.
    if (! wakeRequested.exchange (true))
        wakeSignal.release();
}

//==============================================================================
void SourceChangeQueue::makeDueChanges (bool everything, const SourceSelection* extra)
{
    SourceSelection selection;
    const auto started = blocksStarted.load();

    while (const auto* change = front())
    {
        // An offline change waits for the block it is due in to begin.
        if (! everything && change->offline && change->dueBlock >= started)
            break;
        selection.set (change->setting, change->value);
        pop();
    }

    // Changes the full queue could not take are lost as such, but the newest value of every
    // setting is still known: make them all.
    if (overflowed.exchange (false))
        for (int s = 0; s < sourceSettingCount; ++s)
            selection.set ((SourceSetting) s, latest[(std::size_t) s].load());

    if (extra != nullptr)
        for (int s = 0; s < sourceSettingCount; ++s)
            if (extra->has ((SourceSetting) s))
                selection.set ((SourceSetting) s, extra->get ((SourceSetting) s));

    if (selection.any())
        apply (selection);

    madePosition.store (dequeuePosition);
}

void SourceChangeQueue::applyNow (SourceSetting setting, float value)
{
    const std::lock_guard<std::mutex> lock (applyLock);
    latest[(std::size_t) setting].store (value);

    SourceSelection own;
    own.set (setting, value);
    makeDueChanges (true, &own);
}

void SourceChangeQueue::post (SourceSetting setting, float value, bool offline) noexcept
{
    latest[(std::size_t) setting].store (value);

    Change change;
    change.setting = setting;
    change.offline = offline;
    change.value = value;
    change.dueBlock = blocksStarted.load();

    if (! push (change))
        overflowed.store (true);
    wake();
}

bool SourceChangeQueue::beginBlock (bool offline) noexcept
{
    processing.store (true);

    const auto needed = enqueuePosition.load();
    blocksStarted.fetch_add (1);

    if (madePosition.load() >= needed)
        return false;

    wake();
    if (! offline)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (offlineWaitLimitMs);
    for (int round = 0; madePosition.load() < needed; ++round)
    {
        if (round < 64)
            std::this_thread::yield();
        else if (std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        else
            break;
    }
    return true;
}
} // namespace quarn
