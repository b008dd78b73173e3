/*
 * Checks the colour theme, a single shared tree that is filled from a table and asked for colours
 * by name. The tree outlives a test, so each test resets it first, and the table's colours are
 * found only after buildColourTheme. Opaque magenta, 0xffff00ff, is the answer for a name the tree
 * does not hold.
 */
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

namespace
{
// The theme as the program finds it at start: an empty tree.
void resetTheme() { quarn::getColourTheme() = juce::ValueTree ("colours"); }

juce::uint32 argb (const char* name) { return quarn::getThemeColour (name).getARGB(); }
} // namespace

TEST (ColourTheme, EveryNameIsMagentaBeforeTheFirstBuild)
{
    resetTheme();
    for (const auto& entry : quarn::getColourThemeTable())
        EXPECT_EQ (argb (entry.name), 0xffff00ffu) << entry.name;
}

TEST (ColourTheme, BuiltThemeAnswersTheTableAndMagentaForAnythingElse)
{
    resetTheme();
    quarn::buildColourTheme();

    EXPECT_EQ (argb ("componentBackground"), 0xff232323u);
    EXPECT_EQ (argb ("white"), 0xffd2d3d5u);
    EXPECT_EQ (argb ("text"), 0xffffffffu);
    EXPECT_EQ (argb ("red"), 0xfffd685eu);

    // Names are case sensitive, so "Text" misses "text". The empty name and the one with a space
    // are no valid identifiers and still have to give magenta.
    for (const char* unknown : { "Text", "", "button On", "nothing", "1abc" })
        EXPECT_EQ (argb (unknown), 0xffff00ffu) << unknown;

    for (const auto& entry : quarn::getColourThemeTable())
        EXPECT_EQ (argb (entry.name), entry.argb) << entry.name;
}

TEST (ColourTheme, RebuildingLeavesFortyChildrenInTableOrderHoldingTheColourText)
{
    resetTheme();
    quarn::buildColourTheme();
    // The second build must not append: that would leave 80 children.
    quarn::buildColourTheme();

    const auto& tree = quarn::getColourTheme();
    EXPECT_EQ (tree.getType().toString(), "colours");
    ASSERT_EQ (tree.getNumChildren(), 40);
    const auto& table = quarn::getColourThemeTable();
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ (tree.getChild (i).getType().toString(), table[(size_t) i].name);
        EXPECT_EQ (tree.getChild (i).getNumProperties(), 1);
    }
    // Colours are kept as hexadecimal text, alpha first and without a prefix.
    EXPECT_EQ (tree.getChildWithName ("buttonOn").getProperty ("colour").toString(), "ff8b5cf6");
}
