/*
 * Renders about ten seconds of a sixteen-note chord while sources, morph settings and reloads
 * change underneath it. The block callback requests a change and spins until the other thread has
 * made it, so changes fall between blocks and at most one is outstanding. Two atomic counters, one
 * of requests and one of completed changes, carry this handshake. The quietest late block shows
 * that the notes outlast the changes.
 */
#include "AudioThreadRun.h"
#include "support/ProcessorHarness.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using lumivane::test::ProcessorHarness;
namespace fixtures = lumivane::fixtures;

// Ten seconds of sixteen held notes morphing between real sources never allocate on the audio
// thread, while the message thread changes sources, the morph mode and reloads the sources
// between blocks: the voices keep their decoders and pick the changes up at the next sub-block.
TEST (RealTime, HeldNotesAcrossSourceAndModeChangesNeverAllocate)
{
    const auto folder = fixtures::factory_sources_folder();
    ASSERT_FALSE (folder.empty());
    ASSERT_TRUE (fixtures::install_factory_sine());
    ASSERT_TRUE (fixtures::write_set (folder + "Sound/Dense.smset", "Dense", { fixtures::harmonic_series (64, 0.95, 110.0f) }));
    ASSERT_TRUE (fixtures::write_set (folder + "Sound/Bright.smset", "Bright", { fixtures::harmonic_series (24, 0.85) }));
    auto low_high = fixtures::one_partial (220.0f);
    ASSERT_TRUE (fixtures::write_set (folder + "Sound/Waves.smset", "Waves", { low_high, fixtures::one_partial (880.0f), fixtures::harmonic_series (12, 0.7, 440.0f) }));

    const int blockSize = 512;
    ProcessorHarness h (48000.0, blockSize);
    auto& p = *h.processor;
    p.refreshSourceModels();

    const juce::StringArray sources { "/Sound/Dense", "/Sound/Bright", "/Sound/Waves", "/Synth/Sine" };
    auto setText = [&] (const juce::String& id, const juce::String& text) {
        auto& param = lumivane::test::param (p, id);
        param.setValueNotifyingHost (param.getValueForText (text));
    };
    for (int slot = 1; slot <= 4; ++slot)
        setText ("model" + juce::String (slot), sources[slot - 1]);

    // Called in turn with n as the round number. In round 0 slot 1 moves from "/Sound/Dense" to
    // "/Sound/Bright"; in round 1 slot 2 moves to "/Sound/Waves".
    const std::vector<std::function<void (int)>> changes {
        [&] (int n) { setText ("model" + juce::String (1 + n % 4), sources[(n + 1) % 4]); },
        [&] (int n) { lumivane::test::setPlain (p, "morph linear", (float) (n % 4)); },
        [&] (int) { p.refreshSourceModels(); },
        [&] (int n) { lumivane::test::setPlain (p, "vector x", (float) (n % 5) / 4.0f); },
    };

    std::atomic<int> requested { 0 }, done { 0 };
    float quietestLate = 1e9f;   // the quietest block of the last second: the notes still sound
    // Integer division: 480000 / 512 gives 937 blocks.
    const int blocks = 10 * 48000 / blockSize;

    const auto fill = [&] (int block, juce::MidiBuffer& midi) {
        // Blocks 10, 30 and so on up to 930 ask for a change, 47 in all.
        if (block % 20 == 10)
        {
            // Let the message thread make one change, then render on.
            const int n = requested.fetch_add (1) + 1;
            // Waits for completion, not just for the request to be noticed; otherwise the block
            // would render while the change is still being made.
            while (done.load() < n)
                std::this_thread::yield();
        }
        // Notes 36 to 81 in steps of three, each on its own channel and one sample after the
        // previous.
        if (block == 0)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1 + k % 16, 36 + 3 * k, (juce::uint8) 100), k);
        // Bends a different channel each block; the value wraps within the 14-bit range, so block
        // 50 gives 16550 % 16384 = 166.
        midi.addEvent (juce::MidiMessage::pitchWheel (1 + block % 16, (block * 331) % 16384), 64);
    };
    const auto inspect = [&] (int block, const juce::AudioBuffer<float>& buffer) {
        // 48000 / 512 is 93, so blocks 844 to 936 are measured.
        if (block >= blocks - 48000 / blockSize)
            quietestLate = std::min (quietestLate, buffer.getMagnitude (0, 0, blockSize));
    };

    int made = 0;
    const auto makeRequestedChange = [&] {
        if (done.load() < requested.load())
        {
            // The remainder picks the kind of change and the quotient its round: made = 5 calls
            // the second entry with n = 1.
            changes[(size_t) (made % (int) changes.size())] (made / (int) changes.size());
            ++made;
            // Published only after the change is complete, because this store releases the waiting
            // block callback.
            done.store (made);
        }
        else
        {
            std::this_thread::yield();
        }
    };
    const auto allocations = lumivane::test::allocationsAfterFirstBlock (h, blocks, blockSize, fill, inspect, makeRequestedChange);

    // Guards against a pass in which hardly any changes took place.
    EXPECT_GT (made, 40);
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (quietestLate, 0.01f);
}
