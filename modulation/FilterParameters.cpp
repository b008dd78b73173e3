#include "modulation/FilterParameters.h"

#include "core/ParameterChoices.h"

#include <cmath>
#include <limits>

namespace quarn::FilterParameters
{
namespace
{
    ValueTextConversion cutoffText()
    {
        return { [] (float value) { return juce::String ((int) std::lround (valueToHz (value))); },
                 [] (const juce::String& text) { return hzToValue (textToFloat (text)); } };
    }
} // namespace

float hzToValue (float hz) noexcept
{
    // A text without a finite number sets nothing.
    if (! std::isfinite (hz))
        return std::numeric_limits<float>::quiet_NaN();
    // The logarithm's bit trick reads a negative number as a huge one: no frequency at all is the
    // bottom of the range, not the top.
    if (hz <= 0.0f)
        return 0.0f;

    // The fast logarithm is not the exact inverse of the fast power that the text shows, so a
    // stored "20000" would read back as 19998 and drift on every save. A few corrections against
    // the power itself make the value show the text it was read from.
    float value = fastLog2 (hz / lowestCutoff) / cutoffOctaves;
    for (int i = 0; i < 3; ++i)
    {
        const float shown = valueToHz (value);
        if (! (shown > 0.0f) || shown == hz)
            break;
        value += (float) std::log2 ((double) hz / (double) shown) / cutoffOctaves;
    }
    return value;
}

std::array<juce::String, numIds> makeIds (const juce::String& prefix)
{
    return { prefix + " mode", prefix + " bp", prefix + " 4pole", prefix + " cutoff", prefix + " res" };
}

std::vector<ParameterSpec> makeSpecs (const juce::String& prefix)
{
    using ParameterChoices::offOnChoices;
    const auto ids = makeIds (prefix);
    const auto onOff = choiceRange (offOnChoices);

    return {
        makeSpec (ids[modeSlot], prefix + " Multi", "%", { 0.0f, 1.0f, 0.0f }, 0.0f, TextConversions::twoDecimal()),
        makeSpec (ids[bandPassSlot], prefix + " BP", {}, onOff, 0.0f, TextConversions::choice (offOnChoices)),
        makeSpec (ids[fourPoleSlot], prefix + " 24dB", {}, onOff, 0.0f, TextConversions::choice (offOnChoices)),
        makeSpec (ids[cutoffSlot], prefix + " Cutoff", "Hz", { 0.0f, 1.0f, 0.0f }, 1.0f, cutoffText()),
        makeSpec (ids[resonanceSlot], prefix + " Res", "%", { 0.0f, 1.0f, 0.0f }, 0.0f, TextConversions::twoDecimal()),
    };
}

void registerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    declareUnlessPresent (tree, makeSpecs (prefix), makeIds (prefix)[cutoffSlot]);
}
} // namespace quarn::FilterParameters
