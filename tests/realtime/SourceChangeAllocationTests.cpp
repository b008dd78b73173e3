#include "AllocationCounter.h"
#include "AudioThreadRun.h"
#include "core/ParameterChoices.h"
#include "core/SynthParams.h"
#include "support/ProcessorHarness.h"
#include "support/SampleSetFixtures.h"
#include "support/SourceSlotChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using lumivane::test::CountAllocations;
using lumivane::test::ProcessorHarness;

namespace
{
juce::File userSources()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_USER_ROOT", {})).getChildFile ("sources");
}

// A one-wave sample set with a short harmonic model.
void writeSet (const juce::File& file, const std::string& name, int harmonics)
{
    auto wave = lumivane::fixtures::harmonic_series (harmonics, 0.7, 220.0f, 1.0);
    wave.frames = 8;
    wave.looped = false;
    wave.midi_note = 57;
    ASSERT_TRUE (lumivane::fixtures::write_set (file.getFullPathName().toStdString(), name, { wave }));
}
} // namespace

// Source slots, the morph mode and source reloads change while a note plays: the message thread
// loads and prepares, the audio thread applies the prepared changes at its next sub-block without
// allocating or freeing anything. "model2" automated from the audio thread itself is only recorded;
// the source change thread makes it.
TEST (RealTime, SourceChangesNeitherAllocateNorFreeOnTheAudioThread)
{
    const std::vector<juce::String> names { "RT A.smset", "RT B.smset", "RT C.smset", "RT D.smset" };
    for (int i = 0; i < (int) names.size(); ++i)
        writeSet (userSources().getChildFile (names[(size_t) i]), names[(size_t) i].toStdString(), 3 + 4 * i);

    ProcessorHarness h (48000.0, 256);
    std::vector<int> indices;
    ASSERT_NO_FATAL_FAILURE (lumivane::test::findSourceIndices (names, indices));

    auto& model2 = lumivane::test::param (*h.processor, "model2");
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<std::size_t> allocations { 0 }, frees { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (h.numChannels(), 256);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        for (int n = 0; ! stop.load(); ++n)
        {
            midi.clear();
            if (n % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45 + n % 24, (juce::uint8) 100), 11);
            if (n % 50 == 45)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if (n % 7 == 3)   // host automation on the audio thread: stored, made later elsewhere
                model2.setValueNotifyingHost (model2.convertTo0to1 ((float) indices[(size_t) (n / 7) % indices.size()]));
            buffer.clear();

            const CountAllocations counter;
            h.processor->processBlock (buffer, midi);
            if (n > 0)
            {
                allocations += counter.count();
                frees += counter.freeCount();
            }
            blocks = n + 1;
        }
    });

    const auto waitForBlocks = [&] (int count) {
        const int target = blocks.load() + count;
        while (blocks.load() < target)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };
    waitForBlocks (2);

    auto& synth = h.processor->getSynth();
    for (int round = 0; round < 24; ++round)
    {
        lumivane::test::setPlain (*h.processor, "model1", (float) indices[(size_t) round % indices.size()]);
        waitForBlocks (2);
        if (round % 6 == 5)
        {
            lumivane::test::setPlain (*h.processor, "morph linear", (float) (round / 6 % 3));
            waitForBlocks (2);
        }
        if (round % 8 == 7)
        {
            synth.reloadSources();
            waitForBlocks (2);
        }
    }
    stop = true;
    audio.join();

    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);

    // The changes did reach the voices: the last "model1" plays in every voice.
    lumivane::test::expectVoicesPlayInNode01 (synth, names.back().toStdString());
    for (const auto& name : names)
        userSources().getChildFile (name).deleteFile();
}

// A host automates every source setting and the plate's mix and enable with every block, on the
// audio thread, at real-time rates and offline: neither the automation nor the blocks allocate or
// free anything, and the last values are what the engine ends on.
TEST (RealTime, HostAutomationOfSourcesAndThePlateNeverAllocates)
{
    const std::vector<juce::String> names { "RT A.smset", "RT B.smset", "RT C.smset", "RT D.smset" };
    for (int i = 0; i < (int) names.size(); ++i)
        writeSet (userSources().getChildFile (names[(size_t) i]), names[(size_t) i].toStdString(), 3 + 4 * i);

    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        ProcessorHarness h (48000.0, 256);
        h.processor->setNonRealtime (offline);
        std::vector<int> indices;
        ASSERT_NO_FATAL_FAILURE (lumivane::test::findSourceIndices (names, indices));

        auto& p = *h.processor;
        juce::RangedAudioParameter* slots[] { &lumivane::test::param (p, "model1"), &lumivane::test::param (p, "model2"),
                                              &lumivane::test::param (p, "model3"), &lumivane::test::param (p, "model4") };
        auto& models = lumivane::test::param (p, "models");
        auto& morph = lumivane::test::param (p, "morph linear");
        auto& plateMix = lumivane::test::param (p, "MFX_RVB mix");
        auto& plateEnable = lumivane::test::param (p, "MFX_RVB enable");
        const auto set = [] (juce::RangedAudioParameter& parameter, float plain) {
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
        };

        constexpr int blocks = 160;
        const auto counts = lumivane::test::countAfterFirstBlock (
            h, blocks, 256,
            [] (int block, juce::MidiBuffer& midi) {
                if (block % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 5);
            },
            [&] (int block) {
                for (int slot = 0; slot < 4; ++slot)
                    set (*slots[slot], (float) indices[(size_t) (block + slot) % indices.size()]);
                set (models, (float) (1 + block % 4));
                if (block % 9 == 4) // all four morph modes, ending on the 2 x 2 grid
                    set (morph, block + 9 >= blocks ? 1.0f : (float) (block / 9 % 4));
                set (plateMix, (float) (block % 100) / 128.0f);
                set (plateEnable, block % 13 < 6 ? 1.0f : 0.0f);
            },
            [] (int, const juce::AudioBuffer<float>&) {},
            [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });

        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.frees, 0u);

        // The last block's values: slot 1 plays its set in every voice, and the Vuzo reverb holds
        // the plate's mix and enable.
        const auto last = (size_t) (blocks - 1);
        if (! offline)
            for (int more = 0; more < 20 && p.getSynth().getParams().getSourceChanges().madeCount()
                                               < p.getSynth().getParams().getSourceChanges().recordedCount(); ++more)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        h.process (256);
        lumivane::test::expectVoicesPlayInNode01 (p.getSynth(), names[last % names.size()].toStdString());
        EXPECT_EQ (lumivane::test::param (p, "MFX_SHM mix").getValue(), plateMix.getValue());
        EXPECT_EQ (lumivane::test::param (p, "MFX_SHM enable").getValue(), plateEnable.getValue());
    }
    for (const auto& name : names)
        userSources().getChildFile (name).deleteFile();
}
