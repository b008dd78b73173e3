#include "EncodeInput.h"

#include <climits>
#include <memory>
#include <new>

namespace lumivane
{
void registerInputFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
}

bool readEncodeInput (const juce::File& file, EncodeInput& input, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "not an audio file this program reads: " + file.getFullPathName();
        return false;
    }

    const auto length = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    // Markers are 32-bit sample positions.
    if (length < 0 || length > INT_MAX || channels < 1)
    {
        error = "unusable length or channel count in " + file.getFullPathName();
        return false;
    }

    try
    {
        juce::AudioBuffer<float> buffer (channels, (int) length);
        if (! reader->read (&buffer, 0, (int) length, 0, true, true))
        {
            error = "failed to read the samples of " + file.getFullPathName();
            return false;
        }
        const float* first = buffer.getReadPointer (0);
        input.samples.assign (first, first + length);
        if (channels == 2)
        {
            const float* second = buffer.getReadPointer (1);
            for (size_t i = 0; i < input.samples.size(); ++i)
                input.samples[i] = (first[i] + second[i]) * 0.5f;
        }
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory to read " + file.getFullPathName();
        return false;
    }

    input.sampleRate = (float) reader->sampleRate;
    input.bitsPerSample = (int) reader->bitsPerSample;
    return true;
}
} // namespace lumivane
