/*
 * Maps the LFO's normalised rate to hertz along an offset exponential and back, and describes its
 * four parameters for registration. The specs take their IDs from the same prefix-built array that
 * registration uses for its presence check, so both always agree.
 */
#include "modulation/LfoParameters.h"

#include "core/ParameterChoices.h"

#include <cmath>
#include <limits>

namespace quarn::LfoParameters
{
namespace
{
    constexpr float rateFloor = 0.1944172f;
    constexpr float rateScale = 0.006963533f;
    constexpr float rateExponent = 9.570292f;
} // namespace

float valueToHz (float value) noexcept
{
    return rateFloor + rateScale * std::exp (rateExponent * value);
}

float hzToValue (float hz) noexcept
{
    // A text without a finite number sets nothing.
    if (! std::isfinite (hz))
        return std::numeric_limits<float>::quiet_NaN();
    // At or below the floor the logarithm's argument would be zero or negative, giving minus
    // infinity or NaN.
    if (hz <= rateFloor)
        return 0.0f;
    // Not clamped: 0.2 Hz, just above the floor, gives about -0.023, and rates above 100 Hz give
    // more than 1.
    return std::log ((hz - rateFloor) / rateScale) / rateExponent;
}

std::array<juce::String, numIds> makeIds (const juce::String& prefix)
{
    // The order must match IdSlot, whose values index this array.
    return { prefix + " freq", prefix + " freq sync", prefix + " sync", prefix + " reset" };
}

ValueTextConversion rateText()
{
    // Rounding makes the round trip inexact: 0.5 shows as 1.03, which reads back as about 0.5002.
    return { [] (float v) { return juce::String (valueToHz (v), 2); },
             [] (const juce::String& text) { return hzToValue (textToFloat (text)); } };
}

std::vector<ParameterSpec> makeSpecs (const juce::String& prefix)
{
    using namespace ParameterChoices;
    const auto ids = makeIds (prefix);

    return {
        makeSpec (ids[freqSlot], prefix + " Rate", "Hz", { 0.0f, 1.0f, 0.0078125f }, 0.5f, rateText()),
        makeSpec (ids[freqSyncSlot], prefix + " Rate Sync", {}, { 0.0f, 17.0f, 1.0f }, 0.0f, TextConversions::choice (rateSyncChoices)),
        makeSpec (ids[syncSlot], prefix + " Sync", {}, { 0.0f, 1.0f, 1.0f }, 0.0f, TextConversions::choice (offOnChoices)),
        makeSpec (ids[resetSlot], prefix + " Reset", {}, { 0.0f, 1.0f, 1.0f }, 0.0f, TextConversions::choice (offOnChoices)),
    };
}

void registerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    declareUnlessPresent (tree, makeSpecs (prefix), makeIds (prefix)[freqSlot]);
}
} // namespace quarn::LfoParameters
