/*
 * Listens to the sound itself: touches go through the play rig, and the rendered left channel is
 * measured for pitch, level and silence. The rig appends every block to one growing buffer, and
 * render() returns where its own samples begin, so each measurement window is counted from there.
 */
#include "KeyboardPlayRig.h"

#include "sound/SoundTestSupport.h"

#include <cmath>

using namespace keyboard_test;

namespace
{
double noteFrequency (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
} // namespace

TEST (KeyboardSound, AFingerSoundsAtItsBentPitch)
{
    KeyboardPlayRig rig;
    rig.set ("fretless snap", 0.0f);
    rig.down (0, 0.1f); // 59.8: note 60 bent down a fifth of a semitone
    const int start = rig.render (1.0);

    const int rate = (int) rig.h.sampleRate;
    // The window skips the first quarter second, where the note is still starting. The 0.3 %
    // tolerance is about 0.8 Hz, while an unbent note 60 would be 3 Hz away at 261.6, so a missing
    // bend fails.
    const double measured = sound_test::peak_frequency (rig.audio, start + rate / 4, start + rate, 200.0, 320.0, rig.h.sampleRate);
    EXPECT_NEAR (measured, 258.6, 258.6 * 0.003);
    EXPECT_GT (sound_test::rms (rig.audio, start + rate / 4, start + rate), 0.01);
    EXPECT_NEAR (noteFrequency (59.8), 258.6, 0.05);
}

TEST (KeyboardSound, TwoPolyFingersAFifthApartSoundTogether)
{
    KeyboardPlayRig rig;
    rig.down (0, 0.1f);                // 60
    rig.down (1, 0.1f + 7.0f / 13.0f); // 67
    const int start = rig.render (1.0);

    const int rate = (int) rig.h.sampleRate;
    const auto at = [&] (double f) { return sound_test::amplitude_at (rig.audio, start + rate / 4, start + rate, f, rig.h.sampleRate); };
    // 330 Hz lies between the two notes, 261.6 and 392.0 Hz, and is a harmonic of neither, so a
    // strong reading there would mean noise or a wrong pitch.
    const double low = at (noteFrequency (60.0)), high = at (noteFrequency (67.0)), between = at (330.0);
    EXPECT_GT (low, 0.01);
    EXPECT_GT (high, 0.01);
    EXPECT_GT (low, 10.0 * between);
    EXPECT_GT (high, 10.0 * between);
}

TEST (KeyboardSound, LiftingOrResettingLeavesSilenceAfterTheRelease)
{
    for (const bool reset : { false, true })
    {
        SCOPED_TRACE (reset ? "dispatcher reset" : "fingers lifted");
        KeyboardPlayRig rig;
        rig.down (0, 0.1f);
        rig.down (1, 0.5f);
        rig.down (2, 0.9f);
        const int playing = rig.render (0.5);
        ASSERT_GT (sound_test::rms (rig.audio, playing, (int) rig.audio.size()), 0.01);

        if (reset)
        {
            rig.dispatcher.reset();
            rig.dispatcher.drainMidi();
            // A reset ends each sounding note and then sends the bend range set-up again, in that
            // order.
            EXPECT_EQ (rig.block(), noteOff (1, 60) + noteOff (2, 65) + noteOff (3, 70) + bendRangeSetup());
        }
        else
        {
            for (int finger = 0; finger < 3; ++finger)
                rig.up (finger);
        }

        rig.render (3.0);
        // The last half second, which begins about 2.5 seconds after the notes ended.
        const int tail = (int) rig.audio.size() - (int) rig.h.sampleRate / 2;
        EXPECT_LT (sound_test::peak (rig.audio, tail, (int) rig.audio.size()), 1e-4);
    }
}
