/*
 * Renders components to PNG files for people to look at, and checks the pixels of such images for
 * tests.
 */
#include "support/UiSnapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivane::test
{
juce::File snapshotFolder()
{
    const juce::File folder (LUMIVANE_SNAPSHOT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File writeImage (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name + ".png");
    // A file output stream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        ADD_FAILURE_AT (__FILE__, __LINE__);
    return file;
}

juce::Image writeSnapshot (juce::Component& component, const juce::String& name, float scale)
{
    // At scale 2 a 100 by 50 component gives a 200 by 100 image; areas passed to the pixel checks
    // are in image pixels.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    writeImage (image, name);
    return image;
}

namespace
{
    juce::Rectangle<int> areaOf (const juce::Image& image, juce::Rectangle<int> area)
    {
        // An empty area stands for the whole image. One that lies wholly outside gives an empty
        // result, which isUniform() reports as true and countPixels() as 0.
        return area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    }
} // namespace

bool isUniform (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto r = areaOf (image, area);
    if (r.isEmpty())
        return true;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto first = data.getPixelColour (r.getX(), r.getY());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (data.getPixelColour (x, y) != first)
                return false;
    return true;
}

int countPixels (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    const auto r = areaOf (image, area);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // The tolerance holds for each channel separately and alpha is ignored: with 2, a red
            // of 102 matches 100 but 103 does not.
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}
} // namespace lumivane::test
