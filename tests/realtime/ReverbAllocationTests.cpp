/*
 * Checks the reverbs for allocations at two levels. The first test renders a note through the
 * whole processor at three block sizes and changes reverb parameters from the block callback; the
 * second drives two effect objects directly on a thread of its own. In both, setup that may
 * allocate comes before the counted span.
 */
#include "AllocationCounter.h"
#include "AudioThreadRun.h"
#include "core/MidiControllerMap.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "support/ProcessorHarness.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::CountAllocations;
using lumivane::test::ProcessorHarness;
using lumivane::test::setPlain;

// A held note through the whole rack while the reverb type switches, the Vuzo reverb is
// switched on and off and an all-notes-off refreshes the rack; host blocks up to 5000 samples.
TEST (RealTime, ReverbsNeverAllocateOnTheAudioThread)
{
    ASSERT_TRUE (lumivane::fixtures::install_factory_sine());

    for (const int blockSize : { 64, 1024, 5000 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorHarness h (48000.0, blockSize);
        auto& p = *h.processor;
        // The refresh sits between installing the sine and looking it up by name, so the lookup
        // works on the refreshed list.
        p.refreshSourceModels();
        auto& model = lumivane::test::param (p, "model1");
        model.setValueNotifyingHost (model.getValueForText ("/Synth/Sine"));
        setPlain (p, "MFX_RVB mix", 0.5f);
        setPlain (p, "MFX_RVB lowcut", 0.0f);
        setPlain (p, "MFX_SHM texture", 0.9f);

        const auto allocations = allocationsAfterFirstBlock (h, 120, blockSize, [&] (int block, juce::MidiBuffer& midi) {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            // Switches on blocks 5, 15, 25 and so on, alternating 1 and 0: block 5 gives 5 / 10 =
            // 0, which is even, so 1.0.
            if (block % 10 == 5)
                setPlain (p, "MFX reverb type", (block / 10) % 2 == 0 ? 1.0f : 0.0f);
            // Off at block 17, on at 47, off at 77 and on at 107, so both directions happen twice
            // within 120 blocks.
            if (block % 30 == 17)
                setPlain (p, "MFX_SHM enable", (block / 30) % 2 == 0 ? 0.0f : 1.0f);
            if (block == 60)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 3);
            // A new note right after the all-notes-off gives the remaining blocks a signal to
            // process.
            if (block == 61)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 7);
        });
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (RealTime, ReverbProcessCallsNeverAllocate)
{
    quarn::MidiControllerMap map;
    auto plate = std::make_unique<quarn::Reverb_processor>();
    auto vuzo = std::make_unique<quarn::Shimmer_processor>();
    vuzo->init_parameters (nullptr, map, "MFX_SHM");
    plate->init_parameters (nullptr, map, "MFX_RVB");
    vuzo->parameterChanged ("MFX_SHM enable", 1.0f);
    plate->parameterChanged ("MFX_RVB lowcut", 0.0f);
    // 5000 is also the length of every call below, so the calls use the full prepared size.
    plate->prepare (48000.0, 5000);
    vuzo->prepare (48000.0, 5000);

    std::size_t allocations = 0;
    std::thread audioThread ([&] {
        std::vector<float> l (5000, 0.25f), r (5000, -0.125f);
        std::vector<double> m (5000, 0.5);
        // Starts after the vectors have their memory, and is read before they are destroyed. The
        // first call counts too; no warm-up is left out.
        const CountAllocations counter;
        for (int call = 0; call < 10; ++call)
        {
            // Input and output are the same buffers, so each call works in place on what the
            // previous one left.
            plate->processStereo (l.data(), r.data(), l.data(), r.data(), 5000);
            plate->processMono (m.data(), m.data(), 5000);
            vuzo->processStereo (l.data(), r.data(), l.data(), r.data(), 5000);
            vuzo->processMono (m.data(), m.data(), 5000);
            // Suspending and resuming fall inside the counted span as well, and every later round
            // processes again after a resume.
            vuzo->suspend();
            vuzo->resume();
            plate->suspend();
            plate->resume();
        }
        allocations = counter.count();
    });
    audioThread.join();
    EXPECT_EQ (allocations, 0u);
}
