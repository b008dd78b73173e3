/*
 * Reads an audio file into the single channel of float samples, the rate and the bit depth that
 * the encoder takes. Opening and mixing down report their own errors; the rate and bit depth are
 * set last, so a failed read leaves them as they were.
 */
#include "EncodeInput.h"

#include "core/AudioFileInput.h"
#include "core/SndfileAudioFormat.h"

#include <new>

namespace lumivane
{
void registerInputFormats (juce::AudioFormatManager& formats)
{
    registerSndfileAudioFormats (formats);
}

bool readEncodeInput (const juce::File& file, EncodeInput& input, juce::String& error)
{
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    const auto reader = AudioFileInput::open (file, formats, error);
    if (reader == nullptr)
        return false;

    juce::AudioBuffer<float> mono;
    if (! AudioFileInput::readMono (*reader, file, mono, error))
        return false;

    // The mixed buffer and its copy are in memory together, so a long file can fail here; the
    // caller then gets a message instead of an exception.
    try
    {
        const float* samples = mono.getReadPointer (0);
        input.samples.assign (samples, samples + mono.getNumSamples());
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
