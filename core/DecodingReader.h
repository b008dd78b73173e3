#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// A reader over a decoder of interleaved float frames that can seek to a frame: the MP3 and
// libsndfile readers. Reads past what the decoder delivers are silence.
class DecodingReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        int done = 0;
        bool ok = true;

        if (numSamples > 0 && startSampleInFile >= 0 && startSampleInFile < lengthInSamples)
        {
            if (startSampleInFile != decodePosition)
            {
                decodePosition = seekDecoder (startSampleInFile);
                ok = decodePosition == startSampleInFile;
            }

            const int channels = (int) numChannels;
            while (ok && done < numSamples && decodePosition < lengthInSamples)
            {
                const auto wanted = (int) std::min<juce::int64> ({ (juce::int64) (numSamples - done), chunkFrames, lengthInSamples - decodePosition });
                const int frames = std::min (wanted, decode (wanted));
                if (frames < 0)
                    break; // the end, or a stream that stops decoding

                for (int c = 0; c < numDestChannels; ++c)
                    if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                        for (int i = 0; i < frames; ++i)
                            dest[startOffsetInDestBuffer + done + i] = c < channels ? interleaved[(size_t) (i * channels + c)] : 0.0f;

                done += frames;
                decodePosition += frames;
            }
        }

        for (int c = 0; c < numDestChannels; ++c)
            if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                std::fill (dest + startOffsetInDestBuffer + done, dest + startOffsetInDestBuffer + juce::jmax (done, numSamples), 0.0f);

        return ok;
    }

    // The reader when it opened, else nothing, leaving the stream to the caller when it keeps it.
    template <typename Reader>
    static juce::AudioFormatReader* ifOpened (std::unique_ptr<Reader> reader, bool opened, bool deleteStreamIfOpeningFails)
    {
        if (opened)
            return reader.release();
        reader->close();
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;
        return nullptr;
    }

protected:
    static constexpr juce::int64 chunkFrames = 4096;

    // Moves the decoder to that frame; the frame it reached, or -1.
    virtual juce::int64 seekDecoder (juce::int64 frame) = 0;
    // Decodes up to frames frames into interleaved: how many came (0 to try again), or -1 at the end.
    virtual int decode (int frames) = 0;

    // A seek of the input stream for a decoder's callbacks: the position reached, or -1.
    static juce::int64 seekStream (juce::InputStream& stream, juce::int64 offset, int whence)
    {
        if (whence == SEEK_CUR)
            offset += stream.getPosition();
        else if (whence == SEEK_END)
            offset += stream.getTotalLength();
        else if (whence != SEEK_SET)
            return -1;

        if (offset < 0 || ! stream.setPosition (offset))
            return -1;
        return stream.getPosition();
    }

    std::vector<float> interleaved; // chunkFrames frames
    juce::int64 decodePosition = 0;
};
