// Audio files written by tests. Header only, for the GUI-free encoder tests too.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace lumivane::test
{
// A file of these channels (all of one length) at that rate and bit depth in that format, with
// the metadata its writer knows.
inline bool writeAudioFile (juce::AudioFormat& format, const juce::File& file, const std::vector<std::vector<float>>& channels,
                            double rate, int bits = 16, const juce::StringPairArray& metadata = {}, int quality = 0)
{
    if (channels.empty())
        return false;
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, metadata, quality));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
}

// A WAV file of these channels with the metadata the framework's WAV writer knows
// ("MidiUnityNote", "NumSampleLoops", "Loop0Start", ...).
inline bool writeWavFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits = 16,
                          const juce::StringPairArray& metadata = {})
{
    juce::WavAudioFormat wav;
    return writeAudioFile (wav, file, channels, rate, bits, metadata);
}
} // namespace lumivane::test
