/*
 * Checks the text form of decibel values, including the floor and rounding, and the limiting of a
 * float to a range.
 */
#include "core/ParameterChoices.h"

#include <gtest/gtest.h>

using namespace quarn::ParameterChoices;

TEST (CoreServices, DecibelsToText)
{
    struct Case
    {
        float value;
        int decimals;
        const char* floorText;
        bool suffix;
        const char* expected;
    };
    // The floor of -100 itself already reads as silence. With 0 decimals 3.6 rounds to "+4", and
    // -1 decimals also prints whole numbers.
    const Case cases[] = {
        { 0.0f, 2, "", true, "+0.00 dB" },   { -6.0206f, 2, "", true, "-6.02 dB" }, { -100.0f, 2, "", true, "-INF dB" },
        { -120.0f, 2, "off", false, "off" }, { 3.6f, 0, "", false, "+4" },          { -3.4f, -1, "", true, "-3 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decibelsToText (c.value, c.decimals, -100.0f, c.suffix, c.floorText), c.expected) << c.value;
}

TEST (CoreServices, ClampFloat)
{
    EXPECT_EQ (clampFloat (2.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ (clampFloat (-2.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ (clampFloat (0.25f, 0.0f, 1.0f), 0.25f);
}
