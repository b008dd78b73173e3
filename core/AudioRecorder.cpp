/*
 * Records the first input channel to a WAV file by passing blocks from the audio thread to a
 * threaded writer. The message thread builds and destroys the writer, while activeWriter, changed
 * under writerLock, tells the audio thread whether it may use it. The sample rate must be set
 * before starting.
 */
#include "core/AudioRecorder.h"

#include <cmath>

AudioRecorder::AudioRecorder()
{
    backgroundThread.startThread();
}

AudioRecorder::~AudioRecorder()
{
    // The writer goes first because it still needs the background thread it was built on.
    stop();
    displayCopy.setSize (0, 0);
    backgroundThread.stopThread (2000);
}

void AudioRecorder::startRecording (const juce::File& file)
{
    stop();
    filePath = file.getFullPathName();

    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    // FileOutputStream appends to an existing file, so an old recording has to be removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return;

    stream.release(); // the writer owns the stream now

    // One slot of the writer's FIFO always stays free.
    const auto bufferSamples = (int) std::ceil (sampleRate * (maxRecordingSeconds + bufferMarginSeconds)) + 1;
    // At 44100 Hz the buffer holds 1411201 samples, which is 32 seconds plus the free slot.
    threadedWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), backgroundThread, bufferSamples);
    samplesRecorded = 0;
    samplesDropped = 0;

    // Published last, once the writer is complete and the counters are zero, so no block is
    // counted against the previous recording.
    const juce::ScopedLock guard (writerLock);
    activeWriter.store (threadedWriter.get(), std::memory_order_release);
}

void AudioRecorder::stop()
{
    {
        const juce::ScopedLock guard (writerLock);
        activeWriter.store (nullptr, std::memory_order_release);
    }

    // The audio thread only touches the writer under the lock, so it is ours alone now.
    threadedWriter.reset();
}

void AudioRecorder::prepare (int numChannels, int maximumBlockSize)
{
    const juce::ScopedLock guard (writerLock);
    displayCopy.setSize (juce::jmax (1, numChannels), juce::jmax (1, maximumBlockSize), false, false, true);
}

void AudioRecorder::recordBlock (const juce::AudioBuffer<float>& input)
{
    const int numChannels = input.getNumChannels();
    const int numSamples = input.getNumSamples();

    if (numChannels <= 0 || ! isRecording())
        return;

    const juce::ScopedLock guard (writerLock);

    // Loaded again because stop may have cleared it since the unlocked test above; relaxed order
    // is enough under the lock.
    if (auto* writer = activeWriter.load (std::memory_order_relaxed))
    {
        // The writer takes a block whole or not at all.
        if (writer->write (input.getArrayOfReadPointers(), numSamples))
            samplesRecorded += numSamples;
        else
            samplesDropped += numSamples;
    }

    displayCopy.setSize (numChannels, numSamples, false, false, true);

    if (input.hasBeenCleared())
    {
        if (! displayCopy.hasBeenCleared())
            displayCopy.clear();
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            displayCopy.copyFrom (c, 0, input, c, 0, numSamples);
    }
}
