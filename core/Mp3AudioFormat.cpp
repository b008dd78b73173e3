#include "core/Mp3AudioFormat.h"

#include "core/DecodingReader.h"
#include "core/SndfileAudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
const char* const mp3FormatName = "MP3 file";

class Mpg123Reader : public DecodingReader
{
public:
    explicit Mpg123Reader (juce::InputStream* stream) : DecodingReader (stream, mp3FormatName) {}

    ~Mpg123Reader() override { close(); }

    void close()
    {
        if (handle != nullptr)
            mpg123_delete (handle);
        handle = nullptr;
    }

    // False when the stream holds no MPEG audio that decodes.
    bool open()
    {
        static std::once_flag initialised;
        std::call_once (initialised, [] { mpg123_init(); });

        int error = MPG123_OK;
        handle = mpg123_new (nullptr, &error);
        if (handle == nullptr)
            return false;

        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0.0);

        // Float output in whatever rate and channel count the stream has.
        mpg123_format_none (handle);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates (&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_replace_reader_handle (handle, &readFromStream, &seekInStream, nullptr) != MPG123_OK
            || mpg123_open_handle (handle, this) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 || channels > 2
            || encoding != MPG123_ENC_FLOAT_32)
            return false;

        // One format for the whole stream.
        mpg123_format_none (handle);
        mpg123_format (handle, rate, channels, encoding);

        // The frames themselves tell the length; an info header may claim any.
        if (mpg123_scan (handle) != MPG123_OK)
            return false;

        const auto frames = (juce::int64) mpg123_length (handle);
        const auto bytes = input->getTotalLength();
        if (frames <= 0 || bytes <= 0)
            return false;

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = std::min (frames, bytes * Mp3AudioFormat::maxSamplesPerByte);
        interleaved.resize ((size_t) (chunkFrames * channels));
        return true;
    }

private:
    juce::int64 seekDecoder (juce::int64 frame) override
    {
        const auto reached = mpg123_seek (handle, (off_t) frame, SEEK_SET);
        return reached >= 0 ? (juce::int64) reached : -1;
    }

    int decode (int frames) override
    {
        const int channels = (int) numChannels;
        size_t bytes = 0;
        const int result = mpg123_read (handle, interleaved.data(), (size_t) frames * (size_t) channels * sizeof (float), &bytes);
        const int got = (int) (bytes / (sizeof (float) * (size_t) channels));
        return got == 0 && result != MPG123_OK && result != MPG123_NEW_FORMAT ? -1 : got;
    }

    static mpg123_ssize_t readFromStream (void* self, void* buffer, size_t bytes)
    {
        auto& reader = *static_cast<Mpg123Reader*> (self);
        return (mpg123_ssize_t) reader.input->read (buffer, (int) std::min<size_t> (bytes, 1 << 20));
    }

    static off_t seekInStream (void* self, off_t offset, int whence)
    {
        return (off_t) seekStream (*static_cast<Mpg123Reader*> (self)->input, (juce::int64) offset, whence);
    }

    mpg123_handle* handle = nullptr;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : juce::AudioFormat (mp3FormatName, ".mp3") {}

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates() { return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }; }

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths() { return { 32 }; }

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mpg123Reader> (sourceStream);
    const bool opened = reader->open();
    return DecodingReader::ifOpened (std::move (reader), opened, deleteStreamIfOpeningFails);
}

void registerProgramAudioFormats (juce::AudioFormatManager& manager)
{
    registerSndfileAudioFormats (manager);
    manager.registerFormat (new Mp3AudioFormat(), false);
}
