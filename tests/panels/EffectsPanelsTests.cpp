/*
 * Checks how the effects rack and the two paired containers lay out their child panels, scroll and
 * draw. The tests build the containers on the fixture's harness, resize them and compare pixel
 * bounds, or render them and look at regions of the image. The reference height is set before the
 * size, so that the layout run by the resize can pass it on to the children.
 */
#include "PanelHost.h"
#include "support/UiSnapshot.h"
#include "ui/panels/ChorusPanel.h"
#include "ui/panels/DelayPanel.h"
#include "ui/panels/DistortionPanel.h"
#include "ui/panels/EffectsPanels.h"
#include "ui/panels/PlateReverbPanel.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

namespace
{
// Lets a test choose the scroll bar width that the rack's layout asks its look and feel for.
struct ScrollBarWidth : juce::LookAndFeel_V4
{
    explicit ScrollBarWidth (int w) : width (w) {}
    int getDefaultScrollbarWidth() override { return width; }
    int width;
};

struct EffectsContainers : ::testing::Test
{
    EditorHarness h;
};
} // namespace

TEST_F (EffectsContainers, TheRackHoldsFourPanelsOnAStripTwiceItsWidthThatScrollsOnlySideways)
{
    // Two widths show that the layout follows the look and feel and holds no fixed number: 300 - 8
    // = 292 and 300 - 14 = 286 pixels are left for the panels.
    for (const int scrollBar : { 8, 14 })
    {
        SCOPED_TRACE (scrollBar);
        auto rack = h.makePanel<quarn::V2EffectsRack> (10, 10);
        ScrollBarWidth look (scrollBar);
        // Has to come before setSize, whose layout takes the bar's width off the height.
        rack->getViewport().setLookAndFeel (&look);
        rack->referenceHeight = 250;
        rack->setSize (800, 300);

        auto& viewport = rack->getViewport();
        EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (0, 0, 800, 300 - scrollBar));
        // Four panels of 400 make 1600, and the strip runs 16 pixels further.
        EXPECT_EQ (rack->getStrip().getBounds(), juce::Rectangle<int> (0, 0, 1616, 300 - scrollBar));
        EXPECT_EQ (viewport.getViewedComponent(), &rack->getStrip());

        int x = 0;
        for (auto* panel : { static_cast<quarn::V2ComponentHelper*> (&rack->getDistortion()), static_cast<quarn::V2ComponentHelper*> (&rack->getChorus()),
                             static_cast<quarn::V2ComponentHelper*> (&rack->getDelay()), static_cast<quarn::V2ComponentHelper*> (&rack->getReverb()) })
        {
            EXPECT_EQ (panel->getParentComponent(), &rack->getStrip());
            EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (x, 0, 400, 300 - scrollBar));
            EXPECT_EQ (panel->referenceHeight, 250);
            EXPECT_TRUE (panel->isVisible());
            x += 400;
        }

        EXPECT_FALSE (viewport.isVerticalScrollBarShown());
        EXPECT_TRUE (viewport.isHorizontalScrollBarShown());
        EXPECT_FALSE (viewport.canScrollVertically());
        EXPECT_TRUE (viewport.canScrollHorizontally());
        // The viewport's own thickness stays 10 for both widths, so it is not the number the
        // layout subtracts.
        EXPECT_EQ (viewport.getScrollBarThickness(), 10);
        EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

        // The wheel scrolls sideways, never up or down.
        {
            UiDriver ui (*rack);
            ui.wheel ({ 400, 100 }, -1.0f);
            EXPECT_GT (viewport.getViewPositionX(), 0);
            EXPECT_EQ (viewport.getViewPositionY(), 0);
        }
        // The furthest position is 1616 - 800 = 816, so 800 is reached without clamping and puts
        // the delay, which starts at x 800, at the left edge.
        viewport.setViewPosition (800, 0);
        EXPECT_EQ (viewport.getViewPositionX(), 800) << "scrolled right, the delay and the reverb show";

        // look is destroyed before rack, because it was declared later, so the viewport must let
        // go of it first.
        rack->getViewport().setLookAndFeel (nullptr);
    }
}

TEST_F (EffectsContainers, PanelsOneAndTwoPlaceTheirPairSideBySide)
{
    PanelHost<quarn::V2EffectsPanel1> one (h, 10, 10);
    PanelHost<quarn::V2EffectsPanel2> two (h, 10, 10);
    // 801 / 2 rounds down to 400, so both widths give the same bounds. The second width also
    // forces a new layout.
    for (const int width : { 800, 801 })
    {
        one->referenceHeight = two->referenceHeight = 180;
        one->setSize (width, 213);
        two->setSize (width, 213);

        EXPECT_EQ (one->getDistortion().getBounds(), juce::Rectangle<int> (0, 0, 400, 213));
        EXPECT_EQ (one->getChorus().getBounds(), juce::Rectangle<int> (400, 0, 400, 213));
        EXPECT_EQ (two->getDelay().getBounds(), juce::Rectangle<int> (0, 0, 400, 213));
        EXPECT_EQ (two->getReverb().getBounds(), juce::Rectangle<int> (400, 0, 400, 213));
        EXPECT_EQ (one->getChorus().referenceHeight, 180);
        EXPECT_EQ (two->getDelay().referenceHeight, 180);
    }
    // An odd width leaves the last column of the container to its own background.
    EXPECT_EQ (one->getChorus().getRight(), 800);
}

TEST_F (EffectsContainers, SnapshotsShowEveryPanel)
{
    PanelHost<quarn::V2EffectsPanel1> one (h, 1048, 213);
    PanelHost<quarn::V2EffectsPanel2> two (h, 1048, 213);
    PanelHost<quarn::V2EffectsRack> rack (h, 1048, 213);

    struct Shot
    {
        juce::Component& component;
        const char* name;
    };
    for (auto shot : { Shot { *one, "effects-panel-1" }, Shot { *two, "effects-panel-2" }, Shot { *rack, "effects-rack" } })
    {
        const auto image = writeSnapshot (shot.component, shot.name);
        EXPECT_EQ (image.getWidth(), 1048);
        EXPECT_EQ (image.getHeight(), 213);
        // Left and right halves are checked apart, 524 pixels each, so one blank panel can't hide
        // behind its drawn neighbour.
        EXPECT_FALSE (isUniform (image, { 0, 0, 524, 213 })) << shot.name;
        EXPECT_FALSE (isUniform (image, { 524, 0, 524, 213 })) << shot.name;
    }

    // The strip's narrow end past the reverb shows the matrix background.
    rack->getViewport().setViewPosition (10000, 0);
    // The viewport clamps 10000 to its furthest position, which brings the strip's end to the
    // right edge. The counted area stops at y 150 to stay clear of the scroll bar at the bottom.
    const auto end = writeSnapshot (*rack, "effects-rack-scrolled");
    EXPECT_GT (countPixels (end, quarn::getThemeColour ("matrixBackground"), 2, { 1048 - 2 * rack->spacingX, 0, 2 * rack->spacingX, 150 }), 0);
}
