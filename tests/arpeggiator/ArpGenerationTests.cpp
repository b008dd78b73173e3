/*
 * Feeds timed key presses, releases and controllers through an ArpRig and checks the MIDI events
 * that come out: which notes, when, how long and with which values. The tests set parameters on a
 * new rig, run it for a number of samples in blocks, and filter the returned events by kind and
 * position. Time is counted in ticks of 250 samples, so a 1/2 step is 48 ticks or 12000 samples
 * and a 1/4 step 24 ticks or 6000. A modulation matrix must be handed over after the run that
 * applies changed settings, and taken back before it is destroyed.
 */
#include "ArpTestRig.h"

#include "modulation/ModulationMatrix.h"

#include <limits>
#include <set>

using namespace lumivane::test;
using quarn::Arpeggiator;

namespace
{
constexpr std::int64_t halfBeat = 12000; // the default division, 1/2, at 120 bpm and 48 kHz

// Shortens the list but does not pad it: if fewer notes were played, the result stays short and
// the comparison with the expected list fails.
std::vector<int> firstNotes (const std::vector<ArpEvent>& events, size_t count)
{
    auto notes = noteOnNumbers (events);
    notes.resize (std::min (count, notes.size()));
    return notes;
}
} // namespace

TEST (ArpNoteOrder, EachDirectionWalksTheHeldNotesInItsOrder)
{
    struct Case
    {
        const char* name;
        float direction; // index into arpDirectionChoices
        float octave;    // index into arpOctaveChoices
        std::vector<int> pressed;
        std::vector<int> expected;
    };
    // Up/Down does not repeat its turning points, so n notes make a cycle of 2n - 2: 3 notes give
    // 60 64 67 64, and 6 notes over two octaves give 10. For a single note over one octave that
    // formula is 0, and the note must simply repeat. Down starts at the top of the highest octave,
    // 67 + 12 = 79.
    const Case cases[] = {
        { "Up 2 OCT", 0, 1, { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 60, 64 } },
        { "Down 2 OCT", 1, 1, { 60, 64, 67 }, { 79, 76, 72, 67, 64, 60, 79, 76 } },
        { "Up/Down 1 OCT", 2, 0, { 60, 64, 67 }, { 60, 64, 67, 64, 60, 64, 67, 64 } },
        { "Up/Down 2 OCT", 2, 1, { 60, 64, 67 }, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        { "Played", 4, 0, { 67, 60, 64 }, { 67, 60, 64, 67, 60, 64 } },
        { "Up pressed out of order", 0, 0, { 67, 60, 64 }, { 60, 64, 67, 60 } },
        { "Up single note", 0, 0, { 60 }, { 60, 60, 60, 60 } },
        { "Up/Down single note", 2, 0, { 60 }, { 60, 60, 60, 60 } },
        { "Up/Down single note 2 OCT", 2, 1, { 60 }, { 60, 72, 60, 72 } },
        { "Down single note", 1, 0, { 60 }, { 60, 60, 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRig rig;
        rig.set ("ARP direction", c.direction);
        rig.set ("ARP octave", c.octave);

        // All keys go down at sample 0, so their order in this list is the only press order there
        // is. Played must keep it; Up must sort it away.
        std::vector<ArpInput> inputs;
        for (int note : c.pressed)
            inputs.push_back (press (0, note));

        // Step n starts at n x 12000, so this length holds exactly as many steps as there are
        // expected notes.
        const auto events = rig.run (halfBeat * (std::int64_t) c.expected.size(), 512, inputs);
        EXPECT_EQ (firstNotes (events, c.expected.size()), c.expected);
    }
}

TEST (ArpNoteOrder, RandomStaysOnTheHeldNotesAndOctaves)
{
    ArpRig rig;
    // The random state is set on the class, not on this rig. A fixed value makes the draws, and so
    // the checks below, repeatable.
    Arpeggiator::setRandomState (0x0021);
    rig.set ("ARP direction", 3);
    rig.set ("ARP octave", 1);
    rig.set ("ARP division", 0); // 1/32: many steps quickly

    // A 1/32 step is 3 ticks of 250, or 750 samples, so this runs 64 steps.
    const auto notes = noteOnNumbers (rig.run (750 * 64, 512, { press (0, 60), press (0, 64), press (0, 67) }));
    ASSERT_GE (notes.size(), 60u);
    const std::set<int> allowed { 60, 64, 67, 72, 76, 79 };
    std::set<int> seen;
    for (int note : notes)
    {
        EXPECT_TRUE (allowed.count (note)) << note;
        seen.insert (note);
    }
    // One octave offers three different notes, so four or more prove that the draw reaches both
    // octaves.
    EXPECT_GE (seen.size(), 4u);
}

TEST (ArpNoteOrder, ChordPlaysEveryHeldNoteAtEachStep)
{
    ArpRig rig;
    rig.set ("ARP direction", 5);
    rig.set ("ARP octave", 3); // octaves and pitch lanes do not apply to chords
    rig.set ("ARP Pitch 0", 12);

    const auto events = rig.run (halfBeat * 2, 512, { press (0, 67, 90), press (0, 60, 100), press (0, 64, 110) });
    std::vector<std::pair<std::int64_t, int>> ons;
    for (const auto& e : events)
        if (e.isNoteOn())
            ons.push_back ({ e.position, e.note() });

    // Within a step the notes come in pitch order although 67 was pressed first. Comparing the
    // whole list also rules out extra octave notes and the +12 of the pitch lane.
    const std::vector<std::pair<std::int64_t, int>> expected { { 0, 60 }, { 0, 64 }, { 0, 67 },
                                                               { halfBeat, 60 }, { halfBeat, 64 }, { halfBeat, 67 } };
    EXPECT_EQ (ons, expected);
}

TEST (ArpNoteOrder, ReleasedNotesLeaveThePatternAndTheLastReleaseStopsIt)
{
    ArpRig rig;
    // Block edges matter here. The release at 24100 falls in the block after the one holding the
    // step at 24000, which still plays 67. The releases at 48100 share a block (47616 to 48127)
    // with the step at 48000, and the expected list has no note for that step.
    const auto events = rig.run (halfBeat * 6, 512,
                                 { press (0, 60), press (0, 64), press (0, 67), release (halfBeat * 2 + 100, 64),
                                   release (halfBeat * 4 + 100, 60), release (halfBeat * 4 + 100, 67) });
    // 60 64 | 67 then, without 64, the walk wraps to 60 67 | nothing once all are up.
    EXPECT_EQ (noteOnNumbers (events), (std::vector<int> { 60, 64, 67, 60 }));
    EXPECT_FALSE (rig.arp.isRunning());
}

//==============================================================================
TEST (ArpLanes, ShapeTheArpeggiatedNote)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::String, float>> settings;
        int heldNote, heldVelocity, heldCc1;
        // Step 1 is used where the octave matters: with one held note over two octaves, the second
        // step plays it an octave up.
        int step; // which step's note is checked
        int note, velocity, cc1, cc74, cc11;
    };
    // Pitch limits work in two stages. The octave comes first: 120 + 12 = 132 is past 127 and
    // drops back to 120. The pitch lane is added after that and clipped: 120 + 12 gives 127, and
    // 40 - 48 gives 0. Controller lanes add to the held value, so 100 + 100 ends at 127, and 0.25
    // x 127 = 31.75 is cut to 31.
    const Case cases[] = {
        // The default step velocity 0.5 is 63: a held 100 plays 49 (100 x 63/127 = 49.6).
        { "defaults", {}, 60, 100, 0, 0, 60, 49, 0, 0, 63 },
        { "step velocity 127 keeps the held one", { { "ARP Velocity 0", 1.0f } }, 60, 100, 0, 0, 60, 100, 0, 0, 63 },
        { "pitch -48 from 40", { { "ARP Pitch 0", -48 } }, 40, 100, 0, 0, 0, 49, 0, 0, 63 },
        { "octave past 127 folds back", { { "ARP octave", 1 } }, 120, 100, 0, 1, 120, 49, 0, 0, 63 },
        { "then pitch +12 limits at 127", { { "ARP octave", 1 }, { "ARP Pitch 1", 12 } }, 120, 100, 0, 1, 127, 49, 0, 0, 63 },
        { "CC1 100 on held 100 limits at 127", { { "ARP CC1 0", 100.0f / 127.0f } }, 60, 100, 100, 0, 60, 49, 127, 0, 63 },
        { "CC2 and Expr", { { "ARP CC2 0", 0.25f }, { "ARP Expr 0", 1.0f } }, 60, 100, 0, 0, 60, 49, 0, 31, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRig rig;
        for (const auto& [id, value] : c.settings)
            rig.set (id, value);

        // A note carries the controller values its channel receives after it started.
        std::vector<ArpInput> inputs { press (0, c.heldNote, c.heldVelocity),
                                       { 0, juce::MidiMessage::controllerEvent (1, 1, c.heldCc1) } };
        const auto events = rig.run (halfBeat * (c.step + 1), 512, inputs);

        // The controllers of a note come right before its note-on, at its position.
        const std::int64_t at = halfBeat * c.step;
        // No MIDI value is -1, so an event that did not arrive fails its check instead of passing
        // as 0.
        int cc1 = -1, cc74 = -1, cc11 = -1, note = -1, velocity = -1;
        for (const auto& e : events)
        {
            if (e.position != at)
                continue;
            if (e.isController (1)) cc1 = e.value(); // the arpeggiator's comes after the passed-through one
            if (e.isController (74)) cc74 = e.value();
            if (e.isController (11)) cc11 = e.value();
            if (e.isNoteOn()) { note = e.note(); velocity = e.value(); }
        }
        EXPECT_EQ (note, c.note);
        EXPECT_EQ (velocity, c.velocity);
        EXPECT_EQ (cc1, c.cc1);
        EXPECT_EQ (cc74, c.cc74);
        EXPECT_EQ (cc11, c.cc11);
    }
}

TEST (ArpLanes, AnOffStepSendsOnlyItsMarker)
{
    for (const float direction : { 0.0f, 5.0f })
    {
        SCOPED_TRACE (direction);
        ArpRig rig;
        rig.set ("ARP direction", direction);
        rig.set ("ARP State 1", 0);

        const auto events = rig.run (halfBeat * 4, 512, { press (0, 60), press (0, 64) });
        std::vector<std::int64_t> markers;
        // A set, because in Chord mode two note-ons fall on the same step. Dividing the position
        // by the step length gives the step number: 24000 / 12000 = 2.
        std::set<std::int64_t> noteSteps;
        for (const auto& e : events)
        {
            if (e.isMarker())
                markers.push_back (e.position);
            if (e.isNoteOn())
                noteSteps.insert (e.position / halfBeat);
        }
        // One marker per step, whether the step plays or not (in Chord mode too).
        EXPECT_EQ (markers, (std::vector<std::int64_t> { 0, halfBeat, 2 * halfBeat, 3 * halfBeat }));
        EXPECT_EQ (noteSteps, (std::set<std::int64_t> { 0, 2, 3 }));
    }
}

TEST (ArpLanes, DurationSetsTheNoteLengthInTicks)
{
    ArpRig rig;
    rig.set ("ARP Duration 0", 0);  // 1/32: 3 ticks
    rig.set ("ARP Duration 1", 12); // 1/1: 96 ticks, longer than the step
    rig.set ("ARP Duration 2", 9);  // 1/2: 48 ticks

    const auto pairs = notePairs (rig.run (halfBeat * 8, 512, { press (0, 60) }));
    ASSERT_GE (pairs.size(), 3u);
    // The note-off lies (length - 1) ticks after the note-on.
    EXPECT_EQ (pairs[0].second - pairs[0].first, 2 * 250);
    // Note 1 runs on into step 2, which plays the same pitch. Both end at the same sample, 12000 +
    // 23750 = 24000 + 11750 = 35750, so it makes no difference which note-off is paired with which
    // note-on.
    EXPECT_EQ (pairs[1].second - pairs[1].first, 95 * 250);
    EXPECT_EQ (pairs[2].second - pairs[2].first, 47 * 250);
}

TEST (ArpLanes, LengthSetsTheStepCycle)
{
    ArpRig rig;
    rig.set ("ARP length", 2);
    rig.set ("ARP Pitch 1", 5);
    rig.set ("ARP Pitch 2", 9); // outside a 2-step pattern: never heard

    // One held note keeps the walk on 60, so a change of pitch can come only from the lanes of
    // steps 0 and 1.
    const auto notes = noteOnNumbers (rig.run (halfBeat * 6, 512, { press (0, 60) }));
    EXPECT_EQ (notes, (std::vector<int> { 60, 65, 60, 65, 60, 65 }));
}

//==============================================================================
TEST (ArpModulation, DestinationsOfTheHandedMatrixShapeTheNote)
{
    struct Case
    {
        const char* name;
        float direction;
        int destination;
        double amount;
        int note, velocity, cc1, cc74, cc11;
    };
    // Tune adds 48 semitones per unit: 0.5 turns 60 into 84. The amount is not limited to -1
    // first: -2.0 gives 60 - 96, clipped to 0, where -1 would give 12. The other destinations add
    // 127 per unit to the finished value: velocity 49 + 63.5 gives 112, and expression 63 - 31.75
    // gives 31. In a chord the order is reversed for velocity: 100 - 63.5 leaves 36, which the
    // step then scales to 17.
    const Case cases[] = {
        // A held 100 through the default step velocity 63 is 49.
        { "Arp Tune half up", 0, 58, 0.5, 84, 49, 0, 0, 63 },
        { "Arp Tune far down", 0, 58, -2.0, 0, 49, 0, 0, 63 },
        { "Arp Velocity -1", 0, 59, -1.0, 60, 0, 0, 0, 63 },
        { "Arp Velocity +0.5", 0, 59, 0.5, 60, 112, 0, 0, 63 },
        { "Arp Mod Wheel", 0, 60, 0.5, 60, 49, 63, 0, 63 },
        { "Arp Slide", 0, 61, 1.0, 60, 49, 0, 127, 63 },
        { "Arp Expr", 0, 62, -0.25, 60, 49, 0, 0, 31 },
        { "Chord: no tune", 5, 58, 0.5, 60, 49, 0, 0, 63 },
        // Chords modulate the held velocity before the step scales it: 36 x 63/127.
        { "Chord: velocity", 5, 59, -0.5, 60, 17, 0, 0, 63 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpRig rig;
        rig.set ("ARP direction", c.direction);
        rig.run (0); // the rebuild after a setting change drops the matrix; the hub hands it again

        quarn::ModulationMatrix matrix;
        // All other destinations are zero, so a changed value can be traced to the one under test.
        matrix.destinations.fill (0.0);
        matrix.destinations[(size_t) c.destination] = c.amount;
        rig.arp.setModulationSource (&matrix);

        // 256 samples are far shorter than a step, so the first step is the only one that plays.
        const auto events = rig.run (256, 256, { press (0, 60) });
        int note = -1, velocity = -1, cc1 = -1, cc74 = -1, cc11 = -1;
        for (const auto& e : events)
        {
            if (e.isController (1)) cc1 = e.value();
            if (e.isController (74)) cc74 = e.value();
            if (e.isController (11)) cc11 = e.value();
            // The raw status byte is tested because one case expects velocity 0, and MIDI reads a
            // note-on with velocity 0 as a note-off.
            if (e.bytes.size() == 3 && e.status() == 0x90) { note = e.note(); velocity = e.value(); }
        }
        EXPECT_EQ (note, c.note);
        EXPECT_EQ (velocity, c.velocity);
        EXPECT_EQ (cc1, c.cc1);
        EXPECT_EQ (cc74, c.cc74);
        EXPECT_EQ (cc11, c.cc11);
        // The arpeggiator was given the address of a local that is destroyed before the rig, so
        // the pointer is cleared first.
        rig.arp.setModulationSource (nullptr);
    }
}

TEST (ArpModulation, NonFiniteModulationReadsAsNone)
{
    ArpRig rig;
    rig.run (0);
    quarn::ModulationMatrix matrix;
    // Every destination is NaN, so the arithmetic for tune, velocity and controllers all meets it;
    // the held 60 must still come out as 60.
    matrix.destinations.fill (std::numeric_limits<double>::quiet_NaN());
    rig.arp.setModulationSource (&matrix);

    const auto events = rig.run (256, 256, { press (0, 60) });
    // Cleared before the ASSERT, which leaves the test at once when it fails.
    rig.arp.setModulationSource (nullptr);
    ASSERT_EQ (noteOnNumbers (events), (std::vector<int> { 60 }));
}

//==============================================================================
TEST (ArpRatchets, ChanceGatesTheRepeatsOfEachStep)
{
    struct Case
    {
        float ratchet; // index into arpRatchetChoices
        float chance;
        size_t notesPerStep;
    };
    // The ratchet index is one less than the number of plays: 1 means two, 3 means four. Chances
    // of 0 and 1 leave nothing to luck, so the counts are exact: 4, 8, 16 and 4 notes over the
    // four steps.
    for (const auto& c : { Case { 1, 0.0f, 1 }, Case { 1, 1.0f, 2 }, Case { 3, 1.0f, 4 }, Case { 0, 1.0f, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "ratchet " << c.ratchet << " chance " << c.chance);
        ArpRig rig;
        rig.set ("ARP division", 6); // 1/4: 24 ticks, 6000 samples
        rig.set ("ARP ratchet", c.ratchet);
        rig.set ("ARP chance", c.chance);

        const auto events = rig.run (6000 * 4, 512, { press (0, 60) });
        const auto positions = noteOnPositions (events);
        EXPECT_EQ (positions.size(), 4 * c.notesPerStep);

        // Repeats fall at equal spacing inside the step; the first one after the step's own draw.
        if (c.notesPerStep == 2 && positions.size() >= 4)
            EXPECT_EQ (positions[3] - positions[2], 12 * 250);
    }
}

TEST (ArpRatchets, ARepeatPlaysTheLanesOfItsOwnStep)
{
    ArpRig rig;
    rig.set ("ARP division", 6); // 1/4: 24 ticks
    rig.set ("ARP ratchet", 1);  // 2 per step
    rig.set ("ARP chance", 1.0f);
    rig.set ("ARP State 1", 0);
    rig.set ("ARP State 3", 0);
    rig.set ("ARP Duration 0", 2); // 1/16: 6 ticks
    // Step 1 is silent and has a much longer duration. If the repeat of step 0 read the lanes of
    // the following step, it would be missing or last 47 ticks instead of 5.
    rig.set ("ARP Duration 1", 9); // 1/2: 48 ticks, of a silent step
    rig.set ("ARP Duration 2", 2);

    const auto events = rig.run (6000 * 4, 512, { press (0, 60) });
    const auto pairs = notePairs (events);

    // Step 0 and its repeat, nothing in step 1, step 2 and its repeat, nothing in step 3.
    std::vector<std::int64_t> ons;
    for (const auto& [on, off] : pairs)
    {
        ons.push_back (on);
        EXPECT_EQ (off - on, 5 * 250) << "note at " << on; // step 0's and step 2's own duration
    }
    // A repeat comes half a step later: 24 / 2 = 12 ticks, or 3000 samples. Steps 1 and 3 are off,
    // and their repeats are silent with them.
    EXPECT_EQ (ons, (std::vector<std::int64_t> { 0, 3000, 12000, 15000 }));

    // One marker per step, none for a repeat.
    int markers = 0;
    for (const auto& e : events)
        markers += e.isMarker() ? 1 : 0;
    EXPECT_EQ (markers, 4);
}

TEST (ArpRatchets, ChordRepeatsKeepTheStepAndItsMarker)
{
    ArpRig rig;
    rig.set ("ARP direction", 5);
    rig.set ("ARP division", 6); // 1/4
    rig.set ("ARP ratchet", 1);
    rig.set ("ARP chance", 1.0f);
    // The two steps get different velocities, so a repeat that had already moved on to the next
    // step would show: 100 x 63/127 gives 49, and 100 x 127/127 gives 100.
    rig.set ("ARP Velocity 0", 0.5f);
    rig.set ("ARP Velocity 1", 1.0f);

    const auto events = rig.run (6000 * 2, 512, { press (0, 60), press (0, 64), press (0, 67) });
    std::vector<std::pair<std::int64_t, int>> velocities;
    int markers = 0;
    for (const auto& e : events)
    {
        // One note of the chord is enough to follow the timing and velocity of each play; the
        // total at the end covers the others.
        if (e.isNoteOn() && e.note() == 60)
            velocities.push_back ({ e.position, e.value() });
        markers += e.isMarker() ? 1 : 0;
    }
    // Each step plays its chord twice with its own lanes; the cursor moves once per step.
    EXPECT_EQ (velocities, (std::vector<std::pair<std::int64_t, int>> { { 0, 49 }, { 3000, 49 }, { 6000, 100 }, { 9000, 100 } }));
    EXPECT_EQ (markers, 2);
    // 2 steps x 2 plays x 3 notes.
    EXPECT_EQ (noteOnNumbers (events).size(), 12u);
}

TEST (ArpRatchets, FastestDivisionWithMostRatchetsStaysInsideItsTables)
{
    // 1/32 has 3 ticks per step: 8 ratchets get one tick each, no more than the step holds.
    for (const float direction : { 0.0f, 2.0f, 3.0f, 4.0f, 5.0f })
    {
        SCOPED_TRACE (direction);
        ArpRig rig;
        rig.set ("ARP direction", direction);
        rig.set ("ARP division", 0);
        rig.set ("ARP ratchet", 7);
        rig.set ("ARP chance", 1.0f);
        rig.set ("ARP length", 17);
        // With 3-tick durations no note outlasts its step, which the length check below relies on.
        rig.setEveryStep ("Duration", 0);

        // 32 beats: the 16 steps of a 17-step setting, twice.
        const auto events = rig.run (1536 * 250 * 2, 4096, { press (0, 60), press (0, 64), press (0, 127) });
        EXPECT_EQ (rig.arp.getTimelineMark (0), Arpeggiator::stepOnMark);
        EXPECT_EQ (rig.arp.getTimelineMark (1), Arpeggiator::ratchetOnMark);
        // Of the eight ratchets, the one at tick 1 gets a play. Tick 2 belongs to the end of the
        // note, and tick 3 already starts the next step.
        EXPECT_EQ (rig.arp.getTimelineMark (2), Arpeggiator::stepOffMark); // the step's 3-tick length ends here
        EXPECT_EQ (rig.arp.getTimelineMark (3), Arpeggiator::stepOnMark);

        // Two plays per 3-tick step: the step and the one ratchet that has a tick of its own.
        const size_t perPlay = direction == 5.0f ? 3 : 1;
        // 1536 ticks / 3 = 512 steps, and the run covers that twice, which gives 1024 steps of two
        // plays.
        EXPECT_EQ (noteOnNumbers (events).size(), 2u * 1024u * perPlay);

        auto all = events;
        // Releasing the keys and running two more blocks lets the last notes end, so that their
        // note-offs are in the list before it is paired.
        const auto tail = rig.run (8192, 4096, { release (0, 60), release (0, 64), release (0, 127) });
        all.insert (all.end(), tail.begin(), tail.end());
        for (const auto& [on, off] : notePairs (all))
        {
            EXPECT_GE (off, on);
            // A 3-tick note ends 2 ticks after it starts, so 500 samples is the longest allowed.
            EXPECT_LE (off, on + 2 * 250);
        }
        // Nothing may stay queued once the keys are up, or a late event would follow after the
        // pattern has ended.
        EXPECT_EQ (rig.arp.getNumPendingEvents(), 0);
    }
}
