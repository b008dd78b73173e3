/*
 * Runs each class with one thread in the audio role and the test thread working against it, so
 * that a data race or a broken order can show. The player shares a callback lock between rendering
 * and buffer changes, the queue has one producer and one consumer, and the recorder is started and
 * stopped while blocks arrive. Each test joins its thread before the final checks.
 */
#include "core/AudioRecorder.h"
#include "core/LoopPlayer.h"
#include "core/MidiMonitorQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Run under ThreadSanitizer too: the hand-overs between the message thread and the audio thread.

TEST (LoopPlayerConcurrency, StartStopLevelAndBufferChangesWhileRendering)
{
    juce::CriticalSection callbackLock;
    LoopPlayer player;
    player.prepare (48000.0, 256);

    auto loop = std::make_shared<LoopPlayer::Buffer> (2, 1000);
    loop->clear();
    player.setLoopBuffer (loop, 44100.0, callbackLock);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);
        while (! done.load())
        {
            out.clear();
            // setLoopBuffer gets this same lock, while start, stop and setLevelDb are called
            // without it and may overlap a render.
            const juce::ScopedLock guard (callbackLock); // the framework's block callback
            player.render (out);
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        player.start();
        player.setLevelDb ((float) (i % 40) - 30.0f);
        // Forty swaps to mono loops of 10 to 1960 samples, so a loop may be shorter or longer than
        // the 256-sample block.
        if (i % 50 == 0)
            player.setLoopBuffer (std::make_shared<LoopPlayer::Buffer> (1, 10 + i), 48000.0, callbackLock);
        player.stop();
    }

    // The audio thread leaves its loop only on this flag, so it must be set before the join.
    done = true;
    audio.join();
    EXPECT_FALSE (player.isPlaying());
}

TEST (MidiMonitorQueueConcurrency, ConsumerSeesEveryMessageInOrder)
{
    MidiMonitorQueue queue;
    constexpr int total = 100000;
    std::atomic<int> dropped { 0 };

    std::thread producer ([&] {
        juce::MidiBuffer block;
        for (int sent = 0; sent < total;)
        {
            block.clear();
            for (int i = 0; i < 64 && sent + i < total; ++i)
                block.addEvent (juce::MidiMessage::controllerEvent (1, ((sent + i) >> 7) & 127, (sent + i) & 127), i);

            // Wait for room rather than dropping, so the order can be checked end to end.
            while (queue.getNumReady() > MidiMonitorQueue::capacity - 65)
                std::this_thread::yield();

            // At least 65 slots below capacity were free after the wait. Only this thread adds
            // messages, so the room cannot shrink before the push, and a block of at most 64 fits.
            queue.push (block);
            sent += block.getNumEvents();
        }
    });

    int expected = 0;
    while (expected < total)
    {
        queue.drain ([&] (const juce::MidiMessage& m) {
            // Controller and value rebuild a 14-bit number, so the count is compared modulo 16384:
            // message 20000 arrives as controller 28, value 32, which is 3616.
            const int value = (m.getControllerNumber() << 7) | m.getControllerValue();
            if (value != (expected & 16383))
                ++dropped;
            // Counts every message received, matching or not, so one lost message also shifts the
            // comparison for those after it.
            ++expected;
        });
        std::this_thread::yield();
    }

    producer.join();
    EXPECT_EQ (dropped.load(), 0);
}

TEST (AudioRecorderConcurrency, StartAndStopWhileTheAudioThreadRecords)
{
    AudioRecorder recorder;
    recorder.sampleRate = 8000.0;
    const juce::TemporaryFile temp (".wav");

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> in (2, 128);
        in.clear();
        while (! done.load())
            if (recorder.isRecording())
                recorder.recordBlock (in);
    });

    for (int i = 0; i < 20; ++i)
    {
        recorder.startRecording (temp.getFile());
        juce::Thread::sleep (2);
        {
            // recordBlock updates displayCopy on the other thread, so it is read under writerLock.
            const juce::ScopedLock guard (recorder.writerLock);
            (void) recorder.displayCopy.getNumSamples();
        }
        // The audio thread may have seen isRecording() as true just before this, so recordBlock
        // can run during or after the stop.
        recorder.stop();
    }

    done = true;
    audio.join();
    EXPECT_FALSE (recorder.isRecording());
}
