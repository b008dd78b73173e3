#include "MorphTestSupport.h"

#include "core/ParameterChoices.h"
#include "core/Synth.h"
#include "core/SynthInstrument.h"
#include "spectral/MorphGridModule.h"
#include "spectral/MorphKit.h"
#include "spectral/Project.h"
#include "support/ProcessorHarness.h"
#include "support/SourceSlotChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace VedudIzura;

// The hub's source and morph-mode setters change the instrument's plan; the next rendered block
// brings the change into the voices.
TEST (MorphKitInProcessor, SourcePathsAndMorphModeReachTheVoicesAtTheNextBlock)
{
    morph_test::use_test_sources_folders();
    morph_test::write_fixture_set (morph_test::user_sources_folder() + "Hub Z.smset", "Hub Z");

    lumivane::test::ProcessorHarness h (48000.0, 256);
    auto& synth = h.processor->getSynth();
    auto& kit = synth.getInstrument().getMorphKit();
    auto* grid = kit.get_plan()->operators().front();

    synth.setSpectralMorphMode (3.0f);
    synth.setSourcePath (2, "sources/Hub Z.smset");
    h.process (256);

    for (int v : { 0, 15 })
    {
        const auto* module = dynamic_cast<const MorphGridModule*> (kit.get_project()->synth()->voice (v)->find_module (grid));
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->grid_config()->width, 1);
        EXPECT_EQ (module->grid_config()->height, 1);
        ASSERT_NE (module->node_slot (0, 0).wav_set, nullptr);
        EXPECT_EQ (module->node_slot (0, 0).wav_set->name, "Hub Z");
    }
    EXPECT_EQ (synth.getSourcePath (2), "sources/Hub Z.smset");
}

// 1,000 automated "model1" changes from a host thread while the audio thread renders blocks with a
// note held: the listener only stores them, the message thread makes the plan changes, the audio
// thread picks them up with its try-lock. Afterwards the last one is what the voices play.
TEST (MorphKitInProcessorConcurrency, AutomatedSourceChangesWhileBlocksRender)
{
    morph_test::use_test_sources_folders();
    const std::vector<juce::String> names { "Auto A.smset", "Auto B.smset", "Auto C.smset", "Auto D.smset" };
    for (const auto& name : names)
        morph_test::write_fixture_set (morph_test::user_sources_folder() + name.toStdString(),
                                       name.upToFirstOccurrenceOf (".", false, false).toStdString());

    lumivane::test::ProcessorHarness h (48000.0, 256);
    std::vector<int> indices;
    ASSERT_NO_FATAL_FAILURE (lumivane::test::findSourceIndices (names, indices));

    auto& model1 = lumivane::test::param (*h.processor, "model1");
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (h.numChannels(), 256);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop.load(); ++n)
        {
            midi.clear();
            if (n % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 17);
            if (n % 40 == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 3);
            buffer.clear();
            h.processor->processBlock (buffer, midi);
            blocks = n + 1;
        }
    });

    constexpr int changes = 1000;
    std::atomic<bool> automationDone { false };
    std::thread automation ([&] {
        for (int i = 0; i < changes; ++i)
        {
            model1.setValueNotifyingHost (model1.convertTo0to1 ((float) indices[(std::size_t) i % indices.size()]));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        automationDone = true;
    });

    auto& synth = h.processor->getSynth();
    const std::string last = "sources/" + names[(std::size_t) (changes - 1) % names.size()].toStdString();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while ((! automationDone.load() || synth.getSourcePath (1) != last) && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    automation.join();
    EXPECT_EQ (synth.getSourcePath (1), last);

    // Two more blocks bring the last change into the voices.
    const int seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop = true;
    audio.join();

    lumivane::test::expectVoicesPlayInNode01 (synth, "Auto D");
}

// Host automation of a source slot on the audio thread of an offline render reaches the voices at
// the start of the very block it comes with, every time; at real-time rates the block never waits
// and the change arrives some blocks later, before the next one.
TEST (MorphKitInProcessor, AutomatedSourceChangesReachTheVoicesAtTheirOwnBlockOffline)
{
    morph_test::use_test_sources_folders();
    const std::vector<juce::String> names { "Timing A.smset", "Timing B.smset" };
    for (const auto& name : names)
        morph_test::write_fixture_set (morph_test::user_sources_folder() + name.toStdString(),
                                       name.upToFirstOccurrenceOf (".", false, false).toStdString());

    for (const bool offline : { true, false })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        lumivane::test::ProcessorHarness h (48000.0, 256);
        h.processor->setNonRealtime (offline);
        std::vector<int> indices;
        ASSERT_NO_FATAL_FAILURE (lumivane::test::findSourceIndices (names, indices));
        auto& model1 = lumivane::test::param (*h.processor, "model1");
        auto& kit = h.processor->getSynth().getInstrument().getMorphKit();
        auto* grid = kit.get_plan()->operators().front();

        // The set node (0, 1) of voice 0 plays after each block; blocks 5, 15, 25, 35 bring a change.
        std::vector<std::string> playing;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (h.numChannels(), 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 45; ++block)
            {
                if (block % 10 == 5)
                    model1.setValueNotifyingHost (model1.convertTo0to1 ((float) indices[(size_t) (block / 10) % 2]));
                buffer.clear();
                h.processor->processBlock (buffer, midi);
                const auto* module = dynamic_cast<const MorphGridModule*> (kit.get_project()->synth()->voice (0)->find_module (grid));
                const auto* set = module != nullptr ? module->node_slot (0, 1).wav_set : nullptr;
                playing.push_back (set != nullptr ? set->name : std::string());
                if (! offline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
        audio.join();

        for (const int block : { 5, 15, 25, 35 })
        {
            const std::string expected = names[(size_t) (block / 10) % 2].upToFirstOccurrenceOf (".", false, false).toStdString();
            if (offline)
            {
                EXPECT_NE (playing[(size_t) block - 1], expected) << block;
                EXPECT_EQ (playing[(size_t) block], expected) << block;
            }
            else
            {
                EXPECT_EQ (playing[(size_t) block + 9], expected) << block;
            }
        }
    }
}
