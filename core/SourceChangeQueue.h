#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>

namespace quarn
{
// The settings that choose what the spectral engine plays: "models", the four source slots and
// the morph mode.
enum class SourceSetting : std::uint8_t
{
    models,
    slot1,
    slot2,
    slot3,
    slot4,
    morphMode
};

constexpr int sourceSettingCount = 6;

// Settings to make together: the newest value of each one that changed.
struct SourceSelection
{
    void set (SourceSetting setting, float newValue) noexcept;
    bool has (SourceSetting setting) const noexcept { return changed[(std::size_t) setting]; }
    float get (SourceSetting setting) const noexcept { return value[(std::size_t) setting]; }
    bool any() const noexcept;

    std::array<bool, sourceSettingCount> changed {};
    std::array<float, sourceSettingCount> value {};
};

// Source settings change on whatever thread changes their parameters, but making one loads files
// and prepares spectral plans, which the audio thread must never do. Changes from a thread that
// may not wait are recorded here and made by a thread of this queue; every change is made in the
// order it was asked for, the newest value of a setting always wins over older ones, and none is
// dropped.
//
// Timing. At real-time rates a recorded change is made as soon as the change thread gets to it
// (it is woken at once) and the voices take it at their next sub-block. A change recorded while
// the host renders offline is made for a fixed block instead: the first block that starts after it
// was asked for (for host automation, the very block it came with). The change thread does not
// make it before that block starts, and that block waits at its start until it is made, so an
// offline render of the same automation gives the same audio every time.
//
// Threads and locks. `post` and `beginBlock` never allocate or lock; offline, `beginBlock` waits
// (yielding, then sleeping briefly) for the change thread, at most offlineWaitLimitMs. The
// callback that makes changes runs under applyLock, on the change thread or in `applyNow`, never on
// the audio thread. Producers may run on several threads at once.
class SourceChangeQueue
{
public:
    using Apply = std::function<void (const SourceSelection&)>;

    static constexpr std::size_t capacity = 1024;
    static constexpr int offlineWaitLimitMs = 10000;

    explicit SourceChangeQueue (Apply apply);
    ~SourceChangeQueue();

    SourceChangeQueue (const SourceChangeQueue&) = delete;
    SourceChangeQueue& operator= (const SourceChangeQueue&) = delete;

    void startChangeThread();
    // Waits for a change being made to finish; later records are left unmade.
    void stopChangeThread();

    // Makes every change still recorded, then this one, on the calling thread, before returning.
    void applyNow (SourceSetting setting, float value);

    // Records a change for the change thread. Never waits, allocates or locks. When the queue is
    // full, the change thread later makes the newest value of every setting at once.
    void post (SourceSetting setting, float value, bool offline) noexcept;

    // At the start of every block, on the audio thread. Offline, returns once every change
    // recorded before this call is made, and returns true when any was, so the caller takes
    // them into the voices before rendering.
    bool beginBlock (bool offline) noexcept;

    // True once blocks run or the host prepared the processor: from then on any thread but the
    // message thread may be an audio thread.
    void markProcessing() noexcept { processing.store (true); }
    bool isProcessing() const noexcept { return processing.load(); }

    // Observation: the number of blocks begun, and of changes recorded and made so far.
    std::uint64_t blocksBegun() const noexcept { return blocksStarted.load(); }
    std::uint64_t recordedCount() const noexcept { return enqueuePosition.load(); }
    std::uint64_t madeCount() const noexcept { return madePosition.load(); }

private:
    struct Change
    {
        SourceSetting setting = SourceSetting::models;
        bool offline = false;
        float value = 0.0f;
        std::uint64_t dueBlock = 0;
    };

    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Change change;
    };

    class ChangeThread;

    // Bounded queue for many producers; the one consumer at a time holds applyLock.
    bool push (const Change& change) noexcept;
    const Change* front() const noexcept;
    void pop() noexcept;

    // Under applyLock: takes every recorded change that is due (all of them when `everything`),
    // adds `extra` after them, makes the result and publishes how far it got.
    void makeDueChanges (bool everything, const SourceSelection* extra = nullptr);
    void wake() noexcept;

    Apply apply;
    std::mutex applyLock;

    std::unique_ptr<Cell[]> cells;
    std::atomic<std::uint64_t> enqueuePosition { 0 };
    std::uint64_t dequeuePosition = 0; // under applyLock
    std::atomic<std::uint64_t> madePosition { 0 };
    std::atomic<bool> overflowed { false };
    std::array<std::atomic<float>, sourceSettingCount> latest {};

    std::atomic<std::uint64_t> blocksStarted { 0 };
    std::atomic<bool> processing { false };

    std::binary_semaphore wakeSignal { 0 };
    std::atomic<bool> wakeRequested { false };
    std::unique_ptr<ChangeThread> changeThread;
};
} // namespace quarn
