/*
 * Opens an audio file through the given formats and turns its contents into one channel of floats.
 * Opening rejects a reader whose header claims implausible channels, rate or length, so that later
 * allocations are not sized by a damaged header. Reading then works in blocks and mixes as it
 * goes. Both steps report failure through an error string and a null or false result, and decoder
 * exceptions derived from std::exception end here as messages.
 */
#include "core/AudioFileInput.h"

#include "core/SndfileAudioFormat.h"

#include <climits>
#include <cmath>
#include <exception>

namespace AudioFileInput
{
namespace
{
// The most sample frames the reader's file can hold, for a reader that took a header's word.
juce::int64 framesTheFileCanHold (juce::AudioFormatReader& reader, juce::AudioFormatManager& formats)
{
    // Without a stream or a known stream length there is nothing to measure against, so the bound
    // falls back to the largest length readMono takes.
    if (reader.input == nullptr)
        return INT_MAX;

    const auto bytes = reader.input->getTotalLength();
    if (bytes < 0)
        return INT_MAX;

    // A format that matches no registered name counts as compressed, which gives it the compressed
    // bound.
    bool compressed = true;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = formats.getKnownFormat (i); format->getFormatName() == reader.getFormatName())
            compressed = format->isCompressed();

    if (compressed)
        return bytes * SndfileAudioFormat::maxCompressedSamplesPerByte;

    // Bits are rounded up to whole bytes, and at least one byte is assumed so the division is
    // never by zero. Stereo at 16 bits takes 4 bytes a frame, so 1000 bytes hold at most 250
    // frames. Header bytes are counted too, which makes this an upper bound.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * juce::jmax (1, ((int) reader.bitsPerSample + 7) / 8);
    return bytes / bytesPerFrame;
}

juce::String named (const juce::File& file) { return "\"" + file.getFullPathName() + "\""; }
} // namespace

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file, juce::AudioFormatManager& formats, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file: " + named (file);
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    try
    {
        reader.reset (formats.createReaderFor (file));
    }
    catch (const std::exception& e)
    {
        error = "failed to read " + named (file) + ": " + e.what();
        return nullptr;
    }

    if (reader == nullptr)
    {
        error = "not an audio file this program reads, or a damaged one: " + named (file);
        return nullptr;
    }

    const auto rate = reader->sampleRate;
    // The isfinite test is needed because a NaN rate would pass both range comparisons.
    if (reader->numChannels < 1 || reader->numChannels > (unsigned int) maxChannels || ! std::isfinite (rate) || rate < minSampleRate
        || rate > maxSampleRate)
    {
        error = "implausible channel count (" + juce::String (reader->numChannels) + ") or sample rate (" + juce::String (rate)
                + " Hz) in " + named (file);
        return nullptr;
    }

    const auto length = reader->lengthInSamples;
    if (length <= 0 || length > framesTheFileCanHold (*reader, formats))
    {
        error = "no samples, or more than the file can hold, in " + named (file);
        return nullptr;
    }
    return reader;
}

bool readMono (juce::AudioFormatReader& reader, const juce::File& file, juce::AudioBuffer<float>& mono, juce::String& error)
{
    // Markers are 32-bit sample positions.
    const auto length = reader.lengthInSamples;
    // Checked again here because a caller may pass a reader that did not come from open.
    if (length <= 0 || length > INT_MAX || reader.numChannels < 1)
    {
        error = "unusable length (" + juce::String (length) + " samples) or no channels in " + named (file);
        return false;
    }

    try
    {
        const int total = (int) length;
        const bool mix = reader.numChannels == 2;
        // Blocks keep the two-channel scratch buffer small: 150000 frames are read as 65536, 65536
        // and 18928, and only the mono result is held whole.
        constexpr int block = 1 << 16;
        juce::AudioBuffer<float> part (mix ? 2 : 1, juce::jmin (block, total));
        mono.setSize (1, total);

        for (int done = 0; done < total;)
        {
            const int n = juce::jmin (block, total - done);
            // The last flag asks for the right channel, wanted only when mixing; otherwise part
            // has one channel and receives the first.
            if (! reader.read (&part, 0, n, done, true, mix))
            {
                error = "failed to read the samples of " + named (file);
                return false;
            }
            mono.copyFrom (0, done, part, 0, 0, n);
            if (mix)
            {
                mono.addFrom (0, done, part, 1, 0, n);
                mono.applyGain (0, done, n, 0.5f);
            }
            done += n;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Caught before std::exception, its base class, so that running out of memory gets its own
        // message.
        error = "not enough memory to read " + named (file);
        return false;
    }
    catch (const std::exception& e)
    {
        error = "failed to read " + named (file) + ": " + e.what();
        return false;
    }
    return true;
}
} // namespace AudioFileInput
