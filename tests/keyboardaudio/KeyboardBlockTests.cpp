/*
 * Plays touches through the whole path and compares the MIDI that the audio blocks put out. The
 * rig hands a pointer event to the TouchDispatcher, which drives the controller and the engine;
 * the messages wait in a ring until drainMidi, and the next block() returns them. The boots leave
 * set-up messages in that ring, so a test that compares exact streams either expects them or first
 * drains and discards one block.
 */
#include "KeyboardPlayRig.h"

#include <functional>
#include <string>

using namespace keyboard_test;

TEST (KeyboardBlocks, TheFirstTouchCarriesEachBootsSetUpFirst)
{
    KeyboardPlayRig rig;
    EXPECT_TRUE (rig.block().empty()); // the set-up waits in the ring until a touch drains it

    rig.down (0, 0.1f);
    // The controller's boot with the hub, and the dispatcher's reset.
    const auto expected = bendRangeSetup() + bendRangeSetup() + bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127);
    EXPECT_EQ (rig.block(), expected);
    EXPECT_TRUE (rig.block().empty());
}

TEST (KeyboardBlocks, ScriptedTouchesGiveTheirStreams)
{
    // The steps of a case share one rig, so each expected stream depends on the steps before it.
    // For u and r the position is not used.
    struct Step
    {
        char kind; // d(own), m(ove), u(p), r(efresh)
        int pointer;
        float x, y;
        Stream expected; // the MIDI output of the block after the step
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> parameters;
        std::vector<Step> steps;
    };

    // At width 13 and base note 59 a touch lies at 58.5 + 13x: x = 0.1 is 59.8, which snaps to 60.
    // With snap off, note 60 is bent by -0.2 of a range of 48: 8192 - 34.13, cut to 8157.
    // Expression 63 is 0.5 * 127 cut down; with two rows, y = 0.25 and 0.75 are both mid-row and
    // give it too. At rounding 0.5 the finger moves 0.26 of a semitone and half of it is heard,
    // 66.13; each refresh then halves what is left.
    const std::vector<Case> cases = {
        { "defaults but snap off",
          { { "fretless snap", 0.0f } },
          { { 'd', 0, 0.1f, 0.5f, bend (1, 8157) + expression (1, 63) + noteOn (1, 60, 127) },
            { 'm', 0, 0.1f, 0.5f, {} },
            { 'u', 0, 0, 0, noteOff (1, 60) } } },
        { "poly, three fingers",
          {},
          { { 'd', 0, 0.1f, 0.5f, bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127) },
            { 'd', 1, 0.5f, 0.5f, bend (2, 8192) + expression (2, 63) + noteOn (2, 65, 127) },
            { 'd', 2, 0.9f, 0.5f, bend (3, 8192) + expression (3, 63) + noteOn (3, 70, 127) },
            { 'u', 1, 0, 0, noteOff (2, 65) } } },
        { "mono",
          { { "polyphony", 0.0f } },
          { { 'd', 0, 0.1f, 0.5f, bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127) },
            { 'd', 1, 0.5f, 0.5f, bend (2, 8192) + expression (2, 63) + legatoMark (1, 60) + noteOff (1, 60) + noteOn (2, 65, 127) },
            { 'u', 1, 0, 0, legatoMark (2, 65) + noteOff (2, 65) + bend (1, 8192) + noteOn (1, 60, 127) + expression (1, 63) },
            { 'u', 0, 0, 0, noteOff (1, 60) } } },
        { "sliding from row 0 to row 1",
          { { "fretless height", 2.0f }, { "fretless width", 10.0f }, { "fretless pitch lock", 1.0f } },
          { { 'd', 0, 0.5f, 0.25f, bend (1, 8192) + expression (1, 63) + noteOn (1, 63, 127) },
            { 'm', 0, 0.0f, 0.75f, noteOff (1, 63) + bend (2, 8192) + expression (2, 63) + noteOn (2, 63, 127) },
            { 'm', 0, 0.0f, 0.75f, {} } } },
        { "resting at rounding 0.5",
          { { "fretless speed", 0.5f } },
          { { 'd', 0, 0.55f, 0.5f, bend (1, 8192) + expression (1, 63) + noteOn (1, 66, 127) },
            { 'm', 0, 0.57f, 0.5f, bend (1, 8214) }, // raw 66.41 plays 66.13
            { 'r', 0, 0, 0, bend (1, 8203) },       // 66.065
            { 'r', 0, 0, 0, bend (1, 8197) },       // 66.0325
            { 'r', 0, 0, 0, bend (1, 8194) } } },   // 66.01625
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeyboardPlayRig rig;
        for (const auto& [id, value] : c.parameters)
            rig.set (id, value);
        // Parameters are set first, so that anything they send leaves with the set-ups in the
        // discarded block and step 0 starts from an empty ring.
        rig.dispatcher.drainMidi();
        rig.block(); // the set-ups

        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& step = c.steps[i];
            switch (step.kind)
            {
                case 'd': rig.down (step.pointer, step.x, step.y); break;
                case 'm': rig.move (step.pointer, step.x, step.y); break;
                case 'u': rig.up (step.pointer); break;
                default: rig.refresh(); break;
            }
            EXPECT_EQ (rig.block(), step.expected) << "step " << i;
        }
    }
}

TEST (KeyboardBlocks, TheSixteenthFingerSharesAChannelAndLeadsIt)
{
    KeyboardPlayRig rig;
    for (int finger = 0; finger < 16; ++finger)
        rig.down (finger, 0.06f * (float) finger);
    // There are fifteen channels for sixteen fingers: fingers 0 to 14 fill channels 1 to 15 and
    // finger 15 wraps round to channel 1. Channels count from 0 here, hence the status byte 0x91.
    const auto downs = rig.block();
    ASSERT_FALSE (downs.empty());
    EXPECT_EQ (downs.back()[0], 0x91); // the sixteenth note-on shares the second MIDI channel
    EXPECT_EQ (rig.engine().fingers[15].channel, 1);

    rig.move (0, 0.01f); // finger 0 no longer leads its channel
    EXPECT_TRUE (rig.block().empty());
    // Finger 15 went down at 0.9, so this is a move of 0.13 semitone. The height is unchanged, so
    // the bend, 0xe1, is the only message.
    rig.move (15, 0.9f + 0.01f);
    const auto moved = rig.block();
    ASSERT_EQ (moved.size(), 1u);
    EXPECT_EQ (moved[0][0], 0xe1);
}

TEST (KeyboardBlocks, AutomaticOctaveMovesTheBaseNoteOnce)
{
    KeyboardPlayRig rig;
    rig.set ("fretless auto octave", 1.0f);
    rig.set ("fretless snap", 0.0f);
    auto& octave = lumivane::test::param (*rig.h.processor, "fretless octave");
    ASSERT_EQ (rig.model().getBaseNote(), 59);

    struct Case
    {
        float x;
        int baseNote;
        const char* octaveText;
    };
    // The order matters, because each touch is measured against the one before it, carried along
    // when the base note jumps. The limits differ by direction: 6.5 semitones below jumps up,
    // while 6.5 above stays and 7 above jumps down.
    const Case cases[] = {
        { 0.0f, 59, "4" },         // 58.5: the anchor
        { 7.0f / 13.0f, 47, "4" }, // 7 above: down an octave; 47 / 12 still shows octave 4
        { 0.5f, 47, "4" },         // 53: no jump
        { 0.0f, 59, "5" },         // 6.5 below: up again
        { 0.5f, 59, "5" },         // 65: 6.5 above is no jump
        { 0.0f, 71, "6" },         // up to 71, octave 6, and no second shift
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.baseNote);
        rig.down (0, c.x);
        rig.up (0);
        EXPECT_EQ (rig.model().getBaseNote(), c.baseNote);
        // After a jump the text is the base note / 12 in whole numbers, plus 1: 47 gives 4, 59
        // gives 5, 71 gives 6. The first row shows 4 at base note 59 because no jump has written
        // the parameter yet.
        EXPECT_EQ (octave.getCurrentValueAsText().toStdString(), c.octaveText);
    }
}

TEST (KeyboardBlocks, AllNotesOffReachesTheNextBlockWithNoViewDraining)
{
    KeyboardPlayRig rig;
    rig.dispatcher.drainMidi();
    rig.block();
    // No drainMidi follows, so the message has to reach the block by itself. It goes out on
    // channel 0, outside the fingers' 1 to 15.
    rig.h.processor->allNotesOff();
    EXPECT_EQ (rig.block(), controller (0, 123, 0));
    EXPECT_TRUE (rig.block().empty());
}

TEST (KeyboardBlocks, ImpossibleFingersSendNothingAndLeaveNoPanic)
{
    KeyboardPlayRig rig;
    for (int finger = 0; finger < 16; ++finger)
        rig.down (finger, 0.06f * (float) finger);
    rig.block();

    auto& controller = rig.h.processor->getSynth().getFretlessController();
    // Valid fingers are 0 to 15. The counters are compared as well as the MIDI, so a stray finger
    // that altered the engine without sending anything would still be caught.
    const auto before = countersOf (rig.engine());
    printedBy ([&] {
        rig.down (16, 0.5f); // the seventeenth pointer
        rig.move (16, 0.6f);
        rig.up (16);
        controller.touch (-1, 0, 0.5f, 0.5f);
        controller.touchUp (-1);
    });
    EXPECT_EQ (countersOf (rig.engine()), before);
    EXPECT_TRUE (rig.block().empty());

    // A lift of a finger that is no longer down.
    rig.up (3);
    EXPECT_EQ (rig.block().size(), 1u);
    const auto beforeSecondLift = countersOf (rig.engine());
    // This lift calls the engine directly, past the dispatcher and the controller. The printed
    // line is its only visible effect.
    EXPECT_EQ (printedBy ([&] { Fretless_up (rig.engine(), 3, 2); }), "finger 3: Fretless_up && fsPtr->isOn == false\n");
    EXPECT_EQ (countersOf (rig.engine()), beforeSecondLift);
    EXPECT_TRUE (rig.block().empty());

    for (int finger = 0; finger < 16; ++finger)
        if (finger != 3)
            rig.up (finger);
    // Finger 3 is already up, which leaves 15. Fingers 0 and 15 share a channel, yet each lift
    // still gives a message of its own.
    const auto lifted = rig.block();
    EXPECT_EQ (lifted.size(), 15u); // the note-offs, and no panic burst
    for (const auto& m : lifted)
        EXPECT_EQ (m[2], 0);
}
