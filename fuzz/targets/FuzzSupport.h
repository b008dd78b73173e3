#pragma once

// What the fuzz targets share: one processor and one morph host per process, the lines the
// program logs, and a watch over the files outside the folders a target may write.

#include "FuzzTargets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>

class TavorineAudioProcessor;

namespace VedudIzura
{
class MorphKit;
}

namespace lumivane::fuzz
{
// The processor every target that needs one shares, prepared at 48000 Hz in blocks of 256, back
// on the built-in "INIT" sound and with no user sources left before each use.
TavorineAudioProcessor& freshProcessor();

// A morph host on the content roots' folders, prepared at 48000 Hz.
VedudIzura::MorphKit& morphHost();

// Counts the lines logged from now on.
struct LogCount
{
    LogCount();
    int lines() const;

private:
    int start;
};

// Every file below HOME, with its size, but those in the folders a target may change.
class FileWatch
{
public:
    explicit FileWatch (juce::Array<juce::File> mayChange);
    // The first file that appeared, changed or went since the watch began; empty when none.
    juce::String firstChange() const;

private:
    std::map<juce::String, juce::int64> snapshot() const;

    juce::Array<juce::File> allowed;
    std::map<juce::String, juce::int64> before;
};

// An empty scratch folder of this process for one input's files.
juce::File scratchFolder();

// Deletes everything in the user sources folder (models a target unpacked), and tells the
// source lists when something went.
void clearUserSources();

// "" when every sample of the buffer is finite, else where the first one that is not lies.
std::string nonFiniteSample (const juce::AudioBuffer<float>& buffer, const char* where);

// Plays the sample set at the given source path through every node of the morph host's grid in
// a few notes and positions; a fault when a sample is not finite.
std::string playSource (const std::string& sourcePath);

// Renders blocks of 256 through the processor with one note held for the first of them.
std::string playNote (TavorineAudioProcessor& processor, int blocks = 12);
} // namespace lumivane::fuzz
