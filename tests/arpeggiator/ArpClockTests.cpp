/*
 * Plays timed key presses through an arpeggiator in ArpRig and checks the sample positions of what
 * comes out, the marks of its timeline and the notes it holds. A rig carries on from one run to
 * the next: input positions count from the start of a run, output positions from the rig's first
 * one. A run of no samples lets settings take effect without advancing time. Many of the numbers
 * rest on 96 ticks to a beat, which is 250 samples per tick at 120 BPM and 48 kHz.
 */
#include "ArpTestRig.h"

#include "modulation/ModulationMatrix.h"

#include <cmath>
#include <limits>

using namespace lumivane::test;
using quarn::Arpeggiator;

// A beat lasts 24000 samples and has 96 ticks. The cases cover steps of 3, 4, 6, 24, 36, 48 and
// 192 ticks; 36 ticks of 250 make the 9000 samples of division 8.
TEST (ArpClock, StepsFallOnWholeTicksOf250SamplesAt120BpmAnd48kHz)
{
    struct Case
    {
        float division;
        std::int64_t stepSamples;
    };
    for (const auto& c : { Case { 0, 750 }, Case { 1, 1000 }, Case { 2, 1500 }, Case { 6, 6000 }, Case { 8, 9000 },
                           Case { 9, 12000 }, Case { 14, 48000 } })
    {
        SCOPED_TRACE (c.division);
        ArpRig rig;
        rig.set ("ARP division", c.division);
        const auto positions = noteOnPositions (rig.run (c.stepSamples * 4, 512, { press (0, 60) }));
        EXPECT_EQ (positions, (std::vector<std::int64_t> { 0, c.stepSamples, 2 * c.stepSamples, 3 * c.stepSamples }));
    }
}

// At 60 BPM a beat is 48000 samples, still 96 ticks, now of 500 samples each. A fourth note would
// fall on 144000, where the run has ended.
TEST (ArpClock, TempoScalesTheTickButNotTheTicksPerBeat)
{
    ArpRig rig;
    rig.arp.setTempo (60.0);
    rig.set ("ARP division", 12); // 1/1: 96 ticks, one beat
    const auto positions = noteOnPositions (rig.run (48000 * 3, 512, { press (0, 60) }));
    EXPECT_EQ (positions, (std::vector<std::int64_t> { 0, 48000, 96000 }));
}

TEST (ArpClock, TheEventStreamDoesNotDependOnTheHostBlockSize)
{
    // The pass takes a block's notes and controllers in before its samples run, so they sit at
    // positions every block size shares; what only passes through may lie anywhere.
    const std::vector<ArpInput> inputs {
        press (0, 60, 90), press (0, 64, 100), { 5000, juce::MidiMessage::pitchWheel (1, 9000) },
        { 4096 * 3, juce::MidiMessage::controllerEvent (1, 1, 77) },
        press (8192, 67, 110), release (4096 * 5, 60), release (4096 * 9, 64), release (4096 * 9, 67),
        press (4096 * 10, 72, 80), release (4096 * 14, 72),
    };

    // The run in blocks of 32 is the reference for the other two. 4096 is a multiple of both
    // smaller sizes, so an event on a multiple of it begins a block in all three runs.
    std::vector<ArpEvent> reference;
    for (const int block : { 32, 512, 4096 })
    {
        SCOPED_TRACE (block);
        ArpRig rig;
        rig.set ("ARP division", 2); // 1/16
        rig.set ("ARP octave", 1);
        rig.set ("ARP ratchet", 1);
        rig.set ("ARP chance", 1.0f);
        rig.setEveryStep ("Duration", 2); // 1/16: the step's off mark leaves its ratchet standing
        rig.set ("ARP Duration 3", 12);
        const auto events = rig.run (4096 * 16, block, inputs);
        if (reference.empty())
        {
            reference = events;
            ASSERT_GT (noteOnNumbers (reference).size(), 50u);
        }
        else
        {
            // mismatch stops at the first difference or at the end of the shorter stream, so the
            // streams are equal when both iterators reach their ends.
            const auto [mine, theirs] = std::mismatch (events.begin(), events.end(), reference.begin(), reference.end());
            EXPECT_TRUE (mine == events.end() && theirs == reference.end())
                << "first difference at event " << (mine - events.begin()) << ": "
                << (mine != events.end() ? describe (*mine) : "none") << " vs "
                << (theirs != reference.end() ? describe (*theirs) : "none");
            EXPECT_EQ (events.size(), reference.size());
        }
    }
}

TEST (ArpClock, LengthWrapsThePatternPosition)
{
    ArpRig rig;
    rig.set ("ARP division", 8); // 3/8: 36 ticks, which 384 does not divide
    rig.set ("ARP length", 4);   // 384 ticks
    const auto positions = noteOnPositions (rig.run (250 * 480, 512, { press (0, 60) }));

    // Steps start at 0, 36 and so on up to 360, and the next would be 396. The pattern wraps at
    // 384 and begins again there, which cuts the step at 360 to 24 ticks; the second pass has time
    // for 384, 420 and 456 before tick 480.
    std::vector<std::int64_t> expected;
    for (int tick = 0; tick < 384; tick += 36)
        expected.push_back (tick * 250);
    for (int tick = 384; tick < 480; tick += 36)
        expected.push_back (tick * 250);
    EXPECT_EQ (positions, expected);
}

// The note off is already scheduled when the tempo goes, so it must arrive although no tick does.
// Zero, negative and NaN tempos have to behave alike.
TEST (ArpClock, NoTempoNoTicksButScheduledNoteOffsStillArrive)
{
    for (const double tempo : { 0.0, -10.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (tempo);
        ArpRig rig;
        rig.set ("ARP Duration 0", 12); // a note longer than its step
        auto events = rig.run (1000, 500, { press (0, 60) });
        ASSERT_EQ (noteOnNumbers (events).size(), 1u);

        rig.arp.setTempo (tempo);
        const auto stopped = rig.run (48000 * 2, 512);
        EXPECT_TRUE (noteOnNumbers (stopped).empty());
        events.insert (events.end(), stopped.begin(), stopped.end());
        const auto pairs = notePairs (events);
        ASSERT_EQ (pairs.size(), 1u);
        // The note is 96 ticks long with its off on the last of them: 95 * 250 = 23750, long after
        // the tempo stopped at 1000.
        EXPECT_EQ (pairs[0].second, 95 * 250);

        rig.arp.setTempo (120.0);
        EXPECT_FALSE (noteOnNumbers (rig.run (12000, 512)).empty());
    }
}

// nextafter gives the double just above 120, a change too small to count as a new tempo; 100 is a
// real one and must rebuild.
TEST (ArpClock, AnUnchangedTempoKeepsTheTimeline)
{
    ArpRig rig;
    rig.run (0);
    quarn::ModulationMatrix matrix;
    rig.arp.setModulationSource (&matrix);

    // A rebuild drops the handed matrix, so its survival shows that nothing was rebuilt.
    rig.arp.setTempo (std::nextafter (120.0, 200.0));
    rig.run (0);
    EXPECT_EQ (rig.arp.getModulationSource(), &matrix);

    rig.arp.setTempo (100.0);
    rig.run (0);
    EXPECT_EQ (rig.arp.getModulationSource(), nullptr);
    EXPECT_EQ (rig.arp.getTempo(), 100.0);
}

//==============================================================================
TEST (ArpTimeline, MarksOfTheStepsAndTheirRatchets)
{
    ArpRig rig;
    rig.set ("ARP division", 6); // 1/4: 24 ticks
    rig.set ("ARP ratchet", 2);  // 3 per step
    rig.setEveryStep ("Duration", 6);
    rig.run (0);

    for (int step = 0; step < 4; ++step)
    {
        // Three repeats share 24 ticks, 8 each: ons at 0, 8 and 16, and an off one tick before the
        // next on, at 7 and 15. The off at 23 belongs to the step itself, whose Duration is also
        // 24 ticks.
        const int i = step * 24;
        SCOPED_TRACE (i);
        EXPECT_EQ (rig.arp.getTimelineMark (i), Arpeggiator::stepOnMark);
        EXPECT_EQ (rig.arp.getTimelineMark (i + 7), Arpeggiator::ratchetOffMark);
        EXPECT_EQ (rig.arp.getTimelineMark (i + 8), Arpeggiator::ratchetOnMark);
        EXPECT_EQ (rig.arp.getTimelineMark (i + 15), Arpeggiator::ratchetOffMark);
        EXPECT_EQ (rig.arp.getTimelineMark (i + 16), Arpeggiator::ratchetOnMark);
        EXPECT_EQ (rig.arp.getTimelineMark (i + 23), Arpeggiator::stepOffMark);
        EXPECT_EQ (rig.arp.getTimelineMark (i + 1), Arpeggiator::noMark);
    }
}

// The last step's off would fall at 1488 + 192 - 1 = 1679, beyond the timeline. It has to move to
// the last tick, since without it the note would have no end.
TEST (ArpTimeline, AnOffMarkPastTheEndLandsOnTheLastTick)
{
    ArpRig rig;
    rig.set ("ARP division", 9);       // 1/2: the last step starts at tick 1488
    rig.setEveryStep ("Duration", 14); // 2/1: 192 ticks
    rig.run (0);
    EXPECT_EQ (rig.arp.getTimelineMark (1488), Arpeggiator::stepOnMark);
    EXPECT_EQ (rig.arp.getTimelineMark (Arpeggiator::timelineLength - 1), Arpeggiator::stepOffMark);
}

// Steps of 3, 4 and 6 ticks cannot hold 8 repeats, so the spacing is one tick. On marks then take
// every tick but the last, which the loop leaves out and which holds the one off mark.
TEST (ArpTimeline, RatchetsNeverOutnumberTheTicksOfAStep)
{
    for (const float division : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (division);
        ArpRig rig;
        rig.set ("ARP division", division);
        rig.set ("ARP ratchet", 7); // 8
        rig.setEveryStep ("Duration", 14);
        rig.run (0);

        // Fewer ticks per step than ratchets: one repeat on every tick of the step.
        const int spacing = Arpeggiator::arpDivisionTicks[(size_t) division];
        for (int tick = 0; tick < Arpeggiator::timelineLength - 1; ++tick)
            ASSERT_EQ (rig.arp.getTimelineMark (tick), tick % spacing == 0 ? Arpeggiator::stepOnMark : Arpeggiator::ratchetOnMark)
                << "tick " << tick;
        EXPECT_EQ (rig.arp.getTimelineMark (Arpeggiator::timelineLength - 1), Arpeggiator::stepOffMark);
    }
}

//==============================================================================
TEST (ArpMidiPass, DisabledLeavesTheBlockUntouched)
{
    ArpRig rig;
    rig.set ("ARP enabled", 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 50), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 700); // past the block: not the pass's business
    const juce::MidiBuffer before (midi);

    rig.arp.processBlock (512, midi);
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    auto a = before.cbegin();
    for (const auto event : midi)
    {
        const auto expected = *a;
        ++a;
        EXPECT_EQ (event.samplePosition, expected.samplePosition);
        EXPECT_EQ (event.getMessage().getDescription(), expected.getMessage().getDescription());
    }
    EXPECT_EQ (rig.arp.getHeldNotes().activeCount, 0);
}

TEST (ArpMidiPass, EnabledTakesTheNotesAndPassesTheRest)
{
    ArpRig rig;
    rig.set ("ARP State 0", 0); // no generated notes in this block
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 99), 5);
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 1000), 6);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 1), 600); // outside the block: dropped

    rig.arp.processBlock (512, midi);
    std::vector<juce::String> kinds;
    for (const auto event : midi)
    {
        const auto message = event.getMessage();
        if (message.getRawDataSize() == 1)
            kinds.push_back ("marker");
        else
            kinds.push_back (message.getDescription() + " @" + juce::String (event.samplePosition));
    }
    EXPECT_EQ (kinds, (std::vector<juce::String> { "marker", juce::MidiMessage::controllerEvent (3, 74, 99).getDescription() + " @5",
                                                   juce::MidiMessage::pitchWheel (3, 1000).getDescription() + " @6" }));

    const auto& held = rig.arp.getHeldNotes();
    ASSERT_EQ (held.activeCount, 1);
    const auto& entry = held.slots[held.order[0]];
    // Held notes count channels from 0, so MIDI channel 3 is 2 here.
    EXPECT_EQ (entry.channel, 2);
    EXPECT_EQ (entry.note, 60);
    EXPECT_EQ (entry.cc74, 99); // the channel's controller, recorded for the note
}

// Both events lie in the first block of 512 samples. A block's notes are taken in before its
// samples run, so no key is down when the first tick comes.
TEST (ArpMidiPass, ANoteThatEndsInItsOwnBlockPlaysNothing)
{
    ArpRig rig;
    const auto events = rig.run (12000, 512, { press (10, 60), release (20, 60) });
    EXPECT_TRUE (noteOnNumbers (events).empty());
    EXPECT_FALSE (rig.arp.isRunning());
}

// The key goes up at sample 1000, long before the note ends at 23750. The pattern stops, but the
// scheduled note off still has to go out.
TEST (ArpMidiPass, NoteOffsArriveAfterTheLastKeyIsUp)
{
    ArpRig rig;
    rig.set ("ARP Duration 0", 12); // 96 ticks
    const auto events = rig.run (48000, 512, { press (0, 60), release (1000, 60) });
    const auto pairs = notePairs (events);
    ASSERT_EQ (pairs.size(), 1u);
    EXPECT_EQ (pairs[0].second, 95 * 250);
    EXPECT_FALSE (rig.arp.isRunning());
}

TEST (ArpMidiPass, PressingAgainWithinANoteEndsTheOldNotesInTime)
{
    for (const int block : { 64, 512, 4096 })
    {
        SCOPED_TRACE (block);
        ArpRig rig;
        rig.set ("ARP division", 6);       // 1/4: 6000 samples
        rig.setEveryStep ("Duration", 12); // 1/1: each note lasts 95 ticks, across four steps
        const std::int64_t noteSamples = 95 * 250;

        // Both keys are up from 13000 on, and the next press comes a block and 1000 samples later
        // (18096 for blocks of 4096), so it falls in a later block at each size. Key 60 repeats
        // with the same gap after 30000, this time while 67 is down.
        const auto events = rig.run (48000 * 4, block,
                                     { press (0, 60), press (0, 64), release (13000, 60), release (13000, 64),
                                       press (14000 + block, 60), press (20000 + 2 * block, 67), release (30000, 60),
                                       press (31000 + block, 60), release (100000, 60), release (100000, 67) });
        const auto pairs = notePairs (events);
        ASSERT_GE (pairs.size(), 8u);
        for (const auto& [on, off] : pairs)
        {
            // A new press may cut old notes short, so the length has an upper bound and no exact
            // value. More than 23750 would mean that a note off came late.
            EXPECT_GE (off, on) << "note at " << on;
            EXPECT_LE (off - on, noteSamples) << "note at " << on;
        }
        EXPECT_EQ (rig.arp.getNumPendingEvents(), 0);
    }
}

TEST (ArpMidiPass, ANewSampleRateRestartsTheCounterAndKeepsNoNoteHanging)
{
    ArpRig rig;
    rig.set ("ARP Duration 0", 12);
    auto events = rig.run (1000, 500, { press (0, 60) });
    // The sounding note had its off set for sample 23750 of the old counter. With the counter back
    // at 0 that time no longer holds, so the off has to go out at once.
    rig.arp.setSampleRate (96000.0);
    EXPECT_EQ (rig.arp.getSampleCounter(), 0);

    const auto after = rig.run (512, 512, { release (0, 60) });
    events.insert (events.end(), after.begin(), after.end());
    const auto pairs = notePairs (events);
    ASSERT_EQ (pairs.size(), 1u);
    EXPECT_EQ (pairs[0].second, 1000); // at the first sample of the next block
}

//==============================================================================
TEST (ArpHeldNotes, LatchKeepsReleasedNotesUntilItIsTurnedOff)
{
    ArpRig rig;
    rig.set ("ARP latch", 1);
    // Both keys go up within their first block, which without latch would play nothing. Latched,
    // they take turns on the steps at 0, 12000 and 24000.
    auto events = rig.run (12000 * 3, 512, { press (0, 60), press (0, 64), release (100, 60), release (100, 64) });
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 60, 64, 60 }));

    rig.set ("ARP latch", 0);
    EXPECT_TRUE (noteOnNumbers (rig.run (12000 * 3, 512)).empty());
    EXPECT_EQ (rig.arp.getHeldNotes().activeCount, 0);
}

TEST (ArpHeldNotes, EnablingAgainContinuesTheRunningPattern)
{
    ArpRig rig;
    auto events = rig.run (12000 * 2, 512, { press (0, 60), press (0, 64), press (0, 67) });
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 60, 64 }));

    rig.set ("ARP enabled", 0);
    rig.run (0);
    EXPECT_EQ (rig.arp.getHeldNotes().activeCount, 0);
    EXPECT_TRUE (rig.arp.isRunning());

    rig.set ("ARP enabled", 1);
    // The pattern goes on from where it was: the counter did not restart, the next tick is a step.
    events = rig.run (12000, 512, { press (0, 62) });
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 62 }));
    // Two steps of 12000 samples had run and the run of no samples added nothing, so the third
    // step is due at 24000.
    EXPECT_EQ (noteOnPositions (events), (std::vector<std::int64_t> { 24000 }));
}

TEST (ArpHeldNotes, HubResetForgetsHeldNotesAndStopsADisabledPattern)
{
    ArpRig rig;
    rig.run (12000, 512, { press (0, 60) });
    rig.set ("ARP enabled", 0);
    // The synth's reset reaches the arpeggiator too. It stops a disabled pattern, which turning
    // "ARP enabled" off does not do by itself.
    rig.processor.getSynth().reset();
    EXPECT_FALSE (rig.arp.isRunning());
    EXPECT_EQ (rig.arp.getHeldNotes().activeCount, 0);

    // Enabled again, a reset sets a new pattern up that the next notes play.
    rig.set ("ARP enabled", 1);
    rig.processor.getSynth().reset();
    const auto events = rig.run (24000, 512, { press (0, 64), press (0, 67) });
    EXPECT_FALSE (noteOnNumbers (events).empty());
}
