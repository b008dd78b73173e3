#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavorineAudioProcessor;

// The preset document: the one persistent form of a sound (preset files, host state, "INIT").
// Documents come from other people's files and hosts, so everything here treats them as
// untrusted input.
namespace PresetDocument
{
constexpr const char* rootTag = "lumivane2_preset";

// Bounds on what a document may hold; anything beyond is refused or cut.
constexpr int maxDocumentBytes = 32 * 1024 * 1024;
constexpr int maxNestingDepth = 64;
constexpr int maxSegmentsPerCurve = 1024;
constexpr juce::int64 maxUserModelBytes = 64 * 1024 * 1024;
constexpr int maxUserModelEntries = 64;
constexpr juce::int64 maxExtractedBytes = 256 * 1024 * 1024;
constexpr double maxSegmentLength = 1.0e8;
constexpr double maxCurvature = 100.0;
constexpr double maxIntensity = 100.0;

// The document of the processor's current state.
std::unique_ptr<juce::XmlElement> create (TavorineAudioProcessor& processor, const juce::String& name,
                                          const juce::String& category);

// Parses document text: null for text that is too large, nested too deep, cut short or not XML.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// Reads and parses a local document file of at most maxDocumentBytes of UTF-8 text, with the same checks.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

// Unwraps the framework's binary XML block ("VC2!", 32-bit length, UTF-8 text) with the same checks.
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);

// Applies a document to the processor (its loadStateFromXml).
void load (TavorineAudioProcessor& processor, const juce::XmlElement& document);

// Unpacks one "user_model" archive into folder: only plain ".smset" files with no directory part,
// never over an existing file or through a link. Returns the number of files written.
int extractUserModel (const juce::XmlElement& userModel, const juce::File& folder);

// True when the document's "version" attribute is absent or reads as the number 1.
bool hasVersionOne (const juce::XmlElement& document);

// Text from a document made safe for one log line.
juce::String forLog (const juce::String& text);
} // namespace PresetDocument

namespace PresetDocument
{
// The built-in "INIT" sound as document text: every parameter but the four solos and "loop level",
// in the host's order, then the envelope and LFO curves, the default modulation table and no models.
const juce::String& initDocumentText();
} // namespace PresetDocument
