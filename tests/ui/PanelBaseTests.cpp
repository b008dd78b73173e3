#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterButton.h"

#include <gtest/gtest.h>

using namespace lumivane::test;
using quarn::V2ComponentHelper;

namespace
{
struct PanelBase : ::testing::Test
{
    EditorHarness h;
    std::unique_ptr<V2ComponentHelper> panel = h.makePanel<V2ComponentHelper> (401, 200);

    juce::RangedAudioParameter& parameter (const juce::String& id) { return param (h.processor(), id); }
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
};
} // namespace

TEST_F (PanelBase, LayoutNumbersFollowTheSizeOrTheReferenceHeight)
{
    struct Case
    {
        int width, height, referenceHeight;
        int margin, fontSize, spacingX, spacingY, knobSize;
    };
    for (const auto& c : { Case { 401, 200, 0, 25, 17, 4, 8, 60 }, Case { 401, 100, 0, 25, 8, 4, 4, 50 },
                           Case { 200, 150, 300, 12, 25, 2, 12, 90 }, Case { 1150, 740, 0, 71, 63, 11, 29, 222 } })
    {
        panel->referenceHeight = c.referenceHeight;
        panel->setSize (c.width, c.height);
        panel->updateLayoutMetrics();
        EXPECT_EQ (panel->margin, c.margin) << c.width << "x" << c.height;
        EXPECT_EQ (panel->fontSize, c.fontSize) << c.width << "x" << c.height;
        EXPECT_EQ (panel->spacingX, c.spacingX) << c.width << "x" << c.height;
        EXPECT_EQ (panel->spacingY, c.spacingY) << c.width << "x" << c.height;
        EXPECT_EQ (panel->knobSize, c.knobSize) << c.width << "x" << c.height;
        EXPECT_EQ (panel->panelWidth, c.width);
        EXPECT_EQ (panel->panelHeight, c.height);
        EXPECT_EQ (panel->contentTop, 0);
    }
}

TEST_F (PanelBase, ParametersAreReadAndWrittenByPrefixAndNameInTheirOwnUnits)
{
    HostRecorder host (h.processor());

    setPlain (h.processor(), "MASTER coarse", 5.0f);
    EXPECT_FLOAT_EQ (panel->getParameterValue ("MASTER", "coarse"), 5.0f);
    EXPECT_FLOAT_EQ (panel->getParameterValue ("", "polyphony"), plain ("polyphony"));

    host.clear();
    panel->setParameterValue ("MASTER", "coarse", -7.0f);
    EXPECT_FLOAT_EQ (plain ("MASTER coarse"), -7.0f);
    EXPECT_EQ (host.changes (parameter ("MASTER coarse").getParameterIndex()), 1);

    host.clear();
    EXPECT_FLOAT_EQ (panel->getParameterValue ("NO", "such"), 0.0f);
    panel->setParameterValue ("NO", "such", 1.0f);
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
}

TEST_F (PanelBase, LabelsTakeTheirLookTextAndParent)
{
    juce::Component parent;
    auto grey = panel->createGreyLabel ("FILTER");
    auto dark = panel->createDarkLabel ("dark", &parent);
    std::unique_ptr<juce::Label> centred (panel->createCentredLabel ("centred"));

    EXPECT_EQ (grey->getParentComponent(), panel.get());
    EXPECT_EQ (&grey->getLookAndFeel(), &panel->greyTextLook);
    EXPECT_EQ (grey->getText(), "FILTER");
    EXPECT_EQ (grey->getJustificationType(), juce::Justification::left);
    EXPECT_TRUE (grey->isVisible());

    EXPECT_EQ (dark->getParentComponent(), &parent);
    EXPECT_EQ (&dark->getLookAndFeel(), &panel->darkTextLook);

    EXPECT_EQ (&centred->getLookAndFeel(), &panel->textLook);
    EXPECT_EQ (centred->findColour (juce::Label::textColourId), quarn::getThemeColour ("textGrey"));
    EXPECT_EQ (centred->getJustificationType(), juce::Justification::centred);

    for (auto* label : { grey.get(), dark.get(), centred.get() })
        label->setLookAndFeel (nullptr);
}

TEST_F (PanelBase, ToggleButtonsStartInTheirParameterState)
{
    for (const auto value : { 0.0f, 1.0f })
    {
        setPlain (h.processor(), "FLT1 bp", value);
        std::unique_ptr<quarn::V2ParameterButton> button (
            panel->createParameterButton ("BP", "FLT1 bp", -1, juce::Colours::violet, juce::Colours::grey));
        EXPECT_EQ (button->getButtonText(), "BP");
        EXPECT_EQ (button->getToggleState(), value > 0.0f);
        EXPECT_TRUE (button->getClickingTogglesState());
    }

    // A radio choice gets its state from the panel.
    std::unique_ptr<quarn::V2ParameterButton> radio (
        panel->createParameterButton ("XY", "morph linear", 0, juce::Colours::violet, juce::Colours::grey));
    EXPECT_FALSE (radio->getClickingTogglesState());
    panel->configureToggleButton (*radio, 7, true, juce::Button::ConnectedOnLeft);
    EXPECT_EQ (radio->getRadioGroupId(), 7);
    EXPECT_TRUE (radio->isConnectedOnLeft());
    EXPECT_TRUE (radio->getToggleState());
}

TEST_F (PanelBase, BackgroundAndEdgesPaintInTheThemeAndAccentColours)
{
    struct Painted : V2ComponentHelper
    {
        using V2ComponentHelper::V2ComponentHelper;
        void paint (juce::Graphics& g) override
        {
            paintBackground (g, panelHeight);
            paintEdges (g, topEdge | leftEdge);
        }
        void resized() override { updateLayoutMetrics(); }
    };
    auto painted = h.makePanel<Painted> (200, 100);
    painted->setAccentColour (juce::Colour (0xffff0000));
    EXPECT_EQ (painted->accentColour, juce::Colour (0xffff0000));

    const auto image = writeSnapshot (*painted, "panel-base");
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (pixels.getPixelColour (100, 0), juce::Colour (0xff000000));  // top edge
    EXPECT_EQ (pixels.getPixelColour (0, 50), juce::Colour (0xff000000));   // left edge
    EXPECT_GT (pixels.getPixelColour (100, 3).getRed(), pixels.getPixelColour (100, 97).getRed() + 40); // accent fades out
    EXPECT_NE (pixels.getPixelColour (199, 50), juce::Colour (0xff000000)); // no right edge
}
