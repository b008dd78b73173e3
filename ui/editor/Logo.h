#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quarn
{
// The product's logo, "LUMIVANE STUDIO" beside a four-vane emblem, 1676 x 110 pixels on a
// transparent ground. Drawn once with the shared typeface and kept in the framework's image
// cache; its PNG form is what getLogoPng returns.
juce::Image getLogoImage();

// The logo encoded as PNG.
juce::MemoryBlock getLogoPng();

namespace Logo
{
    constexpr int width = 1676;
    constexpr int height = 110;
} // namespace Logo
} // namespace quarn
