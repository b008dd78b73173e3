#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quarn
{
// Writes mono samples as a new WAV file at the given sample size (16 or 32 bits, the latter as
// floats), through `writer`, which holds the writer while it writes and is empty afterwards.
// True only when the whole file is on disk.
bool writeMonoWav (std::unique_ptr<juce::AudioFormatWriter>& writer, const juce::File& file, double sampleRate, int bitsPerSample,
                   const float* samples, int count);
} // namespace quarn
