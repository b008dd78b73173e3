/*
 * Checks the sample preview, the loop player and the MIDI monitor queue for heap use on an audio
 * thread. The player tests prepare their audio on the calling thread, hand it over under the
 * processor's callback lock, and render through allocationsAfterFirstBlock. The queue test needs
 * no processor and counts on a bare thread of its own.
 */
#include "AudioThreadRun.h"
#include "core/MidiMonitorQueue.h"
#include "core/AnalysisSample.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::CountAllocations;
using lumivane::test::ProcessorHarness;


// The sample preview (every interpolation mode, looping across the loop points) and the loop
// player run on the audio thread without touching the heap after the first block.
TEST (RealTime, PreviewAndLoopPlayersDoNotAllocateOnTheAudioThread)
{
    constexpr int blockSize = 512;
    ProcessorHarness h (48000.0, blockSize);

    quarn::AnalysisSample sample;
    sample.sampleRate = 44100.0f;
    sample.buffer.setSize (1, 20000);
    for (int i = 0; i < 20000; ++i)
        sample.buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.03f));
    sample.startPosition = 100;
    sample.endPosition = 19000;
    sample.loopStart = 2000;
    sample.loopEnd = 6000;
    sample.loopType = 1;

    // Each mode gets a run of its own, whose first block is not counted, so one-time work after a
    // mode switch may happen there.
    for (const auto mode : { PreviewInterpolation::Linear, PreviewInterpolation::Hermite6, PreviewInterpolation::Optimal2x })
    {
        SCOPED_TRACE ((int) mode);
        {
            // The inner scope releases the lock before rendering starts. Holding it longer could
            // stall the audio thread, which this thread waits for.
            const juce::ScopedLock guard (h.processor->getCallbackLock());
            h.processor->getPreviewPlayer().setInterpolation (mode);
            h.processor->getPreviewPlayer().setSource (&sample);
        }
        // 100 blocks last about 1.07 s and the 20000 samples about 0.45 s, so the run outlasts a
        // single pass at the original speed.
        EXPECT_EQ (allocationsAfterFirstBlock (h, 100, blockSize), 0u);
    }

    {
        // The sample is declared after the harness and so is destroyed before it. Clearing the
        // source keeps the player from being left with its address, and takes the preview out of
        // the loop player run below.
        const juce::ScopedLock guard (h.processor->getCallbackLock());
        h.processor->getPreviewPlayer().setSource (nullptr);
    }

    // The second channel runs one sample ahead, so the two channels differ.
    auto loop = std::make_shared<juce::AudioBuffer<float>> (2, 30000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 30000; ++i)
            loop->setSample (c, i, 0.3f * std::sin ((float) (i + c) * 0.01f));

    auto& player = h.processor->getLoopPlayer();
    player.setLoopBuffer (loop, 44100.0, h.processor->getCallbackLock());
    player.start();
    player.setLevelDb (-3.0f);
    // The 30000 samples last about 0.68 s and 200 blocks about 2.13 s, so playback at the original
    // speed wraps round several times.
    EXPECT_EQ (allocationsAfterFirstBlock (h, 200, blockSize), 0u);
    player.stop();
}

// The sample editor's auditions begin and end between blocks while notes play: the block moves
// between the synthesis and the preview path without touching the heap.
TEST (RealTime, AuditionsBeginningAndEndingDoNotAllocateOnTheAudioThread)
{
    constexpr int blockSize = 256;
    ProcessorHarness h (44100.0, blockSize);

    quarn::AnalysisSample sample;
    sample.sampleRate = 8000.0f;
    sample.buffer.setSize (1, 8000);
    for (int i = 0; i < 8000; ++i)
        sample.buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));
    sample.length = 8000;
    sample.endPosition = 8000;
    sample.loopStart = 1600;
    sample.loopEnd = 6400;
    sample.loopType = 2;

    const auto allocations = allocationsAfterFirstBlock (
        h, 200, blockSize,
        [] (int block, juce::MidiBuffer& midi) {
            if (block % 20 == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 12, (juce::uint8) 100), 0);
        },
        [&] (int block) {
            // Auditions start in blocks 5, 25, 45 and stop in blocks 15, 35, 55. This runs in the
            // automation callback, so what setSource allocates on the audio thread is counted as
            // well.
            if (block % 10 == 5)
            {
                const juce::ScopedLock guard (h.processor->getCallbackLock());
                h.processor->getPreviewPlayer().setSource (block % 20 == 5 ? &sample : nullptr);
            }
        },
        [] (int, const juce::AudioBuffer<float>&) {}, [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
    EXPECT_EQ (allocations, 0u);

    // The lock and the reset come before the local sample is destroyed, which happens ahead of the
    // harness.
    const juce::ScopedLock guard (h.processor->getCallbackLock());
    h.processor->getPreviewPlayer().setSource (nullptr);
}

TEST (RealTime, MidiMonitorQueuePushNeverAllocates)
{
    MidiMonitorQueue queue;
    juce::MidiBuffer block;
    // The block is filled before counting starts, and the pushes below reuse it. Ten payload bytes
    // plus the framing make a message too long for juce::MidiMessage to store inline, so a push
    // that built one would allocate and be caught.
    block.ensureSize (64 * 1024);
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66 };
    for (int i = 0; i < 1000; ++i)
    {
        block.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100), i);
        if (i % 10 == 0)
            block.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), i);
    }

    std::size_t allocations = 0;
    // The counter is per thread, so it has to be created inside this one. The result is read only
    // after the join.
    std::thread audioThread ([&] {
        // Twenty blocks: the queue fills up and drops what follows.
        const CountAllocations counter;
        for (int b = 0; b < 20; ++b)
            queue.push (block);
        allocations = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    // Nothing drains the queue, so reaching this exact number shows that events really were stored
    // and the zero above does not come from a push that did nothing.
    EXPECT_EQ (queue.getNumReady(), MidiMonitorQueue::capacity - 1);
}
