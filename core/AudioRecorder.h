#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

// Writes the audio input to a mono 16-bit WAV file on its own thread while the sample editor
// records, and keeps a copy of the last block for the editor's display.
class AudioRecorder
{
public:
    AudioRecorder();
    ~AudioRecorder();

    // Message thread. Any failure leaves the recorder idle.
    void startRecording (const juce::File& file);
    void stop();

    // Audio thread, once per block while recording.
    void recordBlock (const float* const* channels, int numChannels, int numSamples);

    bool isRecording() const;

    double sampleRate = 0.0;
    std::atomic<juce::int64> samplesRecorded { 0 };
    juce::CriticalSection writerLock;
    juce::AudioBuffer<float> displayCopy;

private:
    juce::TimeSliceThread backgroundThread { "Audio Recorder Thread" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
    juce::AudioFormatWriter::ThreadedWriter* activeWriter = nullptr;
};
