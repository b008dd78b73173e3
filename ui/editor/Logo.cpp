/*
 * Draws the logo with vector shapes and text instead of loading a picture. drawLogo paints the
 * emblem on the left and the name beside it into a transparent image. getLogoImage keeps that
 * image in the framework's cache under a fixed key, and getLogoPng encodes it anew at each call.
 */
#include "ui/editor/Logo.h"

#include "ui/toolkit/LookAndFeel.h"

namespace quarn
{
namespace
{
    constexpr juce::int64 cacheKey = 0x4c756d6956616e65; // "LumiVane"

    // Four vanes turning about the centre of a square, one in each source colour.
    void drawEmblem (juce::Graphics& g, juce::Rectangle<float> square)
    {
        const juce::Colour colours[] = { juce::Colour (0xff22d3ee), juce::Colour (0xfffd685e), juce::Colour (0xff999900),
                                         juce::Colour (0xff8b5cf6) };
        const auto centre = square.getCentre();
        // For the 110 pixel square this is 50.6. The farthest control point of a vane lies about
        // 1.06 r from the centre, some 53.7 pixels, so the vanes stay inside the square in every
        // rotation.
        const float r = square.getWidth() * 0.46f;

        for (int i = 0; i < 4; ++i)
        {
            // Built around the origin, so that the rotation by i quarter turns happens about the
            // hub; only then is it moved to the centre.
            juce::Path vane;
            vane.startNewSubPath (0.0f, 0.0f);
            vane.cubicTo (r * 0.15f, -r * 0.55f, r * 0.75f, -r * 0.75f, r, -r * 0.2f);
            vane.cubicTo (r * 0.6f, -r * 0.25f, r * 0.3f, -r * 0.1f, 0.0f, 0.0f);
            vane.closeSubPath();
            vane.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::halfPi)
                                     .translated (centre.x, centre.y));
            g.setColour (colours[i]);
            g.fillPath (vane);
        }

        // Drawn last, to cover the point where the four vanes meet.
        g.setColour (juce::Colour (0xffd2d3d5));
        g.fillEllipse (juce::Rectangle<float> (r * 0.22f, r * 0.22f).withCentre (centre));
    }

    // The name in capitals, its letters spread evenly so that it ends at the picture's right edge,
    // the first word in the logo colour and the second in grey.
    void drawName (juce::Graphics& g, float left, float baseline)
    {
        const juce::String name ("LUMIVANE STUDIO");
        const auto font = getSharedFont (118.0f);
        // Leaves 4 pixels free on the right: from 142 that is 1676 - 4 - 142 = 1530.
        const float width = (float) Logo::width - 4.0f - left;

        const auto arrange = [&] (float kerning) {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font.withExtraKerningFactor (kerning), name, left, baseline);
            return glyphs;
        };

        // Bisection for the widest letter spacing that still fits. low moves only to values that
        // fit and high only to ones that are too wide, and 24 halvings shrink the gap to about
        // 0.00000006. If the text is too wide even without extra spacing, low stays 0.
        float low = 0.0f, high = 1.0f;
        for (int i = 0; i < 24; ++i)
        {
            const float mid = 0.5f * (low + high);
            (arrange (mid).getBoundingBox (0, -1, true).getRight() - left > width ? high : low) = mid;
        }

        auto glyphs = arrange (low);
        // The space is at index 8, so glyphs 0 to 7 get the first colour. This relies on one glyph
        // per character.
        const int firstWord = name.indexOfChar (' ');
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            g.setColour (i < firstWord ? juce::Colour (0xffd797d3) : juce::Colour (0xffc5c7c9));
            glyphs.getGlyph (i).draw (g);
        }
    }

    juce::Image drawLogo()
    {
        juce::Image image (juce::Image::ARGB, Logo::width, Logo::height, true);
        juce::Graphics g (image);
        // The emblem takes the first 110 pixels, which leaves a gap of 32 before the name.
        drawEmblem (g, { 0.0f, 0.0f, (float) Logo::height, (float) Logo::height });
        drawName (g, 142.0f, 90.0f);
        return image;
    }
} // namespace

juce::Image getLogoImage()
{
    auto image = juce::ImageCache::getFromHashCode (cacheKey);
    // The cache may drop an image that nobody holds any longer; it is then simply drawn again.
    // Callers share the cached pixels, so they must not paint into the result.
    if (! image.isValid())
    {
        image = drawLogo();
        juce::ImageCache::addImageToCache (image, cacheKey);
    }
    return image;
}

juce::MemoryBlock getLogoPng()
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (getLogoImage(), out);
    return out.getMemoryBlock();
}
} // namespace quarn
