#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace quarn
{
// JUCE 7's approximatelyEqual uses a signed relative tolerance and lets infinities match finite
// values; the engine wants the absolute tolerance of the smallest normal value, the relative
// tolerance of epsilon times the larger magnitude, and non-finite values compared exactly.
template <typename T>
constexpr bool approximatelyEqual (T a, T b) noexcept
{
    static_assert (std::is_floating_point_v<T>);

    // Equal values first: most callers compare a value that stands still, and skip the rest.
    if (a == b)
        return true;
    if (! (std::isfinite (a) && std::isfinite (b)))
        return false;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<T>::min()
        || diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace quarn
