/*
 * Drives the engine without the model and compares the exact MIDI it sends. A strike takes two
 * calls: Fretless_beginDown marks the finger as on, then Fretless_down gives it a channel and
 * sends bend, expression and note-on in that order; moves and the lift work on that state. Fingers
 * affect one another through a shared channel and through the poly group, where the newest finger
 * sounds. When the last finger lifts, the engine checks its own counters, and if they disagree it
 * sends note-offs for all notes and boots again. EngineRig starts a test with a booted engine and
 * nothing left to take.
 */
#include "KeyboardEngineRig.h"

#include <functional>

using namespace keyboard_test;

TEST (FretlessEngine, BootSendsTheBendRangeSetUpToChannelsOneToFifteen)
{
    Fretless_state engine;
    Fretless_init (engine);
    Fretless_setChannelBase (engine, 1);
    Fretless_setChannelSpan (engine, 15);
    Fretless_setBendRange (engine, 48);
    EXPECT_TRUE (take (engine).empty()); // nothing goes out before the boot

    Fretless_boot (engine);
    const auto setUp = take (engine);
    EXPECT_EQ (setUp.size(), 75u);
    EXPECT_EQ (setUp, bendRangeSetup (1, 15, 48));
    Fretless_destroy (engine);
}

TEST (FretlessEngine, ChannelBaseAndSpanStayInsideSixteenChannels)
{
    Fretless_state engine;
    Fretless_init (engine);
    Fretless_setChannelSpan (engine, 16);
    Fretless_setChannelBase (engine, 4);
    // With base 4 only channels 4 to 15 are left, so the span of 16 shrinks to 12, and the later
    // span of 15 is cut to 12 as well.
    EXPECT_EQ (engine.channelBase + engine.channelSpan, 16);
    Fretless_setChannelSpan (engine, 15);
    EXPECT_EQ (engine.channelSpan, 12);
    Fretless_destroy (engine);
}

TEST (FretlessEngine, DownTurnsPitchVelocityAndExpressionIntoMidi)
{
    struct Case
    {
        float pitch, velocity, expression;
        int note, bend, velocityByte, expressionByte;
        bool clamped;
    };
    // The note is the rounded pitch and the bend is the rest, with 8192 steps to 48 semitones:
    // 60.25 gives 8192 + 0.25 * 8192 / 48 = 8234.67, cut to 8234. Rounding 60.5 up to 61 leaves
    // -0.5, hence 8106. A pitch outside the MIDI notes is first clamped to within half a semitone
    // of 0 or 127, so 130 becomes 127.4999 and bends to 8277. Velocity and expression are
    // multiplied by 127 and cut, 0.5 to 63, but 0 becomes 1.
    const Case cases[] = {
        { 60.25f, 1.0f, 0.5f, 60, 8234, 127, 63, false },
        { 60.5f, 1.0f, 0.5f, 61, 8106, 127, 63, false }, // half-way goes up
        { 130.0f, 1.0f, 0.5f, 127, 8277, 127, 63, true },
        { -3.0f, 1.0f, 0.5f, 0, 8106, 127, 63, true },
        { 60.0f, 0.0f, 0.0f, 60, 8192, 1, 1, false }, // a velocity of 0 never makes a note-off
        { 72.0f, 0.5f, 1.0f, 72, 8192, 63, 127, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        EngineRig rig;
        const auto printed = printedBy ([&] {
            Fretless_beginDown (rig.engine, 0);
            Fretless_down (rig.engine, 0, c.pitch, 0, c.velocity, c.expression, 2);
        });
        EXPECT_EQ (take (rig.engine), bend (1, c.bend) + expression (1, c.expressionByte) + noteOn (1, c.note, c.velocityByte));
        // The engine prints a line with "fnote " when it has to clamp the pitch, so the text must
        // be there in the clamped cases and missing in the others.
        EXPECT_EQ (printed.find ("fnote ") != std::string::npos, c.clamped) << printed;
    }
}

TEST (FretlessEngine, FingersTakeTheNextChannelAndTheSixteenthSharesOne)
{
    EngineRig rig;
    for (int finger = 0; finger < 15; ++finger)
    {
        // The last argument puts each finger in a group of its own; in a shared group it would
        // silence the one before.
        rig.down (finger, 40.0f + (float) finger, finger);
        EXPECT_EQ (rig.engine.fingers[finger].channel, finger + 1);
    }
    take (rig.engine);

    // All fifteen channels hold one finger: the first after the last allocation is shared.
    rig.down (15, 70.0f, 15);
    EXPECT_EQ (rig.engine.fingers[15].channel, 1);
    EXPECT_EQ (rig.engine.channels[1].useCount, 2);
    take (rig.engine);

    // Only the channel's current finger sends bend.
    Fretless_move (rig.engine, 0, 40.25f, 1.0f, 0.5f, 0);
    EXPECT_TRUE (take (rig.engine).empty());
    // Pitch bend acts on a whole channel, so a bend from finger 0 would have detuned finger 15 as
    // well.
    Fretless_move (rig.engine, 15, 70.25f, 1.0f, 0.5f, 0);
    EXPECT_EQ (take (rig.engine), bend (1, 8234));
}

TEST (FretlessEngine, AFreedChannelWaitsItsTurn)
{
    EngineRig rig;
    rig.down (0, 60.0f, 0);
    rig.down (1, 62.0f, 1);
    Fretless_up (rig.engine, 0, 2);
    rig.down (2, 64.0f, 2);
    // Channel 1 is free again, but allocation goes on after channel 2, the last one given out. A
    // new bend therefore cannot detune a note that is still fading on channel 1.
    EXPECT_EQ (rig.engine.fingers[2].channel, 3);
}

TEST (FretlessEngine, APolyGroupSoundsItsNewestFinger)
{
    // Both runs sound the same notes. Legato 2 adds a mark before a note-off when another note of
    // the group takes over, so the last lift has none.
    for (const int legato : { 2, 0 })
    {
        SCOPED_TRACE (legato);
        EngineRig rig;
        rig.down (0, 60.0f, 0, 0.5f, legato);
        EXPECT_EQ (take (rig.engine), bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127));

        rig.down (1, 64.0f, 0, 0.5f, legato);
        const Stream mark = legato == 2 ? legatoMark (1, 60) : Stream {};
        EXPECT_EQ (take (rig.engine), bend (2, 8192) + expression (2, 63) + mark + noteOff (1, 60) + noteOn (2, 64, 127));

        Fretless_up (rig.engine, 1, legato);
        const Stream upMark = legato != 0 ? legatoMark (2, 64) : Stream {};
        // The group falls back to finger 0, which is still held. Its channel is bent again before
        // the note-on, and here the expression comes after the note, not before it as in a strike.
        EXPECT_EQ (take (rig.engine), upMark + noteOff (2, 64) + bend (1, 8192) + noteOn (1, 60, 127) + expression (1, 63));

        Fretless_up (rig.engine, 0, legato);
        EXPECT_EQ (take (rig.engine), noteOff (1, 60));
    }
}

TEST (FretlessEngine, LiftingASuppressedFingerSendsNothing)
{
    EngineRig rig;
    rig.down (0, 60.0f, 0);
    rig.down (1, 64.0f, 0);
    take (rig.engine);

    // The strike of finger 1 has already ended note 60, so this lift just takes finger 0 out of
    // the group. The next lift proves it: the group no longer falls back to note 60.
    Fretless_up (rig.engine, 0, 2);
    EXPECT_TRUE (take (rig.engine).empty());
    Fretless_up (rig.engine, 1, 2);
    EXPECT_EQ (take (rig.engine), noteOff (2, 64));
}

TEST (FretlessEngine, TwoFingersOnOneNoteAndChannelEndItOnce)
{
    EngineRig rig;
    // A span of 1 puts both fingers on channel 1, although they are in different groups.
    Fretless_setChannelSpan (rig.engine, 1);
    Fretless_boot (rig.engine);
    take (rig.engine);

    rig.down (0, 60.0f, 0);
    take (rig.engine);
    rig.down (1, 60.0f, 1);
    EXPECT_EQ (take (rig.engine), noteOff (1, 60) + bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127));

    // Finger 1 still holds the same note on the same channel, so this lift must stay silent; the
    // note-off is left to the last holder.
    Fretless_up (rig.engine, 0, 2);
    EXPECT_TRUE (take (rig.engine).empty());
    const auto printed = printedBy ([&] { Fretless_up (rig.engine, 1, 2); });
    EXPECT_EQ (take (rig.engine), noteOff (1, 60));
    EXPECT_EQ (printed, ""); // consistent: no panic
}

TEST (FretlessEngine, MovesSendOnlyWhatChanged)
{
    struct Case
    {
        const char* name;
        float pitch, expression;
        int restrike;
        Stream expected;
    };
    // The bend is measured from the struck note: 60.5 stays on note 60 and bends up to 8277,
    // although a strike there would take note 61. 110 lies 50 semitones away, beyond the range of
    // 48, so the finger is struck anew on the next channel after a legato mark; a restrike that
    // the caller asks for sends no mark.
    const Case cases[] = {
        { "unchanged", 60.0f, 0.5f, 0, {} },
        { "bend", 60.25f, 0.5f, 0, bend (1, 8234) },
        { "expression", 60.0f, 0.75f, 0, expression (1, 95) },
        { "expression before bend", 60.5f, 0.25f, 0, expression (1, 31) + bend (1, 8277) },
        { "restrike", 60.0f, 0.5f, 1, noteOff (1, 60) + bend (2, 8192) + expression (2, 63) + noteOn (2, 60, 127) },
        { "beyond the bend range", 110.0f, 0.5f, 0,
          legatoMark (1, 60) + noteOff (1, 60) + bend (2, 8192) + expression (2, 63) + noteOn (2, 110, 127) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.down (0, 60.0f, 0);
        take (rig.engine);

        EXPECT_EQ (Fretless_move (rig.engine, 0, c.pitch, 1.0f, c.expression, c.restrike), c.pitch);
        EXPECT_EQ (take (rig.engine), c.expected);
        EXPECT_EQ (rig.engine.fingers[0].polyGroup, 0);
    }
}

TEST (FretlessEngine, MoveReturnsTheClampedPitch)
{
    EngineRig rig;
    rig.down (0, 100.0f, 0);
    float result = 0.0f;
    // The caller gets back the pitch that is really played, while the printed line shows the one
    // that was asked for.
    const auto printed = printedBy ([&] { result = Fretless_move (rig.engine, 0, 140.0f, 1.0f, 0.5f, 0); });
    EXPECT_FLOAT_EQ (result, 127.4999f);
    EXPECT_EQ (printed, "fnote 140.000000\n");
}

TEST (FretlessEngine, InconsistentCountersEndInAPanicAndANewBoot)
{
    struct Case
    {
        const char* message;
        std::function<void (Fretless_state&)> spoil;
    };
    // Each case spoils a counter or link that finger 0 does not use. Its lift therefore works as
    // usual, and the damage shows in the check that follows with no finger down.
    const Case cases[] = {
        { "Fretless_state.noteChannelDownCount[0x70][0x3] == 1", [] (Fretless_state& e) { e.noteChannelDownCount[70][3] = 1; } },
        { "Fretless_state.noteChannelDownRawBalance[0x46][0x 3] == 2", [] (Fretless_state& e) { e.noteChannelDownRawBalance[70][3] = 2; } },
        { "1: Fretless_selfTest() Fretless_state.fingersDownCount==0 && useCount != 0", [] (Fretless_state& e) { e.channels[4].useCount = 1; } },
        { "channels[0x 4].currentFingerInChannel != NOBODY", [] (Fretless_state& e) { e.channels[4].currentFingerInChannel = 3; } },
        { "poly group useCount is wrong", [] (Fretless_state& e) { e.polyGroupTop[2] = 5; } },
        { "Fretless_selfTest() Fretless_state.fingers[6].isOn", [] (Fretless_state& e) { e.fingers[6].isOn = 1; } },
        { "fingers[6].prevFingerInChannel != NOBODY", [] (Fretless_state& e) { e.fingers[6].prevFingerInChannel = 2; } },
    };

    Stream panic;
    // The comparison depends on this order, note by note and channel by channel within a note. It
    // covers all sixteen channels, not just the fifteen the engine plays on: 128 * 16 = 2048.
    for (int note = 0; note < 128; ++note)
        for (int ch = 0; ch < 16; ++ch)
            panic = panic + noteOff (ch, note);
    ASSERT_EQ (panic.size(), 2048u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EngineRig rig;
        rig.down (0, 60.0f, 0);
        take (rig.engine);

        c.spoil (rig.engine);
        const auto printed = printedBy ([&] { Fretless_up (rig.engine, 0, 2); });
        EXPECT_NE (printed.find (c.message), std::string::npos) << printed;
        EXPECT_EQ (take (rig.engine), noteOff (1, 60) + panic + bendRangeSetup());

        // The new boot left a consistent engine behind.
        rig.down (0, 60.0f, 0);
        take (rig.engine);
        const auto after = printedBy ([&] { Fretless_up (rig.engine, 0, 2); });
        EXPECT_EQ (take (rig.engine), noteOff (1, 60));
        EXPECT_EQ (after, "");
    }
}

TEST (FretlessEngine, ANegativeFingerCountPanicsAndANegativeBalanceIsForgiven)
{
    {
        EngineRig rig;
        rig.engine.fingersDownCount = -1;
        const auto printed = printedBy ([&] { Fretless_selfTest (rig.engine); });
        EXPECT_EQ (printed, "less than zero fingers count!\n");
        // The panic's 2048 note-offs are followed by the new boot's set-up, five messages for each
        // of fifteen channels.
        EXPECT_EQ (take (rig.engine).size(), 2048u + 75u);
    }
    {
        EngineRig rig;
        rig.engine.noteChannelDownRawBalance[61][2] = -1;
        const auto printed = printedBy ([&] { Fretless_selfTest (rig.engine); });
        EXPECT_EQ (printed, "noteChannelDownRawBalance[3d][ 2] == -1\n");
        // A balance of -1 is set back to 0 without any MIDI. The message gives the note in hex: 61
        // is 3d.
        EXPECT_EQ (rig.engine.noteChannelDownRawBalance[61][2], 0);
        EXPECT_TRUE (take (rig.engine).empty());
    }
}

TEST (FretlessEngine, WritesBeyondTheRingArriveWholeAndInOrder)
{
    EngineRig rig;
    rig.down (0, 60.0f, 0);
    take (rig.engine);

    // 2000 bend changes are 6000 bytes, more than the ring holds, with no drain in between.
    Stream expected;
    for (int i = 0; i < 2000; ++i)
    {
        const bool up = i % 2 == 0;
        // The pitch alternates because an unchanged one sends nothing: each of the 2000 moves has
        // to make one bend of three bytes.
        Fretless_move (rig.engine, 0, up ? 60.25f : 60.5f, 1.0f, 0.5f, 0);
        expected = expected + bend (1, up ? 8234 : 8277);
    }
    EXPECT_EQ (take (rig.engine), expected);
}

TEST (FretlessEngine, InvalidFingersAndGroupsChangeNothing)
{
    struct Case
    {
        const char* message;
        std::function<void (Fretless_state&)> act;
    };
    // Fingers and groups both run from 0 to 15. Finger 2 was never begun, yet groups 16 and -1
    // bring up the group's message alone, so the group is checked before the on state.
    const Case cases[] = {
        { "finger out of range -1\n", [] (Fretless_state& e) { Fretless_beginDown (e, -1); } },
        { "finger out of range 16\n", [] (Fretless_state& e) { Fretless_beginDown (e, 16); } },
        { "finger 0: Fretless_down && fsPtr->isOn == true\n", [] (Fretless_state& e) { Fretless_beginDown (e, 0); } },
        { "finger out of range -1\n", [] (Fretless_state& e) { Fretless_down (e, -1, 60.0f, 0, 1.0f, 0.5f, 2); } },
        { "poly group out of range 16\n", [] (Fretless_state& e) { Fretless_down (e, 2, 60.0f, 16, 1.0f, 0.5f, 2); } },
        { "poly group out of range -1\n", [] (Fretless_state& e) { Fretless_down (e, 2, 60.0f, -1, 1.0f, 0.5f, 2); } },
        { "finger 2: Fretless_down && fsPtr->isOn == false\n", [] (Fretless_state& e) { Fretless_down (e, 2, 60.0f, 2, 1.0f, 0.5f, 2); } },
        { "finger out of range 16\n", [] (Fretless_state& e) { Fretless_move (e, 16, 60.0f, 1.0f, 0.5f, 0); } },
        { "finger 3: Fretless_move && fsPtr->isOn == false\n", [] (Fretless_state& e) { Fretless_move (e, 3, 61.0f, 1.0f, 0.5f, 1); } },
        { "finger out of range -1\n", [] (Fretless_state& e) { Fretless_up (e, -1, 2); } },
        { "finger 3: Fretless_up && fsPtr->isOn == false\n", [] (Fretless_state& e) { Fretless_up (e, 3, 2); } },
    };

    EngineRig rig;
    rig.down (0, 60.0f, 0);
    take (rig.engine);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto before = countersOf (rig.engine);
        const auto printed = printedBy ([&] { c.act (rig.engine); });
        EXPECT_EQ (printed, c.message);
        EXPECT_EQ (countersOf (rig.engine), before);
        EXPECT_TRUE (take (rig.engine).empty());
    }

    // No counter fell one short: the last lift ends the note and sets off no panic.
    const auto printed = printedBy ([&] { Fretless_up (rig.engine, 0, 2); });
    EXPECT_EQ (take (rig.engine), noteOff (1, 60));
    EXPECT_EQ (printed, "");
}

TEST (FretlessEngine, DownOnAnEngineNotBootedSaysSoAndCarriesOn)
{
    Fretless_state engine;
    Fretless_init (engine);
    Fretless_setChannelBase (engine, 1);
    Fretless_setChannelSpan (engine, 15);
    const auto printed = printedBy ([&] {
        Fretless_beginDown (engine, 0);
        Fretless_down (engine, 0, 60.0f, 0, 1.0f, 0.5f, 2);
    });
    // Fretless_beginDown and Fretless_down each print the line once, and neither stops there: the
    // note still goes out.
    EXPECT_EQ (printed, "context is not booted yet\ncontext is not booted yet\n");
    EXPECT_EQ (take (engine), bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127));
    Fretless_destroy (engine);
}

TEST (FretlessEngine, AllNotesOffIsInTheEngineBufferWhenItReturns)
{
    EngineRig rig;
    Fretless_sendAllNotesOff (rig.engine);
    {
        // The message is already in midiBuffer and nothing waits in the ring, so the next flush
        // delivers it without a drain. The buffer is read under midiLock, which the inner scope
        // releases before that flush.
        const juce::ScopedLock guard (rig.engine.midiLock);
        EXPECT_EQ (toStream (rig.engine.midiBuffer), controller (0, 123, 0));
    }
    EXPECT_EQ (rig.engine.ring.getNumReady(), 0);

    juce::MidiBuffer block;
    Fretless_flush (rig.engine, block, 0, 512);
    EXPECT_EQ (toStream (block), controller (0, 123, 0));
    juce::MidiBuffer next;
    Fretless_flush (rig.engine, next, 0, 512);
    EXPECT_TRUE (next.isEmpty());
}

TEST (FretlessEngine, ReleasingSoundingNotesEndsEachOnce)
{
    EngineRig rig;
    rig.down (0, 60.0f, 0);
    rig.down (1, 64.0f, 1);
    rig.down (2, 67.0f, 2);
    rig.down (3, 72.0f, 2); // suppresses finger 2
    take (rig.engine);

    Fretless_releaseSounding (rig.engine);
    // Channel 3 is missing because note 67 ended when finger 3 joined the group and took channel
    // 4.
    EXPECT_EQ (take (rig.engine), noteOff (1, 60) + noteOff (2, 64) + noteOff (4, 72));
    Fretless_releaseSounding (rig.engine);
    EXPECT_TRUE (take (rig.engine).empty());
}
