#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The one way audio files from outside are read (the sample editor's import, a drop on the source
// page, files named on the command line, reopened sources, the encoder tool): through the
// program's own readers, never the framework's WAV, AIFF, FLAC or Ogg parsers, with the length
// bounded by what the file can hold and every failure a message naming the file.
namespace AudioFileInput
{
// A file with more channels, or a rate outside this range, is taken as damaged.
constexpr int maxChannels = 256;
constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0;

// A reader of the file from one of formats, or nothing with the reason in error.
std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file, juce::AudioFormatManager& formats, juce::String& error);

// The reader's whole length as one channel: two channels are averaged, of more channels the first
// is kept. False with the reason in error (a length beyond int, too little memory, a failed read).
bool readMono (juce::AudioFormatReader& reader, const juce::File& file, juce::AudioBuffer<float>& mono, juce::String& error);
} // namespace AudioFileInput
