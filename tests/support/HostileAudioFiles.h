// Small audio files that once hung or exhausted the program's reading of audio from outside, built
// byte by byte or written by the framework's writers and then altered. Header only, for the
// GUI-free encoder tests too.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumivane::test
{
using AudioBytes = std::vector<std::uint8_t>;

struct HostileAudioFile
{
    const char* what;
    const char* fileName;
    AudioBytes bytes;
    std::size_t mostFrames = bytes.size(); // that a reader may find in it
};

namespace hostile_audio
{
inline void text (AudioBytes& b, const char* fourCC)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) fourCC[i]);
}
inline void le16 (AudioBytes& b, std::uint32_t v) { b.insert (b.end(), { (std::uint8_t) v, (std::uint8_t) (v >> 8) }); }
inline void le32 (AudioBytes& b, std::uint32_t v)
{
    b.insert (b.end(), { (std::uint8_t) v, (std::uint8_t) (v >> 8), (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 24) });
}
inline void be16 (AudioBytes& b, std::uint32_t v) { b.insert (b.end(), { (std::uint8_t) (v >> 8), (std::uint8_t) v }); }
inline void be32 (AudioBytes& b, std::uint32_t v)
{
    b.insert (b.end(), { (std::uint8_t) (v >> 24), (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 8), (std::uint8_t) v });
}

// "RIFF", a size that fits the bytes, "WAVE" and then the chunks as given.
inline AudioBytes riff (const AudioBytes& chunks)
{
    AudioBytes b;
    text (b, "RIFF");
    le32 (b, (std::uint32_t) (chunks.size() + 4));
    text (b, "WAVE");
    b.insert (b.end(), chunks.begin(), chunks.end());
    return b;
}

inline void pcmFormat (AudioBytes& b, int channels, int rate = 44100, int bits = 16)
{
    text (b, "fmt ");
    le32 (b, 16);
    le16 (b, 1);
    le16 (b, (std::uint32_t) channels);
    le32 (b, (std::uint32_t) rate);
    le32 (b, (std::uint32_t) (rate * channels * bits / 8));
    le16 (b, (std::uint32_t) (channels * bits / 8));
    le16 (b, (std::uint32_t) bits);
}

// A data chunk that declares declared bytes and holds present of them (zeros).
inline void data (AudioBytes& b, std::uint32_t declared, std::size_t present)
{
    text (b, "data");
    le32 (b, declared);
    b.insert (b.end(), present, 0);
}

// The CRC of an Ogg page (polynomial 0x04c11db7, not reflected, no final xor).
inline std::uint32_t oggCrc (const std::uint8_t* p, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        crc ^= (std::uint32_t) p[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}
} // namespace hostile_audio

// A short Ogg Vorbis file of noise written by the framework's writer, a few pages long.
constexpr int oggNoiseLength = 16000;

inline AudioBytes oggVorbisNoise (int length = oggNoiseLength, double rate = 22050.0)
{
    juce::MemoryBlock block;
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            ogg.createWriterFor (new juce::MemoryOutputStream (block, false), rate, 1, 16, {}, ogg.getQualityOptions().size() / 2));
        if (writer == nullptr)
            return {};
        juce::AudioBuffer<float> noise (1, length);
        juce::Random random (39);
        for (int i = 0; i < length; ++i)
            noise.setSample (0, i, random.nextFloat() - 0.5f);
        writer->writeFromAudioSampleBuffer (noise, 0, length);
    }
    const auto* p = static_cast<const std::uint8_t*> (block.getData());
    return AudioBytes (p, p + block.getSize());
}

// That file with the last page's granule position (its length in samples) changed, CRC mended.
inline AudioBytes withLastGranule (AudioBytes ogg, std::uint64_t granule)
{
    std::size_t last = ogg.size();
    for (std::size_t i = 0; i + 27 <= ogg.size(); ++i)
        if (ogg[i] == 'O' && ogg[i + 1] == 'g' && ogg[i + 2] == 'g' && ogg[i + 3] == 'S')
            last = i;
    if (last == ogg.size())
        return ogg;

    const std::size_t segments = ogg[last + 26];
    std::size_t pageLength = 27 + segments;
    for (std::size_t s = 0; s < segments && last + 27 + s < ogg.size(); ++s)
        pageLength += ogg[last + 27 + s];
    if (last + pageLength > ogg.size())
        return ogg;

    for (int k = 0; k < 8; ++k)
        ogg[last + 6 + (std::size_t) k] = (std::uint8_t) (granule >> (8 * k));
    for (int k = 0; k < 4; ++k)
        ogg[last + 22 + (std::size_t) k] = 0;
    const auto crc = hostile_audio::oggCrc (ogg.data() + last, pageLength);
    for (int k = 0; k < 4; ++k)
        ogg[last + 22 + (std::size_t) k] = (std::uint8_t) (crc >> (8 * k));
    return ogg;
}

// Each kind of file that once hung the reader, exhausted memory or reached undefined behaviour.
inline std::vector<HostileAudioFile> hostileAudioFiles()
{
    using namespace hostile_audio;
    std::vector<HostileAudioFile> files;

    { // A LIST/adtl chunk that runs past the end of the file: the framework's reader looped for ever.
        AudioBytes c;
        pcmFormat (c, 1);
        text (c, "LIST");
        le32 (c, 1000);
        text (c, "adtl");
        data (c, 4, 4);
        files.push_back ({ "60-byte WAV whose LIST/adtl chunk runs past the end", "adtl-past-end.wav", riff (c) });
    }
    { // A sampler chunk of 1 GiB declaring 2^31-1 loops: six metadata entries were made per loop.
        AudioBytes c;
        pcmFormat (c, 1);
        data (c, 4, 4);
        text (c, "smpl");
        le32 (c, 1u << 30);
        for (int field = 0; field < 7; ++field)
            le32 (c, 0);
        le32 (c, 0x7fffffff);
        le32 (c, 0);
        files.push_back ({ "80-byte WAV whose smpl chunk declares 1 GiB and 2^31-1 loops", "smpl-loops.wav", riff (c) });
    }
    { // Data chunks declaring gigabytes: the encoder tool asked for them at once.
        AudioBytes c;
        pcmFormat (c, 2);
        data (c, 0xfffffff0u, 400);
        files.push_back ({ "444-byte WAV declaring 4 GB of samples", "declares-4gb.wav", riff (c) });
    }
    {
        AudioBytes c;
        pcmFormat (c, 1);
        data (c, 1u << 30, 400);
        files.push_back ({ "444-byte WAV declaring 1 GB of samples", "declares-1gb.wav", riff (c) });
    }
    {
        AudioBytes c;
        pcmFormat (c, 64);
        data (c, 0xfffffff0u, 1024);
        files.push_back ({ "64-channel WAV declaring 4 GB of samples", "64-channels.wav", riff (c) });
    }
    { // The extensible format cut short after a channel count of 15,107: an invalid enum value.
        AudioBytes b;
        text (b, "RIFF");
        le32 (b, 16);
        text (b, "WAVE");
        text (b, "fmt ");
        le32 (b, 40);
        le16 (b, 0xfffe);
        le16 (b, 15107);
        files.push_back ({ "24-byte extensible WAV declaring 15,107 channels", "15107-channels.wav", b });
    }
    { // An AIFF whose comment chunk declares 65,534 comments it does not hold.
        AudioBytes chunks;
        text (chunks, "COMM");
        be32 (chunks, 18);
        be16 (chunks, 1);
        be32 (chunks, 100);
        be16 (chunks, 16);
        // 44100 as an 80-bit extended float.
        chunks.insert (chunks.end(), { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 });
        text (chunks, "COMT");
        be32 (chunks, 66);
        be16 (chunks, 65534);
        for (int i = 0; i < 16; ++i)
            be32 (chunks, 0);
        text (chunks, "SSND");
        be32 (chunks, 208);
        be32 (chunks, 0);
        be32 (chunks, 0);
        chunks.insert (chunks.end(), 200, 0);

        AudioBytes b;
        text (b, "FORM");
        be32 (b, (std::uint32_t) (chunks.size() + 4));
        text (b, "AIFF");
        b.insert (b.end(), chunks.begin(), chunks.end());
        files.push_back ({ "AIFF whose comment chunk declares 65,534 comments", "comments.aiff", b });
    }
    files.push_back ({ "Ogg Vorbis whose last granule position is 0x7FFFFFF0", "granule.ogg", withLastGranule (oggVorbisNoise(), 0x7ffffff0u),
                      (std::size_t) oggNoiseLength + 4096 }); // with what the last block decodes to
    return files;
}
} // namespace lumivane::test
