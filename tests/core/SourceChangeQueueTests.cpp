#include "core/SourceChangeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using quarn::SourceChangeQueue;
using quarn::SourceSelection;
using quarn::SourceSetting;

namespace
{
// Records every selection the queue makes; `hold` keeps the change thread inside a making until
// released, so that later records pile up behind it.
struct Recorder
{
    void make (const SourceSelection& selection)
    {
        std::unique_lock<std::mutex> lock (mutex);
        made.push_back (selection);
        ++count;
        changed.notify_all();
        changed.wait (lock, [this] { return ! hold; });
    }

    std::vector<SourceSelection> snapshot()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return made;
    }

    bool waitForCount (int n)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (5), [&] { return count >= n; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        hold = false;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SourceSelection> made;
    int count = 0;
    bool hold = false;
};

struct QueueRig
{
    QueueRig() : queue ([this] (const SourceSelection& s) { recorder.make (s); }) {}

    Recorder recorder;
    SourceChangeQueue queue;
};

SourceSelection selectionOf (std::initializer_list<std::pair<SourceSetting, float>> values)
{
    SourceSelection s;
    for (const auto& [setting, value] : values)
        s.set (setting, value);
    return s;
}

template <typename Condition>
bool waitUntil (Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
}

bool operator== (const SourceSelection& a, const SourceSelection& b)
{
    for (int i = 0; i < quarn::sourceSettingCount; ++i)
        if (a.changed[(size_t) i] != b.changed[(size_t) i] || (a.changed[(size_t) i] && a.value[(size_t) i] != b.value[(size_t) i]))
            return false;
    return true;
}
} // namespace

// What piles up while a making runs is made next, at once: the newest value of each setting.
TEST (SourceChangeQueue, RecordedChangesAreMadeInOrderWithTheNewestValueOfEachSetting)
{
    QueueRig rig;
    rig.queue.startChangeThread();
    rig.recorder.hold = true;

    rig.queue.post (SourceSetting::slot1, 1.0f, false);
    ASSERT_TRUE (rig.recorder.waitForCount (1));
    rig.queue.post (SourceSetting::slot1, 2.0f, false);
    rig.queue.post (SourceSetting::morphMode, 3.0f, false);
    rig.queue.post (SourceSetting::slot1, 4.0f, false);
    rig.recorder.release();
    ASSERT_TRUE (rig.recorder.waitForCount (2));

    const auto made = rig.recorder.snapshot();
    ASSERT_EQ (made.size(), 2u);
    EXPECT_TRUE (made[0] == selectionOf ({ { SourceSetting::slot1, 1.0f } }));
    EXPECT_TRUE (made[1] == selectionOf ({ { SourceSetting::slot1, 4.0f }, { SourceSetting::morphMode, 3.0f } }));
    // The count is published once the making returns.
    EXPECT_TRUE (waitUntil ([&] { return rig.queue.madeCount() == 4u; }));
}

// A change made at once first makes the ones recorded before it, so an older recorded value never
// overrides it later.
TEST (SourceChangeQueue, AChangeMadeAtOnceComesAfterTheRecordedOnes)
{
    QueueRig rig; // no change thread: only applyNow makes anything
    rig.queue.post (SourceSetting::slot1, 1.0f, false);
    rig.queue.post (SourceSetting::slot2, 7.0f, false);
    rig.queue.applyNow (SourceSetting::slot1, 2.0f);
    rig.queue.applyNow (SourceSetting::models, 3.0f);

    const auto made = rig.recorder.snapshot();
    ASSERT_EQ (made.size(), 2u);
    EXPECT_TRUE (made[0] == selectionOf ({ { SourceSetting::slot1, 2.0f }, { SourceSetting::slot2, 7.0f } }));
    EXPECT_TRUE (made[1] == selectionOf ({ { SourceSetting::models, 3.0f } }));
}

// Offline, a change is made for the first block that begins after it was asked for: not before
// that block begins, and that block begins only once it is made.
TEST (SourceChangeQueue, OfflineChangesAreMadeForTheNextBlockThatBegins)
{
    QueueRig rig;
    rig.queue.startChangeThread();

    EXPECT_FALSE (rig.queue.beginBlock (true)); // block 0, nothing recorded
    rig.queue.post (SourceSetting::slot1, 5.0f, true);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_TRUE (rig.recorder.snapshot().empty()) << "made before its block began";

    EXPECT_TRUE (rig.queue.beginBlock (true)); // block 1: waits for it
    ASSERT_EQ (rig.recorder.snapshot().size(), 1u);
    EXPECT_TRUE (rig.recorder.snapshot()[0] == selectionOf ({ { SourceSetting::slot1, 5.0f } }));
    EXPECT_FALSE (rig.queue.beginBlock (true));
    EXPECT_EQ (rig.queue.blocksBegun(), 3u);

    // At real-time rates a block never waits.
    rig.recorder.hold = true;
    rig.queue.post (SourceSetting::slot2, 1.0f, false);
    ASSERT_TRUE (rig.recorder.waitForCount (2));
    rig.queue.post (SourceSetting::slot2, 2.0f, false);
    EXPECT_FALSE (rig.queue.beginBlock (false));
    rig.recorder.release();
}

// More records than the queue holds while nothing is made: the newest value of every setting
// is still made, and nothing older after it.
TEST (SourceChangeQueue, AFullQueueStillEndsOnTheNewestValues)
{
    QueueRig rig;
    const int count = (int) SourceChangeQueue::capacity + 50;
    for (int i = 1; i <= count; ++i)
        rig.queue.post (SourceSetting::slot3, (float) i, false);
    rig.queue.post (SourceSetting::morphMode, 2.0f, false);

    rig.queue.startChangeThread();
    EXPECT_TRUE (waitUntil ([&] { return rig.queue.madeCount() == SourceChangeQueue::capacity; }));
    rig.queue.applyNow (SourceSetting::models, 1.0f);

    // The selections made, one after the other, end on the newest values and never go back.
    float slot3 = 0.0f, morphMode = 0.0f;
    for (const auto& made : rig.recorder.snapshot())
    {
        if (made.has (SourceSetting::slot3))
        {
            EXPECT_GE (made.get (SourceSetting::slot3), slot3);
            slot3 = made.get (SourceSetting::slot3);
        }
        if (made.has (SourceSetting::morphMode))
            morphMode = made.get (SourceSetting::morphMode);
    }
    EXPECT_EQ (slot3, (float) count);
    EXPECT_EQ (morphMode, 2.0f);
}

// An audio thread records changes between its blocks, a host thread records others, the
// message thread makes its own at once, the change thread makes the rest: every setting only
// ever moves forward, and ends on its newest value.
TEST (SourceChangeQueueConcurrency, ManyThreadsKeepEachSettingsOrder)
{
    std::mutex madeLock;
    std::array<float, quarn::sourceSettingCount> current {};
    std::atomic<int> backwards { 0 };
    SourceChangeQueue queue ([&] (const SourceSelection& s) {
        const std::lock_guard<std::mutex> lock (madeLock);
        for (int i = 0; i < quarn::sourceSettingCount; ++i)
            if (s.changed[(size_t) i])
            {
                if (s.value[(size_t) i] < current[(size_t) i])
                    ++backwards;
                current[(size_t) i] = s.value[(size_t) i];
            }
    });
    queue.startChangeThread();

    constexpr int changes = 3000;
    std::thread audio ([&] {
        for (int i = 1; i <= changes; ++i)
        {
            queue.post (SourceSetting::slot1, (float) i, i % 2 == 0);
            if (i % 3 == 0)
                queue.beginBlock (i % 2 == 0);
        }
        queue.beginBlock (true);
    });
    std::thread host ([&] {
        for (int i = 1; i <= changes; ++i)
            queue.post (SourceSetting::morphMode, (float) i, false);
    });
    for (int i = 1; i <= changes / 10; ++i)
        queue.applyNow (SourceSetting::slot2, (float) i);
    audio.join();
    host.join();

    EXPECT_TRUE (waitUntil ([&] { return queue.madeCount() == queue.recordedCount(); }));
    queue.stopChangeThread();

    const std::lock_guard<std::mutex> lock (madeLock);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_EQ (current[(size_t) SourceSetting::slot1], (float) changes);
    EXPECT_EQ (current[(size_t) SourceSetting::morphMode], (float) changes);
    EXPECT_EQ (current[(size_t) SourceSetting::slot2], (float) (changes / 10));
}
