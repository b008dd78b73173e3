/*
 * Builds the matrix's 23 parameters and creates those the value tree lacks. makeIds derives the id
 * strings from the prefix, makeSpecs attaches ranges and defaults to them, and registerParameters
 * runs both and declares the specs group by group. Ids are grouped by kind and specs by route, so
 * an index into one list must not be used on the other.
 */
#include "modulation/ModulationMatrixParameters.h"

#include "core/ParameterChoices.h"
#include "modulation/LfoParameters.h"

namespace quarn::ModulationMatrixParameters
{
namespace
{
    // Numbers count from 0: prefix "MM" and n = 2 give "MM2 enable".
    juce::String routeId (const juce::String& prefix, int n, const char* suffix) { return prefix + juce::String (n) + suffix; }
    // The number appears twice in a name: "MM2 Enable 2".
    juce::String routeName (const juce::String& prefix, int n, const char* word)
    {
        return prefix + juce::String (n) + word + juce::String (n);
    }

    ParameterSpec spec (juce::String id, juce::String name, juce::NormalisableRange<float> range, float defaultValue,
                        ValueTextConversion text, bool automatable, juce::String label = {})
    {
        auto s = makeSpec (std::move (id), std::move (name), std::move (label), range, defaultValue, std::move (text));
        s.isAutomatable = automatable;
        return s;
    }
} // namespace

// The free-running source runs on the LFOs' rate curve.
float valueToHz (float value) noexcept
{
    return LfoParameters::valueToHz (value);
}

float hzToValue (float hz) noexcept
{
    return LfoParameters::hzToValue (hz);
}

// The slot constants tile the array without gaps only for five routes and four controllers. A
// sixth route's enable would land on slot 6 and overwrite the first destination.
std::array<juce::String, numIds> makeIds (const juce::String& prefix)
{
    std::array<juce::String, numIds> ids;
    ids[rowSlot] = prefix + " row";
    for (int n = 0; n < numRoutes; ++n)
    {
        ids[(size_t) (firstEnableSlot + n)] = routeId (prefix, n, " enable");
        ids[(size_t) (firstDestinationSlot + n)] = routeId (prefix, n, " destination");
        ids[(size_t) (firstIntensitySlot + n)] = routeId (prefix, n, " intensity");
    }
    ids[freeRateSlot] = prefix + " freq";
    ids[rateSyncSlot] = prefix + " freq sync";
    ids[syncSlot] = prefix + " sync";
    for (int k = 0; k < numControllers; ++k)
        ids[(size_t) (firstControllerSlot + k)] = routeId (prefix, k, " cc");
    return ids;
}

// registerParameters finds specs by position, so the push order here is fixed: row at 0, route n
// at 1 + 3n, controllers from 16, rate trio from 20.
std::vector<ParameterSpec> makeSpecs (const juce::String& prefix)
{
    using namespace ParameterChoices;
    const auto ids = makeIds (prefix);
    std::vector<ParameterSpec> specs;

    specs.push_back (spec (ids[rowSlot], "MM Row", { 0.0f, 22.0f, 1.0f }, 1.0f, TextConversions::plainNumber(), false));

    for (int n = 0; n < numRoutes; ++n)
    {
        specs.push_back (spec (ids[(size_t) (firstEnableSlot + n)], routeName (prefix, n, " Enable "), { 0.0f, 1.0f, 1.0f }, 1.0f,
                               TextConversions::choice (offOnChoices), false));
        specs.push_back (spec (ids[(size_t) (firstDestinationSlot + n)], routeName (prefix, n, " Destination "), { 0.0f, 63.0f, 1.0f },
                               0.0f, TextConversions::choice (modDestinationChoices), false));
        // An interval of 0 leaves the range continuous, where 1 elsewhere restricts it to whole
        // steps.
        specs.push_back (spec (ids[(size_t) (firstIntensitySlot + n)], routeName (prefix, n, " Intensity "), { -1.0f, 1.0f, 0.0f },
                               0.0f, TextConversions::twoDecimal(), false));
    }

    // Defaults are 14, 15, 16 and 17, so no two controllers start on the same number.
    for (int k = 0; k < numControllers; ++k)
        specs.push_back (spec (ids[(size_t) (firstControllerSlot + k)], routeName (prefix, k, " CC "), { 0.0f, 127.0f, 1.0f },
                               (float) (14 + k), TextConversions::twoDecimal(), false));

    // The value is a position on the rate curve, not a frequency; valueToHz converts it. Only this
    // trio is automatable.
    specs.push_back (spec (ids[freeRateSlot], prefix + " Rate", { 0.0f, 1.0f, 0.0f }, 0.5f, LfoParameters::rateText(), true, "Hz"));
    specs.push_back (spec (ids[rateSyncSlot], prefix + " Rate Sync", { 0.0f, 17.0f, 1.0f }, 0.0f,
                           TextConversions::choice (rateSyncChoices), true));
    specs.push_back (spec (ids[syncSlot], prefix + " Sync", { 0.0f, 1.0f, 1.0f }, 0.0f, TextConversions::choice (offOnChoices), true));
    return specs;
}

void registerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    const auto specs = makeSpecs (prefix);
    const auto ids = makeIds (prefix);

    // Each group is created when its marker id is absent: the row, each route's intensity, each
    // controller, and the free rate for the rate trio.
    const auto absent = [&tree] (const juce::String& id) { return tree.getParameter (id) == nullptr; };
    const auto declare = [&tree, &specs] (size_t first, size_t count) {
        for (size_t i = first; i < first + count; ++i)
            declareParameter (tree, specs[i]);
    };

    if (absent (ids[rowSlot]))
        declare (0, 1);
    // Intensity alone decides for its whole route. Route 2 takes specs 7, 8 and 9: enable,
    // destination, intensity.
    for (int n = 0; n < numRoutes; ++n)
        if (absent (ids[(size_t) (firstIntensitySlot + n)]))
            declare ((size_t) (1 + 3 * n), 3);
    // With 15 route specs after the row, controller 1 is spec 17, although its id sits in slot 20.
    for (int k = 0; k < numControllers; ++k)
        if (absent (ids[(size_t) (firstControllerSlot + k)]))
            declare ((size_t) (1 + 3 * numRoutes + k), 1);
    if (absent (ids[freeRateSlot]))
        declare ((size_t) (1 + 3 * numRoutes + numControllers), 3);
}
} // namespace quarn::ModulationMatrixParameters
