#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace lumivane
{
// One channel of an audio file, as the encoder takes it.
struct EncodeInput
{
    std::vector<float> samples;
    float sampleRate = 0;
    int bitsPerSample = 0;
};

// The formats the encoder reads.
void registerInputFormats (juce::AudioFormatManager& formats);

// Reads the whole file: two channels are averaged, of more channels the first is kept, as the
// sample editor does. False with a message in error when the file cannot be read.
bool readEncodeInput (const juce::File& file, EncodeInput& input, juce::String& error);
} // namespace lumivane
