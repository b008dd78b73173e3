#pragma once

// A WAV file of integer samples from a buffer, for the tools that write audio.

#include <juce_audio_formats/juce_audio_formats.h>

namespace lumivane
{
// Replaces file with the buffer's channels at the given rate and bit depth; false when it cannot.
inline bool writeWavFile (const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample, const juce::File& file)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace lumivane
