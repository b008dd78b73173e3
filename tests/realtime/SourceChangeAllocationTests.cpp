#include "AllocationCounter.h"
#include "core/ParameterChoices.h"
#include "core/SynthParams.h"
#include "spectral/MorphGridModule.h"
#include "spectral/Project.h"
#include "spectral/Utils.h"
#include "spectral/WavSet.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
    auto* audio = new VedudIzura::Audio;
    audio->fundamental_freq = 220.0f;
    audio->mix_freq = 48000.0f;
    audio->frame_size_ms = 40.0f;
    audio->frame_step_ms = 10.0f;
    audio->zeropad = 4;
    audio->contents.resize (8);
    for (auto& frame : audio->contents)
    {
        for (int k = 1; k <= harmonics; ++k)
        {
            frame.freqs.push_back ((std::uint16_t) VedudIzura::freq_to_ifreq (k));
            frame.mags.push_back (VedudIzura::factor_to_idb (std::pow (0.7, k - 1)));
        }
        frame.noise.assign (32, VedudIzura::factor_to_idb (0.001));
    }
    audio->end = 7;
    audio->sample_count = 8 * 480;
    audio->original_end = audio->sample_count;

    VedudIzura::WavSet set;
    set.name = name;
    VedudIzura::WavSetEntry entry;
    entry.midi_note = 57;
    entry.audio = audio;
    set.waves.push_back (entry);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (set.save (file.getFullPathName().toStdString(), true).ok());
}

int sourceIndexOf (const juce::String& fileName)
{
    const auto files = quarn::ParameterChoices::getSourceFiles (false);
    for (int i = 0; i < files.size(); ++i)
        if (files[i].getFileName() == fileName)
            return i;
    return -1;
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
    for (const auto& name : names)
    {
        indices.push_back (sourceIndexOf (name));
        ASSERT_GE (indices.back(), 0) << name;
    }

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
    auto& kit = synth.getInstrument().getMorphKit();
    auto* grid = kit.get_plan()->operators().front();
    for (int v : { 0, 15 })
    {
        const auto* module = dynamic_cast<const VedudIzura::MorphGridModule*> (kit.get_project()->synth()->voice (v)->find_module (grid));
        ASSERT_NE (module, nullptr);
        ASSERT_NE (module->node_slot (0, 1).wav_set, nullptr);
        EXPECT_EQ (module->node_slot (0, 1).wav_set->name, names.back().toStdString());
    }
    for (const auto& name : names)
        userSources().getChildFile (name).deleteFile();
}
