#pragma once

#include "modulation/ModulationMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class TavorineAudioProcessor;

// The route parameters as the modulation page mirrors them. "MM row" names a source and "MM0" to
// "MM4" its first five routes; the page writes them to show the engine's table, and those writes
// are views of the table, not edits: they are told to the host but kept out of the undo history,
// where the table's own steps stand.
namespace quarn::MatrixRoutes
{
inline constexpr int numRouteParameters = ModulationMatrix::numRoutesPerPage;

// "MM" + route + " " + name, for route 0 to 4.
juce::String routeParameterId (int route, const juce::String& name);

// A destination that has a name and a place in the choice lists.
bool isKnownDestination (int destination);

// The source that "MM row" names.
int selectedRow (TavorineAudioProcessor& processor);

// Sets the parameter to the value (in its own units) with the host told, unless it holds it
// already, and keeps the change out of the undo history.
void writeMirror (TavorineAudioProcessor& processor, const juce::String& id, float value);

// Mirrors the first five routes of the source in the table into the route parameters, when "MM row"
// names that source (the route parameters address the named source's routes only). Routes past the
// list keep their parameters' values; a destination without a name is written as none.
void writeRowParameters (TavorineAudioProcessor& processor, int source, const ModulationMatrix::SourceTable& table);

// Puts the table into every voice and mirrors the source's routes: what a matrix step does when no
// page is there to show it.
void applyTable (TavorineAudioProcessor& processor, int source, const ModulationMatrix::SourceTable& table);

bool sameRoutes (const std::vector<ModulationMatrix::ModRoute>& a, const std::vector<ModulationMatrix::ModRoute>& b);
} // namespace quarn::MatrixRoutes
