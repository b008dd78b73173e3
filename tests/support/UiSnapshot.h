// Offscreen pictures of components for UI tests, written as PNG files into <build>/ui-snapshots
// (one file per name, replaced at every run) so that a person can look at them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumivane::test
{
juce::File snapshotFolder();

// Renders the component as it would paint (children included) at that scale, writes
// <name>.png and returns the picture.
juce::Image writeSnapshot (juce::Component& component, const juce::String& name, float scale = 1.0f);

// The picture as a PNG file of that name in the snapshot folder.
juce::File writeImage (const juce::Image& image, const juce::String& name);

// True when every pixel of the area (the whole picture by default) has one colour.
bool isUniform (const juce::Image& image, juce::Rectangle<int> area = {});

// Pixels of the area within tolerance (per channel, 0..255) of the colour.
int countPixels (const juce::Image& image, juce::Colour colour, int tolerance = 8, juce::Rectangle<int> area = {});
} // namespace lumivane::test
