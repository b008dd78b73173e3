/*
 * Feeds known blocks to the recorder, directly or through the processor, and compares its counters
 * with the WAV file read back from disk. The sample rate is set before startRecording, and a file
 * is read only once stop or a new start has closed it. Between those calls, each block is either
 * accepted whole and counted as recorded, or refused whole and counted as dropped. The display
 * copy is separate from the file: it keeps all channels, but only of the latest block with input.
 */
#include "core/AudioRecorder.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using lumivane::test::ProcessorHarness;

namespace
{
// Stays at zero channels and zero samples when the file could not be read, so the callers' checks
// fail instead of crashing.
struct WavContents
{
    int numChannels = 0;
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> samples;
};

WavContents readWav (const juce::File& file)
{
    WavContents result;
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; with true, the stream is also deleted if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return result;

    result.numChannels = (int) reader->numChannels;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.sampleRate = reader->sampleRate;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

// The two channels differ in level, sign and frequency, so a swapped or mixed channel cannot pass
// for the left one.
float leftSine (juce::int64 frame) { return 0.5f * std::sin ((float) frame * 0.0627f); }
float rightSine (juce::int64 frame) { return -0.25f * std::sin ((float) frame * 0.011f); }

// Needs at least two channels. The phase follows the absolute frame number, so consecutive blocks
// join into one continuous wave.
void fillStereoSine (juce::AudioBuffer<float>& buffer, juce::int64 firstFrame)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, leftSine (firstFrame + i));
        buffer.setSample (1, i, rightSine (firstFrame + i));
    }
}

// The order of the members matters: file is initialised from temp, which must be constructed
// first. The file is deleted along with temp.
struct TempWav
{
    juce::TemporaryFile temp { ".wav" };
    juce::File file = temp.getFile();
};
} // namespace

// The processor's recording path, seen from outside: what is fed is exactly what the file holds.
TEST (AudioRecorder, ThreeSecondsOfStereoInputBecomeAMono16BitFileOfExactlyTheFramesFed)
{
    ProcessorHarness h (44100.0, 512);
    ASSERT_GE (h.processor->getTotalNumInputChannels(), 2);

    TempWav wav;
    auto& recorder = h.processor->getRecorder();
    recorder.sampleRate = 44100.0;
    recorder.startRecording (wav.file);
    ASSERT_TRUE (recorder.isRecording());

    const juce::int64 totalFrames = 3 * 44100;
    juce::int64 fed = 0;
    while (fed < totalFrames)
    {
        // 132300 frames are 258 blocks of 512 and a last one of 204, so a short block is covered
        // too.
        const int n = (int) std::min<juce::int64> (512, totalFrames - fed);
        juce::AudioBuffer<float> block (h.numChannels(), n);
        fillStereoSine (block, fed);
        // Processing overwrites the block with the output, so the input is generated afresh each
        // round and the file is later compared with leftSine itself.
        h.process (block);
        fed += n;

        for (int c = 0; c < h.processor->getTotalNumOutputChannels(); ++c)
            ASSERT_EQ (block.findMinMax (c, 0, n), juce::Range<float> (0.0f, 0.0f)) << "output is cleared while recording";
    }

    EXPECT_EQ (recorder.samplesRecorded.load(), totalFrames);
    EXPECT_EQ (recorder.samplesDropped.load(), 0);
    EXPECT_DOUBLE_EQ (recorder.getLengthSeconds(), 3.0);
    // The file has to be closed before it is read back; until then, accepted frames may still be
    // waiting in the writer's buffer.
    recorder.stop();
    EXPECT_FALSE (recorder.isRecording());

    const auto contents = readWav (wav.file);
    EXPECT_EQ (contents.numChannels, 1);
    EXPECT_EQ (contents.bitsPerSample, 16);
    EXPECT_EQ (contents.sampleRate, 44100.0);
    // Stops here on a wrong length, as the loop below compares frame by frame from frame 0.
    ASSERT_EQ (contents.samples.getNumSamples(), totalFrames);

    float worst = 0.0f;
    for (int i = 0; i < contents.samples.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (contents.samples.getSample (0, i) - leftSine (i)));
    // The limit is two 16-bit steps, about 0.00006, which leaves room for rounding but not for a
    // shift or a mix with the right channel.
    EXPECT_LT (worst, 2.0f / 32768.0f) << "the file holds the first channel, quantised to 16 bits";
}

TEST (AudioRecorder, DisplayCopyHoldsEveryChannelOfTheLastBlock)
{
    AudioRecorder recorder;
    TempWav wav;
    recorder.sampleRate = 48000.0;
    recorder.startRecording (wav.file);
    ASSERT_TRUE (recorder.isRecording());

    juce::AudioBuffer<float> block (2, 300);
    // Starting at frame 1000 keeps both channels away from the zero at frame 0.
    fillStereoSine (block, 1000);
    recorder.recordBlock (block);

    {
        // The copy is guarded by writerLock, which is released again before the next recordBlock.
        const juce::ScopedLock guard (recorder.writerLock);
        ASSERT_EQ (recorder.displayCopy.getNumChannels(), 2);
        ASSERT_EQ (recorder.displayCopy.getNumSamples(), 300);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (recorder.displayCopy.getSample (c, i), block.getSample (c, i));
    }

    // A cleared input clears the copy.
    juce::AudioBuffer<float> silent (2, 128);
    silent.clear();
    recorder.recordBlock (silent);
    {
        const juce::ScopedLock guard (recorder.writerLock);
        ASSERT_EQ (recorder.displayCopy.getNumSamples(), 128);
        EXPECT_EQ (recorder.displayCopy.getMagnitude (0, 128), 0.0f);
    }

    // No input channels: nothing written, the copy stays as it was.
    juce::AudioBuffer<float> none (0, 64);
    recorder.recordBlock (none);
    // 300 + 128 frames: a stereo frame counts once, and the 64 frames without a channel add
    // nothing.
    EXPECT_EQ (recorder.samplesRecorded.load(), 428);
    {
        const juce::ScopedLock guard (recorder.writerLock);
        EXPECT_EQ (recorder.displayCopy.getNumSamples(), 128);
    }
    recorder.stop();
    EXPECT_EQ (readWav (wav.file).samples.getNumSamples(), 428);
}

TEST (AudioRecorder, StartingAgainClosesTheFirstFileBeforeTheSecondOpens)
{
    AudioRecorder recorder;
    TempWav first, second;
    recorder.sampleRate = 44100.0;

    juce::AudioBuffer<float> block (1, 1000);
    block.clear();
    for (int i = 0; i < 1000; ++i)
        block.setSample (0, i, 0.25f);

    recorder.startRecording (first.file);
    recorder.recordBlock (block);
    // No stop() in between: starting has to finish the first file by itself.
    recorder.startRecording (second.file);

    // The first file is complete as soon as the second recording starts.
    EXPECT_EQ (readWav (first.file).samples.getNumSamples(), 1000);
    EXPECT_TRUE (recorder.isRecording());
    EXPECT_EQ (recorder.getFile(), second.file);
    // The counter belongs to the current recording, so the 1000 samples of the first are gone from
    // it.
    EXPECT_EQ (recorder.samplesRecorded.load(), 0);

    recorder.recordBlock (block);
    recorder.recordBlock (block);
    recorder.stop();
    EXPECT_EQ (readWav (second.file).samples.getNumSamples(), 2000);
    // Blocks recorded after the switch went to the second file only.
    EXPECT_EQ (readWav (first.file).samples.getNumSamples(), 1000);
}

TEST (AudioRecorder, FailuresLeaveTheRecorderIdle)
{
    const auto tempRoot = juce::File::getSpecialLocation (juce::File::tempDirectory);
    struct Case
    {
        const char* name;
        double sampleRate;
        juce::File file;
    };
    // The first two cases fail on the rate although their folder exists; the last has a valid rate
    // but no folder to write to.
    const Case cases[] = {
        { "no sample rate", 0.0, tempRoot.getChildFile ("lumivane-recorder-rate0.wav") },
        { "non-finite rate", std::nan (""), tempRoot.getChildFile ("lumivane-recorder-nan.wav") },
        { "folder that does not exist", 44100.0, tempRoot.getChildFile ("lumivane-no-such-folder/x/y.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioRecorder recorder;
        recorder.sampleRate = c.sampleRate;
        recorder.startRecording (c.file);
        EXPECT_FALSE (recorder.isRecording());

        juce::AudioBuffer<float> block (1, 64);
        block.clear();
        // Recording a block while idle is allowed and changes nothing.
        recorder.recordBlock (block);
        EXPECT_EQ (recorder.samplesRecorded.load(), 0);
        // A refused start leaves no empty file behind either.
        EXPECT_FALSE (c.file.exists());
    }
}

// A block the writer has no room for is counted as dropped, never as recorded, and the file
// holds exactly what was accepted.
TEST (AudioRecorder, ABlockTheWriterCannotTakeIsCountedAsDropped)
{
    AudioRecorder recorder;
    TempWav wav;
    recorder.sampleRate = 100.0; // the buffer holds 32 s: 3200 samples
    recorder.startRecording (wav.file);
    ASSERT_TRUE (recorder.isRecording());

    // 4000 samples exceed the 3200 the buffer holds even when empty, so the result does not depend
    // on how fast the disk is. The block is refused whole; its first 3200 samples are not kept.
    juce::AudioBuffer<float> tooLong (1, 4000);
    tooLong.clear();
    recorder.recordBlock (tooLong);
    EXPECT_EQ (recorder.samplesRecorded.load(), 0);
    EXPECT_EQ (recorder.samplesDropped.load(), 4000);

    // Fits only because the refused block took up no room.
    juce::AudioBuffer<float> fits (1, 3000);
    fits.clear();
    recorder.recordBlock (fits);
    EXPECT_EQ (recorder.samplesRecorded.load(), 3000);
    EXPECT_EQ (recorder.samplesDropped.load(), 4000);
    // The length follows the accepted samples alone: 3000 at 100 per second, without the 4000
    // dropped.
    EXPECT_DOUBLE_EQ (recorder.getLengthSeconds(), 30.0);

    recorder.stop();
    EXPECT_EQ (readWav (wav.file).samples.getNumSamples(), 3000);
}

// The whole 30 s a recording may last fits the writer's buffer at once: a stalled disk loses nothing.
TEST (AudioRecorder, ThirtySecondsFitTheWriterBufferWithoutLoss)
{
    AudioRecorder recorder;
    TempWav wav;
    recorder.sampleRate = 48000.0;
    recorder.startRecording (wav.file);

    // All 1440000 samples arrive in one call, so the writer gets no chance to empty its buffer in
    // between.
    juce::AudioBuffer<float> block (1, 48000 * 30);
    block.clear();
    recorder.recordBlock (block);
    EXPECT_EQ (recorder.samplesDropped.load(), 0);
    EXPECT_EQ (recorder.samplesRecorded.load(), 48000 * 30);
    recorder.stop();
    EXPECT_EQ (readWav (wav.file).samples.getNumSamples(), 48000 * 30);
}
