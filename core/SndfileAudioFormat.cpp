/*
 * Opens WAV, AIFF, FLAC and Ogg Vorbis streams with libsndfile and presents them as framework
 * readers. createReaderFor builds a SndfileReader, whose open checks the first bytes, then the
 * chunks of WAV and AIFF files, then the encoding libsndfile reports, and last settles the length.
 * The static callbacks feed libsndfile from the reader's input stream, with the reader itself as
 * their user data. After opening, the seekDecoder and decode overrides serve the base class with
 * positions and interleaved float frames.
 */
#include "core/SndfileAudioFormat.h"

#include "core/DecodingReader.h"
#include "core/SampleChunks.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Container = SndfileAudioFormat::Container;

const char* nameOf (Container c)
{
    switch (c)
    {
        case Container::wav: return "WAV file";
        case Container::aiff: return "AIFF file";
        case Container::flac: return "FLAC file";
        case Container::ogg: return "Ogg-Vorbis file";
    }
    return "";
}

juce::StringArray extensionsOf (Container c)
{
    switch (c)
    {
        case Container::wav: return { ".wav", ".bwf" };
        case Container::aiff: return { ".aiff", ".aif" };
        case Container::flac: return { ".flac" };
        case Container::ogg: return { ".ogg" };
    }
    return {};
}

// The container the stream's first bytes announce, read without moving the stream.
bool startsAs (juce::InputStream& stream, Container c)
{
    const auto start = stream.getPosition();
    char head[12] = {};
    const auto got = stream.read (head, (int) sizeof (head));

    // A FLAC stream may follow an ID3v2 tag, whose size is four 7-bit bytes.
    juce::int64 flacAt = 0;
    if (c == Container::flac && got >= 10 && std::memcmp (head, "ID3", 3) == 0)
    {
        // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so after the ten-byte tag header the FLAC
        // marker is expected 267 bytes from the start.
        flacAt = 10 + ((juce::int64) (head[6] & 0x7f) << 21 | (juce::int64) (head[7] & 0x7f) << 14 | (juce::int64) (head[8] & 0x7f) << 7
                       | (juce::int64) (head[9] & 0x7f));
        // Only the first four bytes of head are replaced. If the seek fails, "ID3" stays there and
        // the FLAC comparison below fails.
        if (stream.setPosition (start + flacAt))
            stream.read (head, 4);
    }
    stream.setPosition (start);

    // The WAV and AIFF tests look at bytes 8 to 11, so a shorter stream can only pass as FLAC,
    // whose marker needs four.
    if (got < 12)
        return c == Container::flac && got >= 4 && std::memcmp (head, "fLaC", 4) == 0;

    switch (c)
    {
        case Container::wav: return (std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0) && std::memcmp (head + 8, "WAVE", 4) == 0;
        case Container::aiff: return std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);
        case Container::flac: return std::memcmp (head, "fLaC", 4) == 0;
        case Container::ogg: return std::memcmp (head, "OggS", 4) == 0;
    }
    return false;
}

// The sample encodings each container is read in, and their bytes per sample (0: compressed).
int bytesPerSampleOf (Container c, int format)
{
    // The masks split the container from the encoding and drop the byte-order bits, so either byte
    // order gets the same answer.
    const int major = format & SF_FORMAT_TYPEMASK, minor = format & SF_FORMAT_SUBMASK;
    const bool pcmContainer = (c == Container::wav && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64))
                              || (c == Container::aiff && major == SF_FORMAT_AIFF);
    if (pcmContainer)
    {
        switch (minor)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8: return 1;
            case SF_FORMAT_PCM_16: return 2;
            case SF_FORMAT_PCM_24: return 3;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT: return 4;
            case SF_FORMAT_DOUBLE: return 8;
            // -1 makes open refuse the file, so compressed encodings inside WAV or AIFF are not
            // read; 0 would send them to the frame count instead.
            default: return -1;
        }
    }
    if (c == Container::flac && major == SF_FORMAT_FLAC)
        return 0;
    if (c == Container::ogg && major == SF_FORMAT_OGG && minor == SF_FORMAT_VORBIS)
        return 0;
    return -1;
}

int bitsOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 16; // 16-bit PCM, and Vorbis as the framework reported it
    }
}

class SndfileReader : public DecodingReader
{
public:
    SndfileReader (juce::InputStream* stream, Container c) : DecodingReader (stream, nameOf (c)), container (c) {}

    // The callbacks reach the stream through this object, so libsndfile's handle has to go before
    // the base class is destroyed.
    ~SndfileReader() override { close(); }

    void close()
    {
        if (file != nullptr)
            sf_close (file);
        file = nullptr;
    }

    // False when the stream holds no audio of this container that libsndfile reads.
    bool open()
    {
        // An unknown length is negative and is refused as well: both bounds on the sample count
        // below are computed from it.
        const auto bytes = input->getTotalLength();
        if (bytes <= 0 || ! startsAs (*input, container))
            return false;

        // The chunks first: libsndfile takes the stream's position for its own.
        if ((container == Container::wav && ! SampleChunks::readWav (*input, metadataValues))
            || (container == Container::aiff && ! SampleChunks::readAiff (*input, metadataValues)))
            return false;

        // The write callback is null because the file is opened for reading only. The table holds
        // no state of its own, so all readers can share it.
        static SF_VIRTUAL_IO io { &lengthOf, &seekIn, &readFrom, nullptr, &positionOf };
        SF_INFO info {};
        file = sf_open_virtual (&io, SFM_READ, &info, this);
        if (file == nullptr)
            return false;

        const int bytesPerSample = bytesPerSampleOf (container, info.format);
        // From here on a failure leaves the file open; close or the destructor releases it.
        if (bytesPerSample < 0 || info.channels < 1 || info.samplerate <= 0 || info.frames < 0)
            return false;

        sampleRate = (double) info.samplerate;
        numChannels = (unsigned int) info.channels;
        bitsPerSample = (unsigned int) bitsOf (info.format);
        // decode asks libsndfile for floats whatever the encoding, so bitsPerSample describes the
        // file and not the delivered data.
        usesFloatingPointData = true;
        // Sized before the length is settled, because countDecodedFrames already decodes into it.
        interleaved.resize ((size_t) (chunkFrames * info.channels));

        // The header's frame count is capped by what the bytes could hold: 1000 bytes of 16-bit
        // stereo allow at most 1000 / (2 * 2) = 250 frames.
        if (bytesPerSample > 0)
            lengthInSamples = std::min ((juce::int64) info.frames, bytes / ((juce::int64) bytesPerSample * info.channels));
        else if (! countDecodedFrames (bytes * SndfileAudioFormat::maxCompressedSamplesPerByte))
            return false;

        return true;
    }

private:
    juce::int64 seekDecoder (juce::int64 frame) override { return (juce::int64) sf_seek (file, (sf_count_t) frame, SEEK_SET); }

    int decode (int frames) override
    {
        const auto got = sf_readf_float (file, interleaved.data(), (sf_count_t) frames);
        // The end of the audio and a decoding error both come back as -1, so a result of 0 never
        // occurs.
        return got > 0 ? (int) got : -1;
    }

    // A compressed file's header may declare any length: the frames that decode are counted.
    bool countDecodedFrames (juce::int64 limit)
    {
        juce::int64 frames = 0;
        // Decodes the whole file once, in pieces that fit interleaved. The limit ends the loop
        // even if the decoder keeps delivering: 1000 bytes allow 16384000 frames.
        while (frames < limit)
        {
            const auto got = sf_readf_float (file, interleaved.data(), (sf_count_t) std::min (chunkFrames, limit - frames));
            if (got <= 0)
                break;
            frames += got;
        }
        lengthInSamples = frames;
        // Counting leaves the decoder at the end, so it must return to frame 0 before the first
        // read; a stream that cannot go back is refused.
        decodePosition = seekDecoder (0);
        return decodePosition == 0;
    }

    static sf_count_t lengthOf (void* self) { return (sf_count_t) static_cast<SndfileReader*> (self)->input->getTotalLength(); }

    static sf_count_t seekIn (sf_count_t offset, int whence, void* self)
    {
        return (sf_count_t) seekStream (*static_cast<SndfileReader*> (self)->input, (juce::int64) offset, whence);
    }

    // libsndfile takes a short count for the end of the file.
    static sf_count_t readFrom (void* buffer, sf_count_t bytes, void* self)
    {
        auto& stream = *static_cast<SndfileReader*> (self)->input;
        sf_count_t done = 0;
        while (done < bytes)
        {
            // The stream takes an int count while libsndfile asks in 64 bits, so each read is
            // capped at 1048576 bytes and the loop gathers the rest.
            const auto got = stream.read (static_cast<char*> (buffer) + done, (int) std::min<sf_count_t> (bytes - done, 1 << 20));
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    static sf_count_t positionOf (void* self) { return (sf_count_t) static_cast<SndfileReader*> (self)->input->getPosition(); }

    const Container container;
    SNDFILE* file = nullptr;
};
} // namespace

SndfileAudioFormat::SndfileAudioFormat (Container c) : juce::AudioFormat (nameOf (c), extensionsOf (c)), container (c) {}

// The list does not limit reading: open takes any positive rate.
juce::Array<int> SndfileAudioFormat::getPossibleSampleRates() { return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000 }; }

juce::Array<int> SndfileAudioFormat::getPossibleBitDepths() { return { 8, 16, 24, 32 }; }

juce::AudioFormatReader* SndfileAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<SndfileReader> (sourceStream, container);
    // Opened in a statement of its own, because the order in which a call's arguments are
    // evaluated is unspecified and the reader might already have been moved from.
    const bool opened = reader->open();
    return DecodingReader::ifOpened (std::move (reader), opened, deleteStreamIfOpeningFails);
}

void registerSndfileAudioFormats (juce::AudioFormatManager& manager)
{
    for (auto c : { Container::wav, Container::aiff, Container::flac, Container::ogg })
        manager.registerFormat (new SndfileAudioFormat (c), c == Container::wav);
}
