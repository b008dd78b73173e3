#pragma once

#include "core/ParameterRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace quarn::LfoParameters
{
inline constexpr int numIds = 4;
enum IdSlot
{
    freqSlot = 0,
    freqSyncSlot,
    syncSlot,
    resetSlot
};

// Free rate in hertz for a parameter value 0..1 (0.2014 Hz at 0, 1.028 Hz at 0.5, 100 Hz at 1),
// and back; a rate at or below the formula's floor has no inverse and reads as the bottom, 0.
float valueToHz (float value) noexcept;
float hzToValue (float hz) noexcept;

// The rate's text: hertz with two decimals, read back through hzToValue.
ValueTextConversion rateText();

// prefix + " freq", " freq sync", " sync", " reset", in that order.
std::array<juce::String, numIds> makeIds (const juce::String& prefix);

// The four parameters in host order, with their defaults as the engine's start values: freq 0.5,
// the first division, sync and reset off.
std::vector<ParameterSpec> makeSpecs (const juce::String& prefix);

// Creates the four parameters unless the tree already has "<prefix> freq".
void registerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
} // namespace quarn::LfoParameters
