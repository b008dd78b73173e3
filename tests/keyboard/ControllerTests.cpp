/*
 * Plays fingers through the controller and checks both results: the MIDI the engine sends and the
 * finger records the model keeps. A touch carries 0 for a new finger and 1 for a moving one. take
 * hands over what was sent since the last take, so a test calls it after its set-up to compare
 * just the step that follows. Here x spans 13 semitones from note 59, and a new finger lands on
 * the note nearest to its raw pitch less a half: x 0.5 is raw 65.5 and plays 65.
 */
#include "KeyboardEngineRig.h"

#include <cmath>

using namespace keyboard_test;

TEST (FretlessController, EveryFingerOfPolyModeGetsItsOwnChannel)
{
    KeyboardRig rig;
    rig.controller.setNoteMode (2);
    for (int finger = 0; finger < 3; ++finger)
        rig.controller.touch (finger, 0, 0.1f + 0.2f * (float) finger, 0.5f);

    int noteOns = 0;
    for (const auto& m : take (rig.engine))
    {
        // A note-on with velocity 0 counts as a note-off in MIDI, so the check for a nonzero
        // velocity catches a finger that ends another. The nth note-on must be on channel n, which
        // also proves that no channel is used twice.
        if ((m[0] & 0xf0) == 0x90)
        {
            EXPECT_NE (m[2], 0) << "no finger silenced another";
            EXPECT_EQ (m[0] & 0x0f, ++noteOns);
        }
    }
    EXPECT_EQ (noteOns, 3);
}

TEST (FretlessController, ChangingRowsStrikesTheFingerAgainInItsGroup)
{
    KeyboardRig rig;
    rig.controller.setNoteMode (1);
    rig.model.setRows (2.0f);

    rig.controller.touch (0, 0, 0.5f, 0.25f); // row 0, note 65
    EXPECT_EQ (take (rig.engine), bend (1, 8192) + expression (1, 63) + noteOn (1, 65, 127));

    // The same pitch one row up.
    rig.controller.touch (0, 1, 0.5f - 5.0f / 13.0f, 0.75f);
    // Row 1 sounds five semitones higher, so x moves left by 5/13 to keep note 65. The note is
    // struck again all the same, on the next channel; y 0.75 is again the middle of a row, so the
    // expression stays 63.
    EXPECT_EQ (take (rig.engine), noteOff (1, 65) + bend (2, 8192) + expression (2, 63) + noteOn (2, 65, 127));
    EXPECT_EQ (rig.engine.fingers[0].polyGroup, 0);

    // An unchanged move sends nothing.
    rig.controller.touch (0, 1, 0.5f - 5.0f / 13.0f, 0.75f);
    EXPECT_TRUE (take (rig.engine).empty());
}

TEST (FretlessController, ARestingFingerHalvesItsDistanceToTheScaleEachRefresh)
{
    KeyboardRig rig;
    rig.model.setRoundingRate (0.5f);
    rig.controller.touch (0, 0, 0.55f, 0.5f); // raw 66.15: lands on 66
    rig.controller.touch (0, 1, 0.57f, 0.5f); // raw 66.41: half of its distance to 66 stays
    take (rig.engine);

    float distance = rig.model.getFinger (0).pitch - 66.0f;
    EXPECT_NEAR (distance, 0.13f, 1e-4);
    for (int refresh = 0; refresh < 4; ++refresh)
    {
        // The raw pitch stays 66.41, so the offset closes in on 66 - 66.41 = -0.41. The first
        // refresh takes it from -0.28 to -0.345, which is pitch 66.065 and bend 8203.
        rig.controller.refresh();
        const float pitch = rig.model.getFinger (0).pitch;
        EXPECT_NEAR (pitch - 66.0f, distance / 2.0f, 1e-4) << refresh;
        distance = pitch - 66.0f;
        EXPECT_EQ (take (rig.engine), bend (1, (int) ((pitch - 66.0f) * 8192.0f / 48.0f + 8192.0f))) << refresh;
    }
}

TEST (FretlessController, FingersTheEngineCannotTakeGoNoFurther)
{
    KeyboardRig rig;
    rig.controller.touch (0, 0, 0.5f, 0.5f);
    take (rig.engine);

    struct Case
    {
        const char* message;
        std::function<void()> act;
    };
    const Case cases[] = {
        { "touch did not map to a finger1\n", [&] { rig.controller.touch (-1, 0, 0.5f, 0.5f); } },
        { "touch did not map to a finger1\n", [&] { rig.controller.touch (16, 1, 0.5f, 0.5f); } },
        { "touch did not map to a finger1", [&] { rig.controller.touchUp (-1); } },
        { "finger 5: Fretless_up && fsPtr->isOn == false\n", [&] { rig.controller.touchUp (5); } },
        { "finger 0: Fretless_down && fsPtr->isOn == true\n", [&] { rig.controller.touch (0, 0, 0.9f, 0.5f); } },
        { "finger 3: Fretless_move && fsPtr->isOn == false\n", [&] { rig.controller.touch (3, 1, 0.9f, 0.5f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto before = countersOf (rig.engine);
        EXPECT_EQ (printedBy (c.act), c.message);
        EXPECT_EQ (countersOf (rig.engine), before);
        EXPECT_TRUE (take (rig.engine).empty());
    }
    EXPECT_EQ (rig.model.getFinger (3).active, 0);
    EXPECT_NEAR (rig.model.getFinger (0).x, 0.5f, 1e-6); // the held finger's record stayed

    // The refused second down counted nothing, so a single lift ends the note and leaves the
    // engine's counters even.
    const auto printed = printedBy ([&] { rig.controller.touchUp (0); });
    EXPECT_EQ (take (rig.engine), noteOff (1, 65));
    EXPECT_EQ (printed, "");
}

TEST (FretlessController, ResetEndsTheSoundingNotesBeforeBooting)
{
    KeyboardRig rig;
    rig.controller.setNoteMode (2);
    rig.controller.touch (0, 0, 0.1f, 0.5f); // 60
    rig.controller.touch (1, 0, 0.5f, 0.5f); // 65
    rig.controller.touch (2, 0, 0.9f, 0.5f); // 70
    take (rig.engine);

    rig.controller.reset();
    EXPECT_EQ (take (rig.engine), noteOff (1, 60) + noteOff (2, 65) + noteOff (3, 70) + bendRangeSetup());
    for (int finger = 0; finger < 3; ++finger)
        EXPECT_EQ (rig.model.getFinger (finger).active, 0);

    // A fresh engine: the next finger starts at the first channel again.
    rig.controller.touch (0, 0, 0.1f, 0.5f);
    EXPECT_EQ (take (rig.engine), bend (1, 8192) + expression (1, 63) + noteOn (1, 60, 127));
}
