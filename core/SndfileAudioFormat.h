#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads WAV, AIFF, FLAC and Ogg Vorbis files through libsndfile, a decoder that is fuzzed
// continuously, so that no file a user brings reaches the framework's own parsers. The container
// is recognised by its first bytes, whatever the file is called; other containers and encodings
// libsndfile knows are refused. The length never exceeds what the file's bytes can hold: PCM
// lengths are bounded by the file's size, compressed ones found by decoding. The sampler chunks
// of WAV and AIFF files come out as the framework's readers gave them (core/SampleChunks.h). It
// writes nothing.
class SndfileAudioFormat : public juce::AudioFormat
{
public:
    enum class Container
    {
        wav,
        aiff,
        flac,
        ogg
    };

    explicit SndfileAudioFormat (Container);

    // No codec the program reads packs more samples of a channel into one byte of its file (a
    // compressed format's silence included).
    static constexpr juce::int64 maxCompressedSamplesPerByte = 16384;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return container == Container::flac || container == Container::ogg; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    Container container;
};

// WAV, AIFF, FLAC and Ogg Vorbis through the reader above, WAV the default format.
void registerSndfileAudioFormats (juce::AudioFormatManager& manager);
