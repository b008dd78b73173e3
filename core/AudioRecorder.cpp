#include "core/AudioRecorder.h"

AudioRecorder::AudioRecorder()
{
    backgroundThread.startThread();
}

AudioRecorder::~AudioRecorder()
{
    stop();
    backgroundThread.stopThread (2000);
}

void AudioRecorder::startRecording (const juce::File& file)
{
    stop();

    if (sampleRate <= 0.0)
        return;

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return;

    stream.release(); // the writer owns the stream now
    threadedWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), backgroundThread, 32768);
    samplesRecorded = 0;

    const juce::ScopedLock guard (writerLock);
    activeWriter = threadedWriter.get();
}

void AudioRecorder::stop()
{
    {
        const juce::ScopedLock guard (writerLock);
        activeWriter = nullptr;
    }

    threadedWriter.reset();
}

bool AudioRecorder::isRecording() const
{
    const juce::ScopedLock guard (writerLock);
    return activeWriter != nullptr;
}

void AudioRecorder::recordBlock (const float* const* channels, int numChannels, int numSamples)
{
    const juce::ScopedLock guard (writerLock);

    if (activeWriter == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    activeWriter->write (channels, numSamples);
    samplesRecorded += numSamples;

    displayCopy.setSize (numChannels, numSamples, false, false, true);
    for (int c = 0; c < numChannels; ++c)
        displayCopy.copyFrom (c, 0, channels[c], numSamples);
}
