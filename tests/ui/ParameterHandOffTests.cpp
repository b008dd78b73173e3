#include "ui/toolkit/ParameterHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using quarn::ParameterHandOff;

namespace
{
struct Received
{
    std::vector<std::pair<int, float>> changes;
    ParameterHandOff handOff { [this] (int index, float value) { changes.emplace_back (index, value); } };
};

void fromAnotherThread (const std::function<void()>& work)
{
    std::thread t (work);
    t.join();
}
} // namespace

TEST (ParameterHandOff, OnTheMessageThreadAChangeArrivesAtOnce)
{
    Received r;
    r.handOff.watch (4);
    r.handOff.parameterChanged (4, 0.25f);
    ASSERT_EQ (r.changes.size(), 1u);
    EXPECT_EQ (r.changes[0], std::make_pair (4, 0.25f));
}

TEST (ParameterHandOff, FromAnotherThreadTheLatestValueOfEachParameterArrivesAtTheNextTick)
{
    Received r;
    for (int index = 0; index < 40; ++index) // more than one block of slots
        r.handOff.watch (index * 3);

    fromAnotherThread ([&] {
        r.handOff.parameterChanged (0, 0.1f);
        r.handOff.parameterChanged (0, 0.2f);
        r.handOff.parameterChanged (57, 0.5f);
        r.handOff.parameterChanged (117, 0.7f);
        r.handOff.parameterChanged (5, 0.9f); // not watched
    });
    EXPECT_TRUE (r.changes.empty());

    ParameterHandOff::deliverAllPending();
    const std::vector<std::pair<int, float>> expected { { 0, 0.2f }, { 57, 0.5f }, { 117, 0.7f } };
    EXPECT_EQ (r.changes, expected);

    ParameterHandOff::deliverAllPending();
    EXPECT_EQ (r.changes.size(), 3u);
}

TEST (ParameterHandOff, TheSharedTimerDeliversWithoutHelp)
{
    Received r;
    r.handOff.watch (1);
    fromAnotherThread ([&] { r.handOff.parameterChanged (1, 0.75f); });

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (r.changes.empty() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_EQ (r.changes.size(), 1u);
    EXPECT_EQ (r.changes[0], std::make_pair (1, 0.75f));
}

TEST (ParameterHandOff, WatchingTwiceKeepsOneSlot)
{
    Received r;
    r.handOff.watch (2);
    r.handOff.watch (2);
    fromAnotherThread ([&] { r.handOff.parameterChanged (2, 0.5f); });
    ParameterHandOff::deliverAllPending();
    EXPECT_EQ (r.changes.size(), 1u);
}

// Also run under ThreadSanitizer: another thread reports changes while the message thread adds
// slots and takes the stored changes.
TEST (ParameterHandOffConcurrency, ChangesWhileWatchingAndDelivering)
{
    std::map<int, float> last;
    ParameterHandOff handOff ([&] (int index, float value) { last[index] = value; });
    handOff.watch (0);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int round = 0; round < 20000; ++round)
            handOff.parameterChanged (round % 64, (float) round);
        handOff.parameterChanged (0, -1.0f);
        done = true;
    });

    for (int index = 1; index < 64; ++index)
    {
        handOff.watch (index);
        handOff.deliverPending();
    }
    while (! done)
        handOff.deliverPending();
    audio.join();
    handOff.deliverPending();

    EXPECT_EQ (last[0], -1.0f);
}
