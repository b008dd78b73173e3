#pragma once

#include <juce_core/juce_core.h>

namespace quarn
{
// True when text starts with a number as the value conversions read one ("12abc", "-3", ".5"),
// so that typed text without one can leave a value as it is.
inline bool startsWithNumber (const juce::String& text)
{
    auto p = text.trimStart().getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}
} // namespace quarn
