#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

// Reading numbers out of text that comes from outside (documents, files, replies, command lines).
// JUCE's String::getDoubleValue accumulates exponent digits in an int, so a long exponent
// overflows it, and it accepts "nan" and "inf"; this reads the same leading-number form with
// bounded work and refuses whatever is not a finite double.
namespace quarn
{
// The longest number text read; anything longer is refused.
inline constexpr std::size_t maxNumberTextLength = 64;

// The decimal number at the start of text, after blanks: an optional sign, digits with an
// optional point, then an optional exponent; reading stops at the first character that cannot
// continue it. 0 when text does not start with a number. Nothing for "nan", "inf", a value beyond
// the double range or a number longer than maxNumberTextLength characters; a value too small for a
// double reads as 0.
inline std::optional<double> readNumber (std::string_view text) noexcept
{
    std::size_t i = 0;
    const auto n = text.size();
    const auto at = [&] (std::size_t k) { return k < n ? text[k] : '\0'; };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    while (at (i) == ' ' || (at (i) >= '\t' && at (i) <= '\r'))
        ++i;

    bool negative = false;
    if (at (i) == '+' || at (i) == '-')
        negative = text[i++] == '-';

    const auto lower = [&] (std::size_t k) { const char c = at (k); return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    if ((lower (i) == 'n' && lower (i + 1) == 'a' && lower (i + 2) == 'n') || (lower (i) == 'i' && lower (i + 1) == 'n' && lower (i + 2) == 'f'))
        return std::nullopt;

    const auto start = i;
    std::size_t digits = 0;
    while (isDigit (at (i))) { ++i; ++digits; }
    if (at (i) == '.')
        for (++i; isDigit (at (i)); ++i)
            ++digits;

    if (digits == 0)
        return 0.0;

    bool negativeExponent = false;
    if (at (i) == 'e' || at (i) == 'E')
    {
        auto k = i + 1;
        if (at (k) == '+' || at (k) == '-')
            negativeExponent = text[k++] == '-';
        if (isDigit (at (k)))
        {
            while (isDigit (at (k)))
                ++k;
            i = k;
        }
    }

    if (i - start > maxNumberTextLength)
        return std::nullopt;

    char copy[maxNumberTextLength + 1];
    const auto length = i - start;
    text.copy (copy, length, start);

    double value = 0.0;
    const auto result = std::from_chars (copy, copy + length, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        if (! negativeExponent)
            return std::nullopt;
        value = 0.0; // below the smallest double
    }
    else if (result.ec != std::errc() || ! std::isfinite (value))
    {
        return std::nullopt;
    }

    return negative ? -value : value;
}

inline std::optional<double> readNumber (const juce::String& text) noexcept
{
    return readNumber (std::string_view (text.toRawUTF8()));
}

// True when text starts with a number in the form readNumber reads ("12abc", "-3", ".5"), so that
// typed text without one can leave a value as it is.
inline bool startsWithNumber (const juce::String& text)
{
    auto p = text.trimStart().getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}

// readNumber, or fallback when the text holds no finite number.
inline double readNumberOr (const juce::String& text, double fallback) noexcept
{
    return readNumber (text).value_or (fallback);
}
} // namespace quarn
