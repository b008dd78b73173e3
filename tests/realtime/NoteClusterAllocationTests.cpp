#include "AudioThreadRun.h"

#include <gtest/gtest.h>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::ProcessorHarness;

// Clusters of sixteen notes, whose starts the render loop spreads over the next windows and
// blocks, never allocate; nor does a rack going idle and waking up.
TEST (RealTime, NoteClustersAndAnIdleRackNeverAllocate)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorHarness h (rate, 64);
        for (const char* id : { "MFX_DS enable", "MFX_CHR enable", "MFX_DLY enable", "MFX_RVB enable", "MFX_SHM enable" })
            lumivane::test::setPlain (*h.processor, id, 1.0f);

        bool wentIdle = false;
        const auto allocations = allocationsAfterFirstBlock (h, 12000, 64, [&] (int block, juce::MidiBuffer& midi) {
            if (block % 4000 == 10)
                for (int n = 0; n < 16; ++n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n + block % 7, (juce::uint8) 100), n % 64);
            if (block % 4000 == 200)
                for (int n = 0; n < 16; ++n)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 40 + n + (block - 190) % 7), 3);
        },
        [&] (int, const juce::AudioBuffer<float>&) { wentIdle = wentIdle || h.processor->getSynth().getSilentStages().isQuiet (2); },
        [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
        EXPECT_EQ (allocations, 0u);
        EXPECT_TRUE (wentIdle);
    }
}
