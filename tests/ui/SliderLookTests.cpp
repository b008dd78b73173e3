/*
 * Draws sliders with the knob and step looks into images and checks single pixels against the
 * expected colours. Knob tests place a slider on a mid-grey background, pick a point by angle and
 * radius, and read grey there as nothing drawn. Step tests draw directly and compare the middle
 * column with the background colour. The theme must exist before a look is made, and a slider has
 * to let go of its look before that look is destroyed.
 */
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/SliderLooks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarn::LookAndFeel;
using lumivane::test::countPixels;
using lumivane::test::isUniform;
using lumivane::test::writeSnapshot;

namespace
{
const juce::Colour accent (0xff3060c0);

struct Theme
{
    // As a base class of Rotary this runs before the look member is constructed, so the look finds
    // its colours in place.
    Theme() { quarn::buildColourTheme(); }
};

// A rotary slider drawn by the knob look, as the knob sets it up (20-pixel text band below).
struct Rotary : Theme
{
    // The slider is 20 pixels taller than it is wide. With the text band taken off, the default
    // leaves a square of 200 by 200 for the knob, so R is 100.
    Rotary (int flags, double value, int size = 200) : look (flags)
    {
        look.setColour (modFillColourId, accent);
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 20, 20);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (size, size + 20);
    }
    // The look must not be destroyed while a component still uses it, so the slider is detached
    // first.
    ~Rotary() { slider.setLookAndFeel (nullptr); }

    juce::Image paint (const juce::String& name, float scale = 1.0f)
    {
        // Drawn over a plain background, so that what the look leaves out shows.
        struct Holder : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff808080)); }
        } holder;
        holder.setSize (slider.getWidth(), slider.getHeight());
        holder.addAndMakeVisible (slider);
        auto image = writeSnapshot (holder, name, scale);
        // The holder lives only for this call. Taking the slider back out lets the same knob be
        // painted again, at another scale for example.
        holder.removeChildComponent (&slider);
        return image;
    }

    // The pixel at that angle (radians, clockwise from twelve o'clock) and radius from the centre.
    static juce::Colour at (const juce::Image& image, float angle, float radius)
    {
        // The 20 pixels of text band are subtracted unscaled, so this works only for images
        // painted at scale 1.
        const float cx = image.getWidth() * 0.5f, cy = (image.getHeight() - 20) * 0.5f;
        // Image rows count downwards, hence the minus: angle 0 gives the point straight above the
        // centre, and a quarter turn the one to its right.
        return image.getPixelAt (juce::roundToInt (cx + radius * std::sin (angle)), juce::roundToInt (cy - radius * std::cos (angle)));
    }

    V2LFSlider look;
    juce::Slider slider;
};

constexpr float pi = juce::MathConstants<float>::pi;
// From 216 degrees the dial turns 288 degrees clockwise and ends at 504, which is 144. A value of
// 0.5 points to 1.2 pi + 0.8 pi = 2 pi, straight up.
constexpr float start = 1.2f * pi, sweep = 1.6f * pi;

// Compares red, green and blue separately and ignores alpha. A difference equal to the tolerance
// still counts as near.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

// R is 100: the outer ring lies between 90 and 100, the value ring between 84.6 and 94.
TEST (KnobLook, Style21BandCoversAQuarterSweepEachSideInTheAccentBrightenedOrDarkened)
{
    const auto brightened = accent.brighter (0.4f);
    // Darkened from the brightened colour, not from the accent itself.
    const auto darkened = brightened.darker (0.4f);
    const float pointer = start + 0.5f * sweep;

    // 0.5 is the neutral amount, so 0.75 and 0.25 give bands of the same width and differ only in
    // colour.
    for (const auto [amount, colour] : { std::pair { 0.75f, brightened }, { 0.25f, darkened } })
    {
        Rotary knob (V2LFSlider::ModRing | V2LFSlider::ValueRing | V2LFSlider::ModActive, 0.5);
        knob.look.modulationAmount = amount;
        const auto image = knob.paint (amount > 0.5f ? "knob-look-21-band-up" : "knob-look-21-band-down");
        // Radius 97 lies outside the value ring, which ends at 94, and inside the outer one, so
        // only the band can colour it. The band reaches 0.25 of the sweep each way: 0.23 is just
        // inside, and 0.3 below is past it.
        for (const float offset : { -0.23f, -0.1f, 0.1f, 0.23f })
            EXPECT_TRUE (near (Rotary::at (image, pointer + offset * sweep, 97.0f), colour)) << amount << " " << offset;
        for (const float offset : { -0.3f, 0.3f })
            EXPECT_TRUE (near (Rotary::at (image, pointer + offset * sweep, 97.0f), juce::Colours::black)) << amount << " " << offset;
    }

    Rotary none (V2LFSlider::ModRing | V2LFSlider::ValueRing | V2LFSlider::ModActive, 0.5);
    none.look.modulationAmount = 0.5f;
    const auto image = none.paint ("knob-look-21-no-band");
    // The samples at 0.02 lie close to the pointer, so even a thin leftover band would show.
    for (const float offset : { -0.2f, -0.02f, 0.02f, 0.2f })
        EXPECT_TRUE (near (Rotary::at (image, pointer + offset * sweep, 97.0f), juce::Colours::black)) << offset;
}

TEST (KnobLook, ABandNearTheEndIsCutAtTheEndAngle)
{
    Rotary knob (V2LFSlider::ModRing | V2LFSlider::ModActive, 0.9);
    knob.look.modulationAmount = 1.0f;
    const auto image = knob.paint ("knob-look-band-at-end");
    const float pointer = start + 0.9f * sweep;
    // This point is at 0.95 of the sweep, between the pointer and the end. The next is at 1.05, in
    // the gap at the bottom, where an uncut band would cover the grey.
    EXPECT_TRUE (near (Rotary::at (image, pointer + 0.05f * sweep, 97.0f), accent.brighter (0.4f)));
    EXPECT_TRUE (near (Rotary::at (image, start + sweep + 0.05f * sweep, 97.0f), juce::Colour (0xff808080))); // past the end
}

TEST (KnobLook, Style20HasNoOuterRingAndNeverABand)
{
    Rotary knob (V2LFSlider::ValueRing | V2LFSlider::ModActive, 0.5);
    // An amount well away from 0.5 would show a band if this style had one.
    knob.look.modulationAmount = 0.9f;
    const auto image = knob.paint ("knob-look-20");
    const float pointer = start + 0.5f * sweep;
    for (const float offset : { -0.2f, 0.0f, 0.2f })
        EXPECT_TRUE (near (Rotary::at (image, pointer + offset * sweep, 97.0f), juce::Colour (0xff808080))) << offset;
    EXPECT_EQ (countPixels (image, accent.brighter (0.4f), 4), 0);
    // The value ring fills from the start to the pointer.
    EXPECT_TRUE (near (Rotary::at (image, start + 0.25f * sweep, 89.0f), accent));
    EXPECT_TRUE (near (Rotary::at (image, start + 0.75f * sweep, 89.0f), juce::Colours::black));
}

TEST (KnobLook, BipolarValueRingFillsFromTheMiddle)
{
    {
        // At the middle value the fill has no length, so both halves stay black.
        Rotary middle (V2LFSlider::ValueRing | V2LFSlider::Bipolar, 0.5);
        const auto image = middle.paint ("knob-look-36-middle");
        for (const float at : { 0.1f, 0.4f, 0.6f, 0.9f })
            EXPECT_TRUE (near (Rotary::at (image, start + at * sweep, 89.0f), juce::Colours::black)) << at;
    }
    {
        // At the minimum the fill runs from the middle back to the start, which colours the lower
        // half and leaves the upper one black.
        Rotary minimum (V2LFSlider::ValueRing | V2LFSlider::Bipolar, 0.0);
        const auto image = minimum.paint ("knob-look-36-minimum");
        for (const float at : { 0.1f, 0.4f })
            EXPECT_TRUE (near (Rotary::at (image, start + at * sweep, 89.0f), accent)) << at;
        for (const float at : { 0.6f, 0.9f })
            EXPECT_TRUE (near (Rotary::at (image, start + at * sweep, 89.0f), juce::Colours::black)) << at;
    }
}

TEST (KnobLook, A60PixelKnobHasTheRingAndCapSizesOfItsRadius)
{
    // 60 x 60 with the 20-pixel band: the rotary area is 60 x 40, R = 20.
    Rotary knob (V2LFSlider::ModRing | V2LFSlider::ValueRing, 0.0, 60);
    // The constructor made it 60 by 80. Cutting the height to 60 leaves 40 for the knob, so height
    // now sets the radius instead of width.
    knob.slider.setSize (60, 60);
    knob.paint ("knob-look-60-x8", 8.0f);
    const auto image = knob.paint ("knob-look-60");
    const float cx = 30.0f, cy = 20.0f;
    const auto theme = [] (const char* n) { return quarn::getThemeColour (n); };

    // Up the column through the centre (distances 4.5 to 19.5 above it), away from the pointer.
    const auto column = [&] (int row) { return image.getPixelAt (29, row); };
    EXPECT_TRUE (near (column (15), theme ("dialCap")));     // the cap, 15 across
    EXPECT_TRUE (near (column (9), juce::Colour (0xff808080))); // between the rim (17 across) and the value ring
    EXPECT_TRUE (near (column (6), juce::Colours::black));   // the value ring, 12.6 to 14 out
    EXPECT_TRUE (near (column (3), juce::Colour (0xff808080)));
    EXPECT_TRUE (near (column (0), juce::Colours::black));   // the outer ring, 18 to 20 out

    // The pointer runs from 1 below the centre to 5 above it, turned to the start angle (216 degrees).
    const auto along = [&] (float distance) {
        const float angle = 1.2f * pi;
        // Rounding down picks the pixel that contains the point: distance 3 gives (28.2, 22.4),
        // which is pixel (28, 22).
        return image.getPixelAt ((int) std::floor (cx + distance * std::sin (angle)), (int) std::floor (cy - distance * std::cos (angle)));
    };
    EXPECT_TRUE (near (along (3.0f), theme ("dialIndicator")));
    // 6.5 is past the pointer's tip at 5 but still within the cap's radius of 7.5.
    EXPECT_TRUE (near (along (6.5f), theme ("dialCap")));
}

TEST (StepSliderLook, BarsGrowFromTheBottomOrTheMiddle)
{
    const Theme theme;
    V2ArpSlider look;
    const auto background = quarn::getThemeColour ("componentBackground");

    struct Case
    {
        juce::Slider::SliderStyle style;
        double minimum, maximum, value;
        const char* name;
    };
    // On a height of 100 pixels, -24 in -48 to 48 lies at row 75 and 24 at row 25, with bars
    // starting at row 50. In the unipolar case 0.5 fills from row 50 to the bottom. The range that
    // ends at zero gets no bar.
    for (const auto& c : { Case { juce::Slider::LinearBarVertical, -48.0, 48.0, -24.0, "step-look-bipolar-down" },
                           Case { juce::Slider::LinearBarVertical, -48.0, 48.0, 24.0, "step-look-bipolar-up" },
                           Case { juce::Slider::LinearVertical, 0.0, 1.0, 0.5, "step-look-unipolar" },
                           Case { juce::Slider::LinearBarVertical, -1.0, 0.0, -0.5, "step-look-range-ends-at-zero" } })
    {
        juce::Slider slider;
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (c.style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (20, 100);
        const auto image = writeSnapshot (slider, c.name);

        // Filled means different from the background, whatever colour the bar has. Column 10 is
        // the middle of the 20-pixel width.
        const auto filled = [&] (int y) { return ! near (image.getPixelAt (10, y), background, 2); };
        // The end of the name selects the checks, so a new case needs one of these endings or it
        // is expected to be blank.
        if (juce::String (c.name).endsWith ("down"))
        {
            EXPECT_FALSE (filled (45));
            EXPECT_TRUE (filled (55) && filled (70));
            EXPECT_FALSE (filled (80));
        }
        else if (juce::String (c.name).endsWith ("up"))
        {
            EXPECT_FALSE (filled (20));
            EXPECT_TRUE (filled (30) && filled (45));
            EXPECT_FALSE (filled (60));
        }
        else if (juce::String (c.name).endsWith ("unipolar"))
        {
            EXPECT_TRUE (filled (60) && filled (95));
            EXPECT_FALSE (filled (20));
        }
        else
        {
            // Inside the frame the framework draws round bar sliders without a text box.
            EXPECT_TRUE (isUniform (image, image.getBounds().reduced (1)));
        }
        slider.setLookAndFeel (nullptr);
    }
}
