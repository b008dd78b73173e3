#pragma once

// The factory presets, written by the program's own preset document writer from descriptions kept
// as text: one file per preset, <bank>/<category>/<name>.json below the descriptions folder.
//
// A description holds only what differs from the built-in "INIT" sound:
//
//   {
//     "sources":    ["/Vocal/Ah", "/Plucked/Harp"],          source slots A to D; missing ones are "empty"
//     "params":     { "EG1 attack": "250", "morph linear": "On" },   parameters by id, as their own text
//     "envelopes":  { "EG2": [[0, 1, 0.5, 4410], ...] },     segment lists (start, end, curvature, length
//     "lfos":       { "LFO1": "Triangle" },                   in samples at 44.1 kHz; -1 marks the sustain),
//     "transforms": { "Velocity": "Linear" },                 or the name of a built-in curve
//     "clear":      ["Mod Wheel CC1"],                        source rows whose INIT routes are dropped
//     "routes":     [["LFO1", "Morph Vector Y", 0.5]]         routes added: source, destination, intensity
//   }
//
// Curves are applied before the parameters, as a load applies them.

#include <juce_core/juce_core.h>

class TavorineAudioProcessor;

namespace lumivane::factory
{
struct PresetDescription
{
    juce::String bank, category, name;
    juce::var content;
    juce::File file;
};

// The descriptions below folder, in path order; problems (a file that does not parse, a bank or
// category the factory does not have) are appended to errors.
juce::Array<PresetDescription> readDescriptions (const juce::File& folder, juce::StringArray& errors);

// Sets the processor to INIT, then to the description; each value that does not take exactly as
// written is reported in errors.
void applyDescription (TavorineAudioProcessor& processor, const PresetDescription& description, juce::StringArray& errors);

// The preset file's text: the document the processor writes of its state.
juce::String presetText (TavorineAudioProcessor& processor, const PresetDescription& description);
} // namespace lumivane::factory
