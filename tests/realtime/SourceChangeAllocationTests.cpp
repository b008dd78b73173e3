#include "AllocationCounter.h"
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
// allocating or freeing anything. "model2" automated from the audio thread itself is only stored.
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
