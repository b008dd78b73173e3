#pragma once

#include <juce_core/juce_core.h>

// The chunks of WAV and AIFF files checked against the file's size, and their sampler metadata
// under the keys and with the meanings of the framework's readers: WAV "smpl", "inst", "cue " and
// "acid" chunks, AIFF "MARK" and "INST" chunks. Only what lies inside the file is read, and at
// most maxEntries loops or cue points of a chunk.
namespace SampleChunks
{
constexpr int maxEntries = 256;

// From the stream's current position, which it leaves where it was. False when a chunk other
// than the samples' runs past the end of the file, or declares more loops, cue points, markers
// or comments than it can hold.
bool readWav (juce::InputStream& stream, juce::StringPairArray& metadata);
bool readAiff (juce::InputStream& stream, juce::StringPairArray& metadata);
} // namespace SampleChunks
