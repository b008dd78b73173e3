/*
 * Renders notes through the filter while LFO routes move its parameters, once for each value of
 * the four-pole switch, and expects no allocation after the first block. The routing table is
 * built and handed to the processor before the audio thread starts, so the vectors growing here
 * are not counted.
 */
#include "AudioThreadRun.h"
#include "core/PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::ProcessorHarness;
using lumivane::test::setPlain;

// The LFOs sweeping the filter's cutoff, Multi, resonance and their own rates, on both filter
// paths, with notes coming and going: nothing on the audio thread allocates.
TEST (RealTime, LfoAndFilterModulationDoNotAllocate)
{
    for (const float fourPole : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (fourPole);
        ProcessorHarness h (48000.0, 256);
        quarn::ModulationMatrix::SourceTable table;
        quarn::ModulationMatrix::makeDefaultSources (table);
        // The routes are appended, so whatever makeDefaultSources put in the table stays in force.
        table[quarn::Sources::lfo1].routes.push_back ({ quarn::Destinations::filterCutoff, 1.0, true, true });
        table[quarn::Sources::lfo2].routes.push_back ({ quarn::Destinations::filterMulti, 0.5, true, true });
        table[quarn::Sources::lfo3].routes.push_back ({ quarn::Destinations::filterResonance, 1.0, true, true });
        // This chains two sources: lfo4 changes the rate of lfo1, which itself moves the cutoff.
        table[quarn::Sources::lfo4].routes.push_back ({ quarn::Destinations::lfo1Rate, 1.0, true, true });
        h.processor->setModulationSources (table);
        setPlain (*h.processor, "FLT1 4pole", fourPole);
        setPlain (*h.processor, "FLT1 bp", 1.0f);
        setPlain (*h.processor, "LFO2 sync", 1.0f);
        setPlain (*h.processor, "LFO3 reset", 1.0f);

        const auto allocations = allocationsAfterFirstBlock (h, 120, 256, [] (int block, juce::MidiBuffer& midi) {
            if (block % 10 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 17);
            // Subtracting 7 recovers the key of the matching note-on: block 10 starts 48 + 10 =
            // 58, and block 17 releases 48 + (17 - 7) % 24 = 58. Without it the notes would stay
            // held.
            if (block % 10 == 7)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 7) % 24), 3);
        });
        EXPECT_EQ (allocations, 0u);
    }
}
