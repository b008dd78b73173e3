/*
 * Turns a fixed table of names and ARGB values into a value tree and answers colour lookups from
 * that tree. buildColourTheme() writes each value as text and getThemeColour() parses it back, so
 * a change made in the tree shows at the next lookup, until a rebuild restores the table's values.
 */
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    const juce::Identifier coloursType ("colours");
    const juce::Identifier colourProperty ("colour");
    constexpr juce::uint32 missingColour = 0xffff00ff;
} // namespace

const std::array<ThemeColourEntry, 40>& getColourThemeTable()
{
    // The array size must match the list: a surplus entry does not compile, while a missing one
    // leaves an entry with a null name. Names may share a value, as source1 and waveform do, and
    // still get a child each.
    static const std::array<ThemeColourEntry, 40> table { {
        { "black", 0xff000000 },
        { "white", 0xffd2d3d5 },
        { "screenBackground", 0xff000000 },
        { "componentBackground", 0xff232323 },
        { "separator", 0xff454545 },
        { "menuBackground", 0xff2e3032 },
        { "listRowEven", 0xff1e1e20 },
        { "listRowOdd", 0xff27282b },
        { "text", 0xffffffff },
        { "textGrey", 0xffc5c7c9 },
        { "textDark", 0xff373737 },
        { "buttonBorder", 0xff141414 },
        { "buttonOn", 0xff8b5cf6 },
        { "buttonOff", 0xff606062 },
        { "waveBackground", 0xff000000 },
        { "matrixBackground", 0xff191919 },
        { "popupMenuBackground", 0xfff3f2ed },
        { "popupMenuText", 0xff000000 },
        { "lfo", 0xfffe685f },
        { "eg", 0xff77b893 },
        { "dialCap", 0xff5b5b5b },
        { "dialIndicator", 0xffe6e6e6 },
        { "dialArcFill", 0xff000000 },
        { "dialFill", 0xff3282b8 },
        { "dialModFill", 0xffa72693 },
        { "source1", 0xff22d3ee },
        { "source2", 0xfffd685e },
        { "source3", 0xff999900 },
        { "source4", 0xff8b5cf6 },
        { "modTransform", 0xff22d3ee },
        { "waveform", 0xff22d3ee },
        { "waveStart", 0xffacdbdf },
        { "waveEnd", 0xffacdbdf },
        { "loop", 0xff77b893 },
        { "loopStart", 0xff77b893 },
        { "loopEnd", 0xff77b893 },
        { "playOn", 0xff77b893 },
        { "logoText", 0xffd797d3 },
        { "highlight", 0xfffefea9 },
        { "red", 0xfffd685e },
    } };
    return table;
}

juce::ValueTree& getColourTheme()
{
    static juce::ValueTree theme (coloursType);
    return theme;
}

void buildColourTheme()
{
    juce::ValueTree tree (coloursType);
    for (const auto& entry : getColourThemeTable())
    {
        juce::ValueTree child { juce::Identifier (entry.name) };
        // Stored as hexadecimal ARGB text, 0xff232323 as "ff232323", the form that
        // Colour::fromString() reads.
        child.setProperty (colourProperty, juce::Colour (entry.argb).toString(), nullptr);
        tree.appendChild (child, nullptr);
    }
    // Assignment points the shared tree at the new node; a ValueTree copied from it earlier still
    // refers to the old one.
    getColourTheme() = tree;
}

juce::Colour getThemeColour (const juce::String& name)
{
    // Tested first because an Identifier must not be built from an empty or malformed name; a name
    // with a space ends here too.
    if (! juce::Identifier::isValidIdentifier (name))
        return juce::Colour (missingColour);

    const auto child = getColourTheme().getChildWithName (juce::Identifier (name));
    if (! child.isValid())
        return juce::Colour (missingColour);

    return juce::Colour::fromString (child.getProperty (colourProperty).toString());
}
} // namespace quarn
