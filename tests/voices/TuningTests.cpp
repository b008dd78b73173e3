/*
 * Checks how scale text and keyboard mappings turn into pitch ratios, and which messages bad input
 * gives. Parsed text and a KeyMapping meet in a TuningTable, which the tests read back by note
 * number; failing calls go through errorOf, so messages compare as plain strings. The locale test
 * changes process-wide state and restores it before its checks, since later tests may share the
 * process.
 */
#include "core/Tunings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>
#include <cmath>
#include <sstream>

namespace
{
TuningTable builtIn()
{
    return TuningTable (Tunings::parseScalaText (Tunings::twelveToneEqualTemperamentText()), Tunings::KeyMapping());
}

// Any exception other than TuningError leaves this helper and fails the calling test.
std::string errorOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const Tunings::TuningError& e)
    {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST (Tuning, BuiltInScaleIsTwelveToneEqualTemperament)
{
    const auto table = builtIn();
    EXPECT_NEAR (table.ratio (69) * Tunings::midiZeroFrequency, 440.0, 1e-9);
    EXPECT_NEAR (table.ratio (60) * Tunings::midiZeroFrequency, 261.62556530059874, 1e-9);
    for (int n = -256; n < 256; ++n)
    {
        // The tolerance grows with the ratio, which runs from about 2^-21.3 to 2^21.25 here; a
        // fixed one could not suit both ends.
        ASSERT_NEAR (table.ratio (n), std::pow (2.0, n / 12.0), 1e-12 * std::pow (2.0, n / 12.0)) << n;
        ASSERT_GE (table.scalePosition (n), 0) << n;
    }
    EXPECT_EQ (table.scale.name, "Scale from patch");
    EXPECT_EQ (table.scale.count, 12);
    EXPECT_EQ (table.mapping.rawText, "! Default KBM file\n0\n0\n127\n60\n60\n261.626\n0\n");
}

TEST (Tuning, ToneLines)
{
    struct Case
    {
        const char* line;
        double cents;
        int kind;
    };
    // A full stop anywhere in the line selects cents, even one inside the comment, so the 5/4 row
    // reads as 5 cents. Without one the line is a ratio, and a bare 2 means 2/1, 1200 cents.
    const Case cases[] = {
        { "3/2", 701.95500086538743, Tunings::ScaleTone::kindRatio },
        { "701.955", 701.955, Tunings::ScaleTone::kindCents },
        { "2", 1200.0, Tunings::ScaleTone::kindRatio },
        { " 100.0 cents", 100.0, Tunings::ScaleTone::kindCents },
        { "5/4 ! a comment. with a full stop", 5.0, Tunings::ScaleTone::kindCents },
        { "  -50.5", -50.5, Tunings::ScaleTone::kindCents },
    };

    for (const auto& c : cases)
    {
        const auto tone = Tunings::parseTone (c.line, 3);
        EXPECT_NEAR (tone.cents, c.cents, 1e-9) << c.line;
        // value counts octaves from one: 1200 cents gives 2.0.
        EXPECT_NEAR (tone.value, c.cents / 1200.0 + 1.0, 1e-12) << c.line;
        EXPECT_EQ (tone.kind, c.kind) << c.line;
        EXPECT_EQ (tone.text, c.line);
    }

    for (const char* bad : { "0/1", "3/0", "abc", "" })
        EXPECT_EQ (errorOf ([&] { Tunings::parseTone (bad, 7); }),
                   std::string ("Invalid tone in SCL file.Line 7. Line is '") + bad + "'.")
            << bad;
}

namespace
{
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

// A host may set a locale whose decimal point is a comma; the scale reads and writes the same.
TEST (Tuning, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because a later setlocale call may overwrite the returned text.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // If none of these is installed, the C locale stays as it was and only the C++ locale set
    // below is tested.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8" })
        if (std::setlocale (LC_NUMERIC, name) != nullptr)
            break;
    std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));

    const double cents = Tunings::parseCents ("701.955");
    const auto tone = Tunings::parseTone (" 1200.5", 1);
    const auto table = builtIn();
    const Tunings::KeyMapping mapping;

    // This call goes first because making the classic locale global also sets the C locale to "C";
    // setlocale then brings back the saved one.
    std::locale::global (std::locale::classic());
    std::setlocale (LC_ALL, previous.c_str());

    EXPECT_DOUBLE_EQ (cents, 701.955);
    EXPECT_DOUBLE_EQ (tone.cents, 1200.5);
    EXPECT_NEAR (table.ratio (69) * Tunings::midiZeroFrequency, 440.0, 1e-9);
    EXPECT_NE (mapping.rawText.find ("\n261.626\n"), std::string::npos) << mapping.rawText;
}

TEST (Tuning, MalformedScalesThrow)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { "! only a comment\n", "Incomplete SCL content. Only able to read 1 lines of data. Found content up to reading header." },
        { "desc\n", "Incomplete SCL content. Only able to read 1 lines of data. Found content up to reading scale count." },
        { "desc\n0\n", "Invalid SCL note count." },
        { "desc\n3\n100.0\n\n200.0\n", "Read fewer notes than count in file. Count = 3 notes. Array size = 2" },
        { "desc\n2\n!\n100.0\nxyz\n", "Invalid tone in SCL file.Line 5. Line is 'xyz'." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (errorOf ([&] { Tunings::parseScalaText (c.text); }), c.message) << c.text;

    Tunings::ScaleDefinition empty;
    EXPECT_EQ (errorOf ([&] { TuningTable (empty, Tunings::KeyMapping()); }),
               "Unable to tune to a scale with no notes. Your scale provided 0 notes.");
}

TEST (Tuning, KeyboardMappings)
{
    const auto scale = Tunings::parseScalaText (Tunings::twelveToneEqualTemperamentText());

    // White keys only: a seven-key mapping of a twelve-tone scale, period 12.
    Tunings::KeyMapping white;
    white.size = 7;
    white.octaveDegree = 12;
    white.keys = { 0, 2, 4, 5, 7, 9, 11 };
    const TuningTable table (scale, white);
    // Key 60 is degree 0 with ratio 2^(60/12) = 32. Key 61 takes degree 2, and key 67, seven keys
    // up, starts the next period at 64.
    EXPECT_NEAR (table.ratio (60), 32.0, 1e-9);
    EXPECT_NEAR (table.ratio (61), 32.0 * std::pow (2.0, 2.0 / 12.0), 1e-9);
    EXPECT_NEAR (table.ratio (67), 64.0, 1e-9);
    EXPECT_EQ (table.scalePosition (62), 4);

    Tunings::KeyMapping unmapped;
    unmapped.size = 2;
    unmapped.keys = { -1, 1 };
    EXPECT_EQ (errorOf ([&] { TuningTable (scale, unmapped); }),
               "Keyboard mapping is tuning an unmapped key. Your tuning mapping is mapping key 60 as the tuning constant "
               "note, but that is scale note 0 given your scale root of 60 which your mapping does not assign. Please set "
               "your tuning constant note to a mapped key.");

    Tunings::KeyMapping holes;
    holes.size = 2;
    holes.keys = { 0, -1 };
    const TuningTable withHoles (scale, holes);
    // An unmapped key has scale position -1 but still a defined pitch, here a ratio of 2^4 = 16.
    EXPECT_EQ (withHoles.scalePosition (61), -1);
    EXPECT_NEAR (withHoles.log2Ratio (61), 4.0, 1e-12);

    Tunings::KeyMapping tooWide;
    // The 13 in the message is octaveDegree, which may not exceed the scale's 12 notes.
    tooWide.octaveDegree = 13;
    EXPECT_EQ (errorOf ([&] { TuningTable (scale, tooWide); }), "Unable to apply mapping of size 13 to smaller scale of size 12");
}
