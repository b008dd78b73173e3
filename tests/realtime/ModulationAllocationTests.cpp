/*
 * Gives four envelopes a curve, routes the mod wheel and one envelope to envelope parameters, and
 * renders 150 blocks with a moving wheel, expecting no allocation after the first. Curves and
 * routes are installed on the calling thread before rendering, so only their use is measured.
 */
#include "AudioThreadRun.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::ProcessorHarness;

// Curved envelopes whose times the mod wheel and an envelope modulate every sample (so curved
// segments are re-timed constantly), with notes coming and going: no allocation after the first block.
TEST (RealTime, ModulatedCurvedEnvelopesDoNotAllocate)
{
    ProcessorHarness h (48000.0, 256);
    // Each entry's second number equals the next entry's first (0 to 1, 1 to 0.5, 0.5 to 0.5, 0.5
    // to 0), so the curve has no jumps.
    for (int k = 0; k < 4; ++k)
        h.processor->setEnvelopeCurve (k, { { 0, 1, 3, 4800 }, { 1, 0.5f, -2, 4800 }, { 0.5f, 0.5f, 0, -1 }, { 0.5f, 0, 4, 9600 } }, 0, 48000.0);

    quarn::ModulationMatrix::SourceTable table;
    quarn::ModulationMatrix::makeDefaultSources (table);
    // Assigning replaces the default routes of this source instead of adding to them.
    table[quarn::Sources::modWheel].routes = { { quarn::Destinations::eg1Attack, 0.9, true, true },
                                               { quarn::Destinations::eg1Release, -0.5, true, true },
                                               { quarn::Destinations::eg2Decay, 0.7, true, true } };
    table[quarn::Sources::eg2].routes = { { quarn::Destinations::eg1Decay, 1.0, true, true }, { quarn::Destinations::eg3Sustain, 0.3, true, true } };
    table[quarn::Sources::modWheel].segments = { { 0, 1, 2, 60 }, { 1, 0, -3, 67 } };
    h.processor->setModulationSources (table);

    const auto allocations = allocationsAfterFirstBlock (h, 150, 256, [] (int block, juce::MidiBuffer& midi) {
        // The wheel jumps in every block: 0, 37, 74, 111, then 148 % 128 = 20. As 37 is odd, 128
        // blocks pass through all 128 values.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (block * 37) % 128), 0);
        if (block % 6 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 10);
        // The key is that of three blocks earlier: block 9 releases 48 + 6 = 54, started in block
        // 6.
        if (block % 6 == 3)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 3) % 24), 200);
    });
    EXPECT_EQ (allocations, 0u);
}
