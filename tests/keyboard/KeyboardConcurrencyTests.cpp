#include "KeyboardEngineRig.h"

#include <atomic>
#include <thread>

using namespace keyboard_test;

namespace
{
// A fixed run of playing: fingers down, moving, lifting, a panic, an all-notes-off; the engine's
// output depends on these calls alone, not on when the audio thread takes it.
void play (KeyboardRig& rig, const std::function<void()>& afterEachCall)
{
    rig.controller.setNoteMode (2);
    for (int round = 0; round < 30; ++round)
    {
        for (int finger = 0; finger < 3; ++finger)
        {
            rig.controller.touch (finger, 0, 0.1f + 0.3f * (float) finger, 0.5f);
            afterEachCall();
        }
        for (int step = 0; step < 20; ++step)
        {
            rig.controller.touch (step % 3, 1, 0.1f + 0.3f * (float) (step % 3) + 0.003f * (float) step, 0.2f + 0.03f * (float) step);
            if (step % 5 == 0)
                rig.controller.refresh();
            afterEachCall();
        }
        for (int finger = 0; finger < 3; ++finger)
        {
            rig.controller.touchUp (finger);
            afterEachCall();
        }
        if (round % 10 == 9)
        {
            rig.engine.fingersDownCount = -1;
            Fretless_selfTest (rig.engine);
            Fretless_sendAllNotesOff (rig.engine);
        }
        afterEachCall();
    }
    rig.controller.drainMidi();
}
} // namespace

// The audio thread takes the engine's MIDI block by block while the message thread plays: every
// message arrives once, whole and in order.
TEST (KeyboardConcurrency, BlocksTakeEveryMessageOnceAndInOrder)
{
    Stream expected;
    {
        KeyboardRig rig;
        testing::internal::CaptureStdout();
        play (rig, [&] { rig.controller.drainMidi(); });
        testing::internal::GetCapturedStdout();
        expected = take (rig.engine);
    }
    ASSERT_GT (expected.size(), 6000u);

    KeyboardRig rig;
    Stream received;
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::MidiBuffer block;
        block.ensureSize (Fretless_blockMidiBytes);
        auto takeBlock = [&] {
            block.clear();
            Fretless_flush (rig.engine, block, 0, 256);
            const auto part = toStream (block);
            received.insert (received.end(), part.begin(), part.end());
        };
        while (! done.load())
        {
            takeBlock();
            std::this_thread::yield();
        }
        takeBlock();
    });

    testing::internal::CaptureStdout();
    play (rig, [&] { rig.controller.drainMidi(); });
    testing::internal::GetCapturedStdout();
    done = true;
    audio.join();

    EXPECT_EQ (received, expected);
}
