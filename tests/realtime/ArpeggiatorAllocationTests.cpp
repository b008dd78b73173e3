/*
 * Plays one held chord through the arpeggiator under four direction settings and expects no heap
 * allocation on the audio thread after the first block. Each pass builds its own harness and sets
 * the parameters on the calling thread, then lets allocationsAfterFirstBlock render on a second
 * thread and return the count.
 */
#include "AudioThreadRun.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::CountAllocations;
using lumivane::test::ProcessorHarness;

// A held chord through a busy pattern: after the first block the arpeggiator's pass, its clock,
// the generated notes and the scheduled note-offs take no heap memory.
TEST (RealTime, ArpeggiatorPlaysAHeldChordWithoutAllocating)
{
    for (const float direction : { 0.0f, 3.0f, 4.0f, 5.0f })
    {
        SCOPED_TRACE (direction);
        ProcessorHarness h (48000.0, 512);
        auto& tree = h.processor->getValueTreeState();
        const auto set = [&] (const juce::String& id, float value) {
            auto* p = tree.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        set ("ARP enabled", 1);
        set ("ARP direction", direction);
        set ("ARP division", 0);
        set ("ARP ratchet", 7);
        set ("ARP chance", 0.5f);
        set ("ARP octave", 3);
        // The modulo gives steps 0 to 14 the values 0 to 14 and wraps step 15 back to 0.
        for (int step = 0; step < 16; ++step)
            set ("ARP Duration " + juce::String (step), (float) (step % 15));

        const auto allocationsAfterFirst = allocationsAfterFirstBlock (h, 400, 512, [&] (int block, juce::MidiBuffer& midi) {
            // No note-off follows, so the chord stays held for the whole run. The note number
            // doubles as the sample offset, and 48 to 65 fits in a 512-sample block.
            if (block == 0)
                for (int note : { 48, 52, 55, 59, 62, 65 })
                    midi.addEvent (juce::MidiMessage::noteOn (1 + note % 4, note, (juce::uint8) 100), note);
            if (block % 50 == 10)
                midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, block % 128), 17);
        });
        EXPECT_EQ (allocationsAfterFirst, 0u);
    }
}
