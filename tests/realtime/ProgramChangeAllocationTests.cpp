/*
 * Puts three presets on disk in two banks, then runs three rounds of program and bank requests
 * from short-lived threads. Each thread counts its own requests and is joined before the main
 * thread pumps the message loop, which is where the requested preset becomes current. Both
 * requests of a round are thus checked twice: for the allocation count and for the preset that
 * finally loads.
 */
#include "AllocationCounter.h"
#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

using lumivane::test::CountAllocations;
using lumivane::test::ProcessorHarness;

// Program changes and bank selects arrive with the block's MIDI on the audio thread: they must
// neither allocate there nor load anything there; the load follows on the message thread.
TEST (RealTime, ProgramChangesFromTheAudioThreadNeitherAllocateNorLoadThere)
{
    const auto presets = quarn::ContentFolders::getUserPresetsFolder();
    for (const auto* name : { "Bank A/Cat/First", "Bank A/Cat/Second", "Bank B/Cat/Third" })
    {
        const auto file = presets.getChildFile (juce::String (name) + quarn::ContentFolders::presetExtension);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<lumivane2_preset version=\"1.0\"><param id=\"MASTER level\" value=\"-6.00 dB\"/></lumivane2_preset>");
    }

    ProcessorHarness h;
    auto& manager = h.processor->getPresetManager();
    manager.setCurrentBank ("Bank A");

    const auto pump = [&] (const juce::String& expected) {
        // The deadline keeps a load that never arrives from hanging the test: after 3000 ms the
        // name current by then is returned and the comparison fails with it.
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        while (manager.getCurrentPresetName() != expected && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return manager.getCurrentPresetName();
    };

    for (int round = 0; round < 3; ++round)
    {
        std::size_t allocations = 0;
        juce::String nameSeenByTheAudioThread;
        std::thread audio ([&] {
            // Created inside the thread body, so starting the thread lies outside the counted
            // span.
            const CountAllocations counter;
            h.processor->setCurrentProgram (1);
            manager.setCurrentProgram (0);
            // Three requests are made before any pumping, and the last wins: 1, 0, 1 must end on
            // "Second".
            h.processor->setCurrentProgram (1);
            allocations = counter.count();
        });
        audio.join();

        EXPECT_EQ (allocations, 0u) << "round " << round;
        EXPECT_EQ (pump ("Second"), "Second");

        std::thread midi ([&] {
            const CountAllocations counter;
            manager.selectBankByIndex (1);
            h.processor->setCurrentProgram (0);
            allocations = counter.count();
        });
        midi.join();

        EXPECT_EQ (allocations, 0u) << "round " << round;
        EXPECT_EQ (pump ("Third"), "Third");
        // Back to the first bank, so that program 1 means "Second" again in the next round.
        manager.setCurrentBank ("Bank A");
    }
}
