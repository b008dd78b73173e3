#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

namespace quarn
{
// The named colours every panel, look and dialog draws with. The theme is one process-wide value
// tree of type "colours" with a child per colour (the child's type is the name, its "colour"
// property the colour's text); lookups read the tree each time and never cache. Message thread only.

struct ThemeColourEntry
{
    const char* name;
    juce::uint32 argb;
};

// The 40 default colours, in tree order.
const std::array<ThemeColourEntry, 40>& getColourThemeTable();

// Rebuilds the tree from the table and makes it the process's theme. Every editor calls it as it
// is constructed, before it builds any child.
void buildColourTheme();

// The colour of that name (case-sensitive), or magenta FFFF00FF when the theme has none by that
// name (before the first build, every name).
juce::Colour getThemeColour (const juce::String& name);

// The theme tree itself.
juce::ValueTree& getColourTheme();
} // namespace quarn
