#include "KeyboardEngineRig.h"

#include <algorithm>
#include <atomic>
#include <mutex>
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

// The renderer's thread copies what it draws while the message thread changes scales, roots,
// sizes and fingers: each copy holds one whole scale (its degrees are the pitch classes of the
// scale copied with them, never an empty set in the middle of a rebuild), and the fret walk over
// the copy ends.
TEST (KeyboardConcurrency, DrawingCopiesHoldWholeScales)
{
    KeyboardRig rig;
    std::atomic<bool> done { false };
    std::atomic<int> copies { 0 };
    std::atomic<int> faults { 0 };

    std::thread renderer ([&] {
        FretboardModel drawn { {} };
        int pitchClasses[12] {};
        while (! done.load())
        {
            int count = 0;
            {
                const std::lock_guard<std::mutex> guard (rig.model.getDrawingLock());
                rig.model.copyDrawingStateTo (drawn);
                count = rig.scale.getPitchClassCount();
                std::copy (rig.scale.getPitchClasses(), rig.scale.getPitchClasses() + count, pitchClasses);
            }

            std::vector<int> fromScale (pitchClasses, pitchClasses + count), fromDegrees;
            std::sort (fromScale.begin(), fromScale.end());
            fromScale.erase (std::unique (fromScale.begin(), fromScale.end()), fromScale.end());
            for (int d = 0; d < drawn.getDegreeCount(); ++d)
                fromDegrees.push_back ((int) drawn.getDegreePitch (d));
            if (fromDegrees.empty() || fromDegrees != fromScale)
                ++faults;

            float offset, x, y, glow;
            int weight, degree, entries = 0;
            drawn.startFretIteration();
            while (drawn.nextFret (offset, x, y, weight, glow, degree) && entries < 100000)
                ++entries;
            if (entries >= 100000)
                ++faults;
            ++copies;
        }
    });

    testing::internal::CaptureStdout();
    rig.controller.setNoteMode (2);
    for (int round = 0; round < 400 || copies.load() < 200; ++round)
    {
        rig.scale.setScale (round % FretlessScale::getScaleCount());
        rig.scale.setRootNote (round % 12);
        rig.model.setSpan ((float) (1 + round % 75));
        rig.model.setRows ((float) (1 + round % 7));
        rig.model.setBaseNote (round % 97);
        rig.controller.touch (round % 3, 0, 0.3f, 0.4f);
        rig.controller.touch (round % 3, 1, 0.35f, 0.6f);
        rig.controller.refresh();
        rig.controller.touchUp (round % 3);
        if (round > 100000)
            break;
    }
    rig.controller.drainMidi();
    testing::internal::GetCapturedStdout();
    done = true;
    renderer.join();

    EXPECT_GE (copies.load(), 200);
    EXPECT_EQ (faults.load(), 0);
}
