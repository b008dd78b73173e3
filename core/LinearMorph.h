#pragma once

#include <algorithm>
#include <utility>

namespace quarn
{
// The linear morph's path: one position v (0..1) runs along the grid's corners A -> B -> C -> D, a
// third of the way each; the grid position (x, y) it stands for, each 0..1. The voices morph along
// it and the XY pad colours its handle by it.
template <typename T>
constexpr std::pair<T, T> linearMorphPosition (T v) noexcept
{
    const T third = T (0.33), twoThirds = T (0.66);
    T x, y;
    if (v < third)
    {
        x = v / third;
        y = T (0);
    }
    else if (v < twoThirds)
    {
        x = T (1);
        y = (v - third) / third;
    }
    else
    {
        x = T (1) - (v - twoThirds) / third;
        y = T (1);
    }
    return { std::clamp (x, T (0), T (1)), std::clamp (y, T (0), T (1)) };
}
} // namespace quarn
