#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

// Writes the audio input to a mono 16-bit WAV file on its own thread while the sample editor
// records, and keeps a copy of the last recorded block for the editor's live display.
class AudioRecorder
{
public:
    // The sample editor stops a recording at this length; the writer's buffer holds all of it
    // (plus a margin for the editor's timer), so a slow disk never costs samples.
    static constexpr double maxRecordingSeconds = 30.0;
    static constexpr double bufferMarginSeconds = 2.0;

    AudioRecorder();
    ~AudioRecorder();

    // Message thread, after `sampleRate` has been set. Stops any running recording first (its
    // file is complete when this returns). Any failure leaves the recorder idle.
    void startRecording (const juce::File& file);

    // Message thread: writes what the writer still holds and closes the file.
    void stop();

    // With the audio stopped: room in `displayCopy` for the largest block, so that recording
    // never allocates on the audio thread.
    void prepare (int numChannels, int maximumBlockSize);

    // Audio thread, once per block while recording. The file keeps the first channel.
    void recordBlock (const juce::AudioBuffer<float>& input);

    bool isRecording() const noexcept { return activeWriter.load (std::memory_order_acquire) != nullptr; }
    double getLengthSeconds() const noexcept { return sampleRate > 0.0 ? (double) samplesRecorded.load() / sampleRate : 0.0; }
    juce::File getFile() const { return juce::File (filePath); }

    double sampleRate = 0.0;
    // Samples the writer accepted since the start, and samples it had no room for.
    std::atomic<juce::int64> samplesRecorded { 0 };
    std::atomic<juce::int64> samplesDropped { 0 };

    // Guards the writer hand-over and `displayCopy`; readers of `displayCopy` take it too.
    juce::CriticalSection writerLock;
    juce::AudioBuffer<float> displayCopy;

private:
    juce::TimeSliceThread backgroundThread { "Audio Recorder Thread" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    juce::String filePath;

    JUCE_DECLARE_NON_COPYABLE (AudioRecorder)
};
