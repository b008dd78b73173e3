#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads MP3 files through libmpg123. Loops and imported samples are files users drop into the
// program, so the length is found by walking the file's frames rather than taken from its
// headers, and is never more than the file's bytes can hold. It writes nothing.
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    Mp3AudioFormat();

    // No frame holds more than 24 samples per byte (8 kbit/s at 24 kHz); twice that is the most
    // a file of a given size is taken to decode to, per channel.
    static constexpr juce::int64 maxSamplesPerByte = 48;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

// The formats the program reads audio with: WAV, AIFF, FLAC and Ogg Vorbis through libsndfile
// (core/SndfileAudioFormat.h) and the MP3 reader above.
void registerProgramAudioFormats (juce::AudioFormatManager& manager);
