#pragma once

#include "core/ParameterRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace quarn::ModulationMatrixParameters
{
inline constexpr int numRoutes = 5;
inline constexpr int numControllers = 4;
inline constexpr int numIds = 23;

// Where each id sits in the matrix's stored id list.
enum IdSlot
{
    rowSlot = 0,
    firstEnableSlot = 1,
    firstDestinationSlot = 6,
    firstIntensitySlot = 11,
    freeRateSlot = 16,
    rateSyncSlot = 17,
    syncSlot = 18,
    firstControllerSlot = 19
};

// The 23 ids in the matrix's order: row, five enables, five destinations, five intensities,
// free rate, rate sync, sync, four controllers.
std::array<juce::String, numIds> makeIds (const juce::String& prefix);

// The 23 parameters in registration (host) order: row, then per route enable, destination and
// intensity, then the four controllers, then free rate, rate sync and sync.
std::vector<ParameterSpec> makeSpecs (const juce::String& prefix);

// Creates whichever of the groups (row, each route, each controller, the rate trio) are not in
// the tree yet, in host order. The first registration of the tree calls it before anything else.
void registerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix = "MM");

// Random rate of the free-running source, in Hz, for a parameter value 0..1, and back. A rate
// at or below the formula's floor has no inverse and reads as 0.
float valueToHz (float value) noexcept;
float hzToValue (float hz) noexcept;
} // namespace quarn::ModulationMatrixParameters
