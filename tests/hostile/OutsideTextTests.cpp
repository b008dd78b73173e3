// Numbers and replies read from outside text: the same values JUCE's reading gives, with bounded
// work, and a refusal where JUCE's reading overflows or gives no finite number.

#include "content/VersionCheck.h"
#include "core/NumberText.h"
#include "core/ParameterRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

TEST (OutsideText, NumbersReadAsJuceReadsThemOrAreRefused)
{
    // JUCE's own reading is the reference wherever it does not overflow (it does on the long
    // exponents, which is why this reader exists).
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        { "0.97", 0.97 }, { "+0.00 dB", 0.0 }, { "  -2.5e3xyz", -2500.0 }, { "4409.99951171875", 4409.99951171875 }, { ".5", 0.5 },
        { "5.", 5.0 }, { "5e", 5.0 }, { "5e+", 5.0 }, { "1E2", 100.0 }, { "", 0.0 }, { "abc", 0.0 }, { "-", 0.0 }, { ".e5", 0.0 },
        { "19969 Hz", 19969.0 }, { "\t\n 7", 7.0 }, { "1e-9999999999", 0.0 }, { "1e308", 1e308 },
        // Refused: no finite double, or longer than any number the program writes.
        { "1e9999999999", std::nullopt }, { "1e309", std::nullopt }, { "-1e309", std::nullopt }, { "nan", std::nullopt },
        { "NaN.", std::nullopt }, { "inf", std::nullopt }, { "-Infinity", std::nullopt },
        { "1234567890123456789012345678901234567890123456789012345678901234567890", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = quarn::readNumber (juce::String (c.text));
        EXPECT_EQ (value.has_value(), c.value.has_value()) << c.text;
        if (value && c.value)
            EXPECT_EQ (*value, *c.value) << c.text;
        if (value && c.value && std::strlen (c.text) < 12)
            EXPECT_EQ (*value, juce::String (c.text).getDoubleValue()) << c.text;
    }

    // Parameter texts: a refused number keeps the parameter's value (NaN), decibels likewise.
    EXPECT_TRUE (std::isnan (quarn::textToFloat ("1e9999999999")));
    EXPECT_TRUE (std::isnan (quarn::textToDecibels ("1e9999999999 dB", quarn::minusInfinityDb)));
    EXPECT_FLOAT_EQ (quarn::textToDecibels ("-6.00 dB", quarn::minusInfinityDb), -6.0f);
}

TEST (OutsideText, VersionRepliesAreCheckedBeforeTheJsonParserSeesThem)
{
    using quarn::VersionCheck::versionOfReply;
    // The reply's object and depth - 1 arrays inside it.
    const auto nested = [] (int depth) {
        return "{\"version\":\"1\",\"deep\":" + juce::String::repeatedString ("[", depth - 1) + juce::String::repeatedString ("]", depth - 1) + "}";
    };

    EXPECT_EQ (versionOfReply ("{\"version\":\"1.2.0\",\"notes\":[1,2.5,{\"a\":\"[[[[[[[[[[\"}]}"), "1.2.0");
    EXPECT_EQ (versionOfReply ("{\"version\": 2}"), "2");
    EXPECT_EQ (versionOfReply ("{\"version\":\"1.1.4\",\"n\":123456789012345678}"), "1.1.4") << "eighteen digits are fine";
    EXPECT_EQ (versionOfReply ("{\"version\":\"1\",\"n\":9999999999999999999}"), "") << "nineteen are not";
    EXPECT_EQ (versionOfReply ("{\"version\":\"1\",\"n\":99999999999.99999999}"), "") << "nor in a fraction";
    EXPECT_EQ (versionOfReply ("{\"version\":\"1\",\"n\":1e1234}"), "1");
    EXPECT_EQ (versionOfReply ("{\"version\":\"1\",\"n\":1e12345}"), "");
    EXPECT_EQ (versionOfReply ("{\"version\":\"1\",\"s\":\"\\\"[[[[[[[[[[[[\"}"), "1") << "brackets inside strings do not nest";
    EXPECT_EQ (versionOfReply (nested (8)), "1");
    EXPECT_EQ (versionOfReply (nested (9)), "");
    EXPECT_EQ (versionOfReply (juce::String::fromUTF8 ("{\"version\":\"1\xF0\"}", 16)), "") << "not UTF-8";
}
