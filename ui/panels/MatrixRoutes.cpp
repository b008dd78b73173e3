/*
 * Copies one source's routes from a modulation table into the numbered route parameters. The
 * writes happen only while "MM row" names that source, and each passes through writeMirror, which
 * drops those that would change nothing. applyTable gives the processor the whole table first and
 * mirrors afterwards, so an out-of-range source skips the mirroring but not the table.
 */
#include "ui/panels/MatrixRoutes.h"

#include "core/ApproxEqual.h"
#include "core/ParameterRegistration.h"
#include "core/PluginProcessor.h"

namespace quarn::MatrixRoutes
{
// Route 2 with "enable" gives "MM2 enable".
juce::String routeParameterId (int route, const juce::String& name) { return "MM" + juce::String (route) + " " + name; }

bool isKnownDestination (int destination) { return destination >= 0 && destination < ModulationMatrix::numDestinations; }

int selectedRow (TavorineAudioProcessor& processor)
{
    auto* row = processor.getValueTreeState().getParameter ("MM row");
    // -1 matches no source, so without the parameter writeRowParameters writes nothing.
    return row != nullptr ? (int) row->convertFrom0to1 (row->getValue()) : -1;
}

void writeMirror (TavorineAudioProcessor& processor, const juce::String& id, float value)
{
    auto& tree = processor.getValueTreeState();
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return;

    // Compared in the 0 to 1 range, the form getValue() returns.
    const float normalised = parameter->convertTo0to1 (value);
    if (approximatelyEqual (normalised, parameter->getValue()))
        return;

    parameter->setValueNotifyingHost (normalised);
    keepOutOfHistory (tree, *parameter);
}

void writeRowParameters (TavorineAudioProcessor& processor, int source, const ModulationMatrix::SourceTable& table)
{
    if (source < 0 || source >= ModulationMatrix::numSources || selectedRow (processor) != source)
        return;

    const auto& routes = table[(size_t) source].routes;
    // With two routes, MM0 and MM1 are written and MM2 to MM4 stay untouched.
    const int count = std::min ((int) routes.size(), numRouteParameters);
    for (int i = 0; i < count; ++i)
    {
        const auto& route = routes[(size_t) i];
        // Only the mirrored value falls back to 0; the table keeps the route's own index.
        const int destination = isKnownDestination (route.destination_index) ? route.destination_index : 0;
        writeMirror (processor, routeParameterId (i, "enable"), route.enabled ? 1.0f : 0.0f);
        writeMirror (processor, routeParameterId (i, "destination"), (float) destination);
        writeMirror (processor, routeParameterId (i, "intensity"), (float) route.mod_intensity);
    }
}

void applyTable (TavorineAudioProcessor& processor, int source, const ModulationMatrix::SourceTable& table)
{
    processor.setModulationSources (table);
    writeRowParameters (processor, source, table);
}

bool sameRoutes (const std::vector<ModulationMatrix::ModRoute>& a, const std::vector<ModulationMatrix::ModRoute>& b)
{
    // Lists of different lengths are unequal, order counts, and intensities are compared exactly.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) {
        return x.destination_index == y.destination_index && x.mod_intensity == y.mod_intensity && x.enabled == y.enabled
            && x.editable == y.editable;
    });
}
} // namespace quarn::MatrixRoutes
