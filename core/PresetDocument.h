#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The preset document: the one persistent form of a sound (preset files, host state, "INIT").
namespace PresetDocument
{
constexpr const char* rootTag = "lumivane2_preset";

// Every parameter of the tree in registration order, each as its own display text.
std::unique_ptr<juce::XmlElement> create (juce::AudioProcessor& processor, const juce::String& name,
                                          const juce::String& category);

// Applies every "param" through the parameter's own text conversion, host told. Returns false
// (and changes nothing) when the root or its version is not one this program writes.
bool applyParameters (juce::AudioProcessor& processor, const juce::XmlElement& document);
} // namespace PresetDocument
