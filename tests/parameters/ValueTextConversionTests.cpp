/*
 * Tests the conversions between values and text directly, without a parameter tree, and then the
 * ranges that go with them. The main test is a table: each row holds a call and the text or number
 * it must give, and a single loop runs them all. The type of the expected result decides how it is
 * compared, and an expected NaN stands for a text that holds no usable value. The remaining tests
 * check the skew computed from a centre and the range derived from a choice list.
 */
#include "tests/parameters/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <variant>

namespace quarn
{
namespace
{
    using namespace TextConversions;
    using ParameterChoices::delaySyncChoices;
    using ParameterChoices::polyphonyChoices;
    using ParameterChoices::rateSyncChoices;

    using Result = std::variant<juce::String, float>;

    // The conversion is stored as a callable, so functions with different arguments and result
    // types fit in one table.
    struct ConversionCase
    {
        const char* what;
        std::function<Result()> convert;
        // Its active alternative must match what convert returns. A row written with a plain
        // string literal would not say which type is meant, so the text rows spell out
        // juce::String.
        Result expected;
    };

    // The expected value for texts without a finite number. It compares unequal to itself, so the
    // loop tests for it separately.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // Covers a list with nothing to clamp to, where the text has to be "empty" even without
    // ChoiceOverflow::empty.
    const ChoiceList noEntries;
    const ChoiceList twoSources { "/Synth/Sine", "/sources/X" };
} // namespace

// Every conversion family in both directions, with the words that preset files hold.
TEST (ValueTextConversion, ConvertsAsPresetsAndHostsExpect)
{
    // Some numbers worked out: a bare 0.5 is 20 × log10(0.5) = -6.0206 dB, and 1e-9 would be -180
    // dB but stops at the floor of -100. "3 dB louder" has three tokens, so the dB is not taken as
    // a unit and 3 is read as a gain, 9.5424 dB. Case counts: "-INF dB" is the floor while "-inf"
    // holds no value. The same "1/16." is entry 0 in one list and 17 in the other, so a choice
    // text means nothing without its list.
    const ConversionCase cases[] = {
        { "decibel 0", [] { return decibelText (0.0f); }, juce::String ("+0.00 dB") },
        { "decibel -6", [] { return decibelText (-6.0f); }, juce::String ("-6.00 dB") },
        { "decibel 12", [] { return decibelText (12.0f); }, juce::String ("+12.00 dB") },
        { "decibel at the floor", [] { return decibelText (-100.0f); }, juce::String ("-INF dB") },
        { "decibel below the floor", [] { return decibelText (-120.0f); }, juce::String ("-INF dB") },

        { "text -6.00 dB", [] { return textToDecibels ("-6.00 dB", -100.0f); }, -6.0f },
        { "text +12.00 dB", [] { return textToDecibels ("+12.00 dB", -100.0f); }, 12.0f },
        { "text -INF dB", [] { return textToDecibels ("-INF dB", -100.0f); }, -100.0f },
        { "bare 0.5 is a linear gain", [] { return textToDecibels ("0.5", -100.0f); }, -6.0206f },
        { "bare 1", [] { return textToDecibels ("1", -100.0f); }, 0.0f },
        { "bare 0", [] { return textToDecibels ("0", -100.0f); }, -100.0f },
        { "bare -3", [] { return textToDecibels ("-3", -100.0f); }, -100.0f },
        { "empty text", [] { return textToDecibels ("", -100.0f); }, -100.0f },
        { "tiny gain stops at the floor", [] { return textToDecibels ("1e-9", -100.0f); }, -100.0f },
        { "three tokens read as a gain", [] { return textToDecibels ("3 dB louder", -100.0f); }, 9.5424f },
        { "no number before dB", [] { return textToDecibels ("loud dB", -100.0f); }, 0.0f },
        { "nan dB holds no value", [] { return textToDecibels ("nan dB", -100.0f); }, nan },
        { "inf holds no value", [] { return textToDecibels ("inf", -100.0f); }, nan },
        { "1e999 holds no value", [] { return textToDecibels ("1e999", -100.0f); }, nan },
        { "lower-case -inf is no floor", [] { return textToDecibels ("-inf", -100.0f); }, nan },

        { "choice 0", [] { return choiceText (polyphonyChoices, 0.0f); }, juce::String ("mono") },
        { "choice 0.4", [] { return choiceText (polyphonyChoices, 0.4f); }, juce::String ("mono") },
        { "choice 0.5 rounds away from zero", [] { return choiceText (polyphonyChoices, 0.5f); }, juce::String ("poly") },
        { "choice 1", [] { return choiceText (polyphonyChoices, 1.0f); }, juce::String ("poly") },
        { "choice 7 clamps to the last entry", [] { return choiceText (polyphonyChoices, 7.0f); }, juce::String ("poly") },
        { "choice over no entries", [] { return choiceText (noEntries, 0.0f); }, juce::String ("empty") },
        { "source slot in range", [] { return choiceText (twoSources, 1.0f, ChoiceOverflow::empty); }, juce::String ("/sources/X") },
        { "source slot past the end", [] { return choiceText (twoSources, 2.0f, ChoiceOverflow::empty); }, juce::String ("empty") },

        { "choice text poly", [] { return choiceValue (polyphonyChoices, "poly"); }, 1.0f },
        { "choice text Poly is unknown", [] { return choiceValue (polyphonyChoices, "Poly"); }, -1.0f },
        { "choice text nan holds no value", [] { return choiceValue (polyphonyChoices, "nan"); }, nan },
        { "1/16. in the delay list", [] { return choiceValue (delaySyncChoices, "1/16."); }, 0.0f },
        { "1/16. in the rate list", [] { return choiceValue (rateSyncChoices, "1/16."); }, 17.0f },

        { "two decimals of 32/127", [] { return twoDecimalText (0.2519685f); }, juce::String ("0.25") },
        { "two decimals of -1", [] { return twoDecimalText (-1.0f); }, juce::String ("-1.00") },
        { "plain 48", [] { return plainNumberText (48.0f); }, juce::String ("48") },
        { "plain -7", [] { return plainNumberText (-7.0f); }, juce::String ("-7") },
        { "integer 120.9 truncates", [] { return integerText (120.9f); }, juce::String ("120") },
        { "rounded 499.5", [] { return roundedText (499.5f); }, juce::String ("500") },
        { "rounded 499.4", [] { return roundedText (499.4f); }, juce::String ("499") },
        { "rounded -0.4 shows no minus", [] { return roundedText (-0.4f); }, juce::String ("0") },
        { "number text 48", [] { return numberValue ("48"); }, 48.0f },
        { "number text without a number", [] { return numberValue ("abc"); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure message, since all rows share the same assertion lines.
        SCOPED_TRACE (c.what);
        const auto actual = c.convert();

        if (const auto* text = std::get_if<juce::String> (&c.expected))
        {
            // Checked before std::get, which would throw on the wrong alternative and end the
            // whole table instead of failing one row.
            ASSERT_TRUE (std::holds_alternative<juce::String> (actual));
            EXPECT_EQ (std::get<juce::String> (actual).toStdString(), text->toStdString());
        }
        else
        {
            ASSERT_TRUE (std::holds_alternative<float> (actual));
            const auto expected = std::get<float> (c.expected);
            const auto value = std::get<float> (actual);
            // Must come before the numeric check, because EXPECT_NEAR fails for NaN even when both
            // sides are NaN.
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (value)) << value;
            else
                EXPECT_NEAR (value, expected, 1.0e-4f);
        }
    }
}

TEST (ValueTextConversion, SkewFromCentrePutsTheCentreAtTheMiddle)
{
    struct SkewCase
    {
        float start, end, centre, skew;
    };

    // The skew is log(0.5) / log((centre - start) / (end - start)). For the first case that is
    // log(0.5) / log(500 / 5000) = 0.30103. A centre below the middle gives a skew under 1, one
    // above it a skew over 1.
    for (const auto& c : { SkewCase { 0.0f, 5000.0f, 500.0f, 0.30103f }, SkewCase { -96.0f, 6.0f, 0.0f, 11.43343f } })
    {
        const auto range = rangeWithCentre (c.start, c.end, 0.0078125f, c.centre);
        EXPECT_NEAR (range.skew, c.skew, 1.0e-4f);
        // A symmetric skew would bend the range around its middle, and the formula for the centre
        // would no longer hold.
        EXPECT_FALSE (range.symmetricSkew);
        // The inverse check: 0.5 to the power 1 / 0.30103 is 0.1, and 0.1 × 5000 = 500.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, 1.0e-3f);
    }
}

TEST (ValueTextConversion, ChoiceRangeFollowsTheListWhenRegistered)
{
    // Start 0, end 3 and interval 1 give the four positions 0 to 3, one per entry, and a skew of 1
    // spaces them evenly.
    const auto range = choiceRange (ParameterChoices::morphModeChoices);
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 3.0f);
    EXPECT_EQ (range.interval, 1.0f);
    EXPECT_EQ (range.skew, 1.0f);
}
} // namespace quarn
