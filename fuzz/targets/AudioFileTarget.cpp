// Audio files from outside: the reading path of the sample editor and the encoder tool, then a
// short encode of what it read.

#include "FuzzSupport.h"

#include "core/AudioFileInput.h"
#include "core/SndfileAudioFormat.h"
#include "sources/encoder/EncodeSample.h"

#include <algorithm>
#include <cstring>

namespace lumivane::fuzz
{
Verdict audioFile (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    // Files are offered to the reader of their extension: the one their first bytes call for.
    const auto startsWith = [data, size] (const char* magic) { return size >= 4 && std::memcmp (data, magic, 4) == 0; };
    const char* const name = startsWith ("OggS") ? "Fuzz.ogg" : startsWith ("fLaC") || (size >= 3 && std::memcmp (data, "ID3", 3) == 0) ? "Fuzz.flac"
                             : startsWith ("FORM") ? "Fuzz.aiff" : "Fuzz.wav";
    const auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (data, size);

    juce::AudioFormatManager formats;
    registerSndfileAudioFormats (formats);
    juce::String error;
    const auto reader = AudioFileInput::open (file, formats, error);
    juce::AudioBuffer<float> mono;
    if (reader == nullptr || ! AudioFileInput::readMono (*reader, file, mono, error))
    {
        verdict.refused = true;
        if (! error.contains (file.getFullPathName()))
            verdict.fault = "refused without naming the file: " + error.toStdString();
        return verdict;
    }

    const auto length = (juce::int64) mono.getNumSamples();
    if (length > (juce::int64) size * SndfileAudioFormat::maxCompressedSamplesPerByte)
        verdict.fault = "more samples than the file can hold: " + std::to_string (length);
    // A second chunk of a kind overwrites the keys of the first: a few thousand keys at most.
    if (reader->metadataValues.size() > 8192)
        verdict.fault = "metadata beyond what any chunk holds: " + std::to_string (reader->metadataValues.size()) + " keys";
    if (! verdict.fault.empty())
        return verdict;

    // A read from the middle makes the decoder seek.
    juce::AudioBuffer<float> part (2, 256);
    reader->read (&part, 0, 256, length / 2, true, true);

    const int n = (int) std::min<juce::int64> (length, 2048);
    float volume = 0;
    int note = -1;
    const auto out = scratchFolder().getChildFile ("Fuzz.smset").getFullPathName().toStdString();
    VedudIzura::encode_sample ({ mono.getReadPointer (0), (size_t) n }, 1, (float) reader->sampleRate, (int) reader->bitsPerSample, 0, n,
                               0, -1, -1, true, volume, true, "Fuzz", out, note, {});
    return verdict;
}
} // namespace lumivane::fuzz
