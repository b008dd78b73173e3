/*
 * Checks the look-and-feel classes in two ways: by asking them for fonts, colours and icons, and
 * by painting components offscreen and counting pixels of an expected colour. The theme is built
 * before each test, because expected colours are looked up in it by name and the looks take
 * colours from it too. A look is created before the components that use it and detached from them
 * before it goes away. The closing gallery puts the looks side by side in one picture and asserts
 * only that it is not blank.
 */
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/LookAndFeel.h"

#include <gtest/gtest.h>

using namespace quarn::LookAndFeel;
using lumivane::test::countPixels;
using lumivane::test::isUniform;
using lumivane::test::writeSnapshot;

namespace
{
struct Looks : ::testing::Test
{
    void SetUp() override { quarn::buildColourTheme(); }
};

juce::Colour theme (const char* name) { return quarn::getThemeColour (name); }

// A button with a look, laid out and painted offscreen.
struct PaintedButton
{
    // The look is held by pointer, not copied, so it must outlive this object; the tests declare
    // it first. The toggle state is set without notification because only its effect on painting
    // matters.
    PaintedButton (juce::LookAndFeel& look, const juce::String& text, int w, int h, bool on = false)
    {
        button.setLookAndFeel (&look);
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        button.setToggleState (on, juce::dontSendNotification);
        button.setSize (w, h);
    }
    // Runs before the button member is destroyed, so the button lets go of the look while both
    // still exist.
    ~PaintedButton() { button.setLookAndFeel (nullptr); }

    juce::Image paint (const juce::String& name) { return writeSnapshot (button, name); }

    juce::TextButton button;
};
} // namespace

TEST_F (Looks, LabelFontsFollowTheLabelHeightWhenAsked)
{
    V2Label followsHeight (theme ("text"), true);
    V2Label fixed (theme ("text"), false);

    struct Case
    {
        int height;
        float following;
    };
    // The font is half the label's height, but at least 16 and never taller than the label. Height
    // 40 gives 20; 31 would give 15.5 and is raised to 16; 15 would also be raised to 16 but is
    // held to 15.
    for (const auto c : { Case { 40, 20.0f }, Case { 32, 16.0f }, Case { 31, 16.0f }, Case { 16, 16.0f }, Case { 15, 15.0f }, Case { 8, 8.0f } })
    {
        juce::Label label;
        label.setSize (100, c.height);
        EXPECT_FLOAT_EQ (followsHeight.getLabelFont (label).getHeight(), c.following) << c.height;
        // Without following, the size stays 16 even in a label only 8 pixels high.
        EXPECT_FLOAT_EQ (fixed.getLabelFont (label).getHeight(), 16.0f) << c.height;
    }
}

TEST_F (Looks, ButtonFontsFollowTheButtonHeight)
{
    V2Button button (theme ("buttonOn"), theme ("buttonOff"));
    V2TextButton textButton (theme ("text"));
    juce::TextButton b;

    // Half the height with a floor of 14 and no cap: 40 gives 20, while 10 still gives 14, taller
    // than the button itself.
    for (const auto [height, expected] : { std::pair { 20, 14.0f }, { 40, 20.0f }, { 10, 14.0f } })
        EXPECT_FLOAT_EQ (button.getTextButtonFont (b, height).getHeight(), expected) << height;
    // The same halving and floor, but capped at the height: 30 gives 15, 20 is raised to 14, and
    // 13 and 10 keep their own height. The height is passed in, so the button needs no size.
    for (const auto [height, expected] : { std::pair { 10, 10.0f }, { 20, 14.0f }, { 30, 15.0f }, { 28, 14.0f }, { 13, 13.0f } })
        EXPECT_FLOAT_EQ (textButton.getTextButtonFont (b, height).getHeight(), expected) << height;

    V2PopupMenu menu (20.0f);
    EXPECT_FLOAT_EQ (menu.getPopupMenuFont().getHeight(), 20.0f);
    EXPECT_EQ (menu.getPopupMenuFont().getTypefaceName(), "Lato");
}

TEST_F (Looks, TheSharedTypefaceIsOneLatoRegular)
{
    const auto a = quarn::getSharedTypeface();
    // Compares the pointers, so two equal but separately loaded typefaces would fail here.
    EXPECT_EQ (a.get(), quarn::getSharedTypeface().get());
    EXPECT_EQ (a->getName(), "Lato");
    EXPECT_EQ (a->getStyle(), "Regular");

    // Any look makes it the default sans-serif face.
    V2LookAndFeel look;
    // The font names no typeface, so the look has to resolve the default one.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f))->getName(), "Lato");
}

TEST_F (Looks, LookColoursComeFromTheTheme)
{
    V2Button button (juce::Colours::orange, juce::Colours::blue);
    // The two constructor colours become the on and off backgrounds, in that order; the text
    // colour comes from the theme.
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colours::orange);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colours::blue);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), theme ("text"));

    // The other way round from V2Button: the argument is the text colour and both backgrounds come
    // from the theme.
    V2TextButton text (juce::Colours::yellow);
    EXPECT_EQ (text.findColour (juce::TextButton::buttonColourId), theme ("buttonOff"));
    EXPECT_EQ (text.findColour (juce::TextButton::buttonOnColourId), theme ("buttonOn"));
    EXPECT_EQ (text.findColour (juce::TextButton::textColourOnId), juce::Colours::yellow);

    V2PopupMenu menu (18.0f);
    EXPECT_EQ (menu.findColour (juce::PopupMenu::backgroundColourId), theme ("popupMenuBackground"));
    EXPECT_EQ (menu.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme ("buttonOn"));
}

// Each marker draws its icon in its table colour over the button colour; no marker draws text.
TEST_F (Looks, MarkersDrawTheirIconsInTheirColours)
{
    const auto on = juce::Colour (0xff203060), off = juce::Colour (0xff303030);
    V2Button look (on, off);
    for (int i = 0; i < V2Button::numIcons; ++i)
        EXPECT_NE (look.getIcon ((V2Button::Icon) i), nullptr) << "icon " << i << " did not parse";

    struct Case
    {
        juce::String text;
        juce::Colour iconColour;
        const char* name;
    };
    const Case cases[] = {
        { Marker::power(), theme ("text"), "power" },          { Marker::settings(), theme ("text"), "settings" },
        { Marker::remove(), theme ("red"), "remove" },         { Marker::back(), theme ("red"), "back" },
        { Marker::clear(), theme ("textGrey"), "clear" },      { Marker::expand(), theme ("text"), "expand" },
        { Marker::locked(), theme ("text"), "locked" },        { Marker::unlocked(), theme ("text"), "unlocked" },
    };

    for (const auto& c : cases)
    {
        // Toggled on, so the background to look for is the "on" colour.
        PaintedButton b (look, c.text, 40, 40, true);
        const auto image = b.paint (juce::String ("look-marker-") + c.name);
        // Smooth edges blend icon and background into colours between the two, so both counts are
        // lower bounds out of 1600 pixels, not exact totals.
        EXPECT_GT (countPixels (image, c.iconColour, 12), 40) << c.name;
        EXPECT_GT (countPixels (image, on, 4), 300) << c.name;
    }

    // The record mark is red while on, grey while off.
    for (const bool on : { true, false })
    {
        // Inside this loop "on" is the toggle state and hides the colour of the same name declared
        // above.
        PaintedButton b (look, Marker::record(), 80, 80, on);
        const auto image = b.paint (on ? "look-marker-record-on" : "look-marker-record-off");
        EXPECT_GT (countPixels (image, theme (on ? "red" : "textGrey"), 12), 600) << on;
        // The other state's colour must be absent altogether, so a mark that mixed both would
        // fail.
        EXPECT_EQ (countPixels (image, theme (on ? "textGrey" : "red"), 12), 0) << on;
    }

    // The die keeps its own colours: light faces, dark pips, a red one.
    PaintedButton die (look, Marker::dice(), 48, 48);
    const auto image = die.paint ("look-marker-dice");
    EXPECT_GT (countPixels (image, juce::Colour (0xffdedede), 40), 300);
    EXPECT_GT (countPixels (image, juce::Colour (0xff1e1e1e), 20), 5);
    EXPECT_GT (countPixels (image, juce::Colour (0xffc0392b), 30), 5);
}

TEST_F (Looks, TheIconOfAnOffSwitchFollowsTheTextColourAtHalfAlphaWhenDisabled)
{
    // Both backgrounds are black, so any green in the picture can come only from the icon.
    V2Button look (juce::Colours::black, juce::Colours::black);
    // Set on the look and not on the button, which has no colour of its own and so takes this one.
    look.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff00ff00));

    PaintedButton b (look, Marker::power(), 40, 40, false);
    EXPECT_GT (countPixels (b.paint ("look-power-off"), juce::Colour (0xff00ff00), 10), 40);

    b.button.setEnabled (false);
    const auto disabled = b.paint ("look-power-disabled");
    EXPECT_EQ (countPixels (disabled, juce::Colour (0xff00ff00), 10), 0);
    // Half alpha over black halves the green channel: 255 becomes about 128, or 0x80, which gives
    // 0xff008000.
    EXPECT_GT (countPixels (disabled, juce::Colour (0xff008000), 12), 40);
}

TEST_F (Looks, TextButtonsDrawTheirTextAndNothingBelowFivePixels)
{
    V2TextButton look (theme ("text"));

    PaintedButton normal (look, "INIT", 80, 30);
    const auto image = normal.paint ("look-text-button");
    EXPECT_GT (countPixels (image, theme ("text"), 30), 20);

    // Four pixels is just under the limit. The picture must be one flat colour, with all 80 * 4 =
    // 320 pixels in the off colour.
    PaintedButton flat (look, "INIT", 80, 4);
    EXPECT_TRUE (isUniform (flat.paint ("look-text-button-4px")));
    EXPECT_EQ (countPixels (flat.paint ("look-text-button-4px"), theme ("buttonOff"), 0), 80 * 4);

    V2Button buttonLook (theme ("buttonOn"), theme ("buttonOff"));
    // V2Button leaves out its text at this height too; toggled on, all 40 * 4 = 160 pixels have
    // the on colour.
    PaintedButton flatMarker (buttonLook, "BP", 40, 4, true);
    EXPECT_EQ (countPixels (flatMarker.paint ("look-button-4px"), theme ("buttonOn"), 0), 40 * 4);
}

TEST_F (Looks, ALabelDrawsItsTextAndFramesItInItsOutlineColour)
{
    V2Label look (theme ("textGrey"), true);
    juce::Label label ({}, "FILTER");
    label.setLookAndFeel (&look);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    label.setSize (120, 40);

    const auto image = writeSnapshot (label, "look-label");
    EXPECT_GT (countPixels (image, theme ("textGrey"), 20), 30);
    // Looks only at the top line, one pixel high: all 120 pixels must be red, so the frame reaches
    // both corners without a gap.
    EXPECT_EQ (countPixels (image, juce::Colours::red, 0, { 0, 0, 120, 1 }), 120);

    label.setEnabled (false);
    const auto disabled = writeSnapshot (label, "look-label-disabled");
    // The label's bounds and text are unchanged, so a count of zero means the disabled text is
    // drawn in a different colour.
    EXPECT_EQ (countPixels (disabled, theme ("textGrey"), 20), 0);
    label.setLookAndFeel (nullptr);
}

// Every marker on and off, text buttons and labels side by side, for a person to look at.
TEST_F (Looks, Gallery)
{
    V2Button look (theme ("buttonOn"), theme ("buttonOff"));
    V2TextButton textLook (theme ("text"));
    V2Label labelLook (theme ("textGrey"), true);

    // Owns its children through the array. As a member it is destroyed before the Component base,
    // so the children go while their parent is still a valid component.
    struct Gallery : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (quarn::getThemeColour ("componentBackground")); }
        juce::OwnedArray<juce::Component> items;
    } gallery;
    // Ten columns of 48 pixels with gaps of 8 make 568 wide. The height of 228 holds two marker
    // rows, the text buttons from y = 120 and the label from 176 to 216.
    gallery.setSize (10 * 56 + 8, 3 * 56 + 60);

    // The loop below runs to a fixed 10, so a marker added here also needs a higher bound there
    // and a wider gallery.
    const juce::String markers[] = { Marker::power(), Marker::settings(), Marker::remove(), Marker::back(), Marker::clear(),
                                     Marker::expand(), Marker::locked(), Marker::unlocked(), Marker::dice(), Marker::record() };
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 10; ++i)
        {
            auto* b = new juce::TextButton (markers[i]);
            gallery.items.add (b);
            b->setLookAndFeel (&look);
            // The upper row shows the markers on, the lower one the same markers off.
            b->setToggleState (row == 0, juce::dontSendNotification);
            b->setBounds (8 + i * 56, 8 + row * 56, 48, 48);
            gallery.addAndMakeVisible (b);
        }

    const char* texts[] = { "BP", "24 dB", "INIT", "Save" };
    for (int i = 0; i < 4; ++i)
    {
        auto* b = new juce::TextButton (texts[i]);
        gallery.items.add (b);
        // The first two texts use V2Button and the others V2TextButton. The cast gives both
        // branches one pointer type, which the conditional operator needs. Even positions are on,
        // so each look appears in both states.
        b->setLookAndFeel (i < 2 ? (juce::LookAndFeel*) &look : &textLook);
        b->setToggleState (i % 2 == 0, juce::dontSendNotification);
        b->setBounds (8 + i * 100, 8 + 2 * 56, 90, 30);
        gallery.addAndMakeVisible (b);
    }

    auto* label = new juce::Label ({}, "FILTER  Cutoff 1200 Hz");
    gallery.items.add (label);
    label->setLookAndFeel (&labelLook);
    label->setBounds (8, 8 + 3 * 56, 300, 40);
    gallery.addAndMakeVisible (label);

    const auto image = writeSnapshot (gallery, "look-gallery", 2.0f);
    EXPECT_FALSE (isUniform (image));

    // Detaches the looks while the items still exist; the array keeps ownership and deletes them
    // afterwards.
    for (auto* item : gallery.items)
        item->setLookAndFeel (nullptr);
}
