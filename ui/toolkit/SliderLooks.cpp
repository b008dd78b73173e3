/*
 * Draws rotary dials and vertical sliders in the theme's colours. For a dial, style flags choose
 * the layers, which are painted from the outside in: a ring with the modulation range, a ring for
 * the value, then the cap with its pointer. They share one centre, radius and angle, so they stay
 * aligned. The constructors register default colours, and drawing reads them back through the
 * slider, so a single slider can override them.
 */
#include "ui/toolkit/SliderLooks.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn::LookAndFeel
{
namespace
{
    // A ring segment between two angles on a circle of that radius, as its own closed path.
    void fillRingSegment (juce::Graphics& g, float cx, float cy, float radius, float from, float to, juce::Colour colour)
    {
        juce::Path segment;
        // The last argument is the hole's share of the radius: 0.9 leaves a band a tenth of the
        // radius thick, or 3 pixels at radius 30.
        segment.addPieSegment (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f, from, to, 0.9f);
        segment.closeSubPath();
        g.setColour (colour);
        g.fillPath (segment);
    }

    bool isBarStyle (const juce::Slider& slider)
    {
        const auto style = slider.getSliderStyle();
        return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    }
} // namespace

V2LFSlider::V2LFSlider (int flags) : styleFlags (flags)
{
    setColour (juce::Slider::backgroundColourId, getThemeColour ("componentBackground"));
    setColour (juce::Slider::thumbColourId, getThemeColour ("dialIndicator"));
    setColour (juce::Slider::rotarySliderFillColourId, getThemeColour ("dialCap"));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff000000));
    setColour (arcFillColourId, getThemeColour ("dialArcFill"));
    setColour (modFillColourId, getThemeColour ("dialModFill"));
}

void V2LFSlider::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                                   float endAngle, juce::Slider& slider)
{
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;
    // The halving is done in integers, so a side of 45 gives a radius of 22.
    const float radius = (float) (juce::jmin (width, height) / 2);
    const float sweep = endAngle - startAngle;
    const float angle = startAngle + sliderPos * sweep;

    if ((styleFlags & ModRing) != 0)
    {
        fillRingSegment (g, cx, cy, radius, startAngle, endAngle, slider.findColour (arcFillColourId));

        if ((styleFlags & ModActive) != 0)
        {
            auto colour = slider.findColour (modFillColourId).brighter (0.4f);
            // Amounts below 0.5 are negative modulation and get a darker shade, since the span
            // itself looks the same for either sign.
            if (modulationAmount < 0.5f)
                colour = colour.darker (0.4f);

            // An amount of 0.5 means no modulation, and the span extends equally to both sides of
            // the value. With a sweep of 300 degrees, a position of 0.9 and an amount of 0.7,
            // angle is 270 past the start and m is 60, so the span runs from 210 to 330, cut to
            // 300 at the end of the dial.
            const float m = (modulationAmount - 0.5f) * sweep;
            const float a1 = juce::jlimit (startAngle, endAngle, angle - m);
            const float a2 = juce::jlimit (startAngle, endAngle, angle + m);
            fillRingSegment (g, cx, cy, radius, a1, angle, colour);
            fillRingSegment (g, cx, cy, radius, angle, a2, colour);
        }
    }

    if ((styleFlags & ValueRing) != 0)
    {
        // Drawn further in so that it clears the outer ring: at radius 30 that band ends at 27,
        // while this one runs from 24 to 21.6.
        const float r = radius - 6.0f;
        const auto background = slider.findColour (arcFillColourId);
        fillRingSegment (g, cx, cy, r, startAngle, endAngle, background);

        // A bipolar dial fills from the middle of its sweep: at position 0.25 the fill covers the
        // quarter of the sweep just before the middle, not the first quarter.
        const float base = (styleFlags & Bipolar) != 0 ? startAngle + 0.5f * sweep : startAngle;
        fillRingSegment (g, cx, cy, r, angle, endAngle, background);
        fillRingSegment (g, cx, cy, r, base, angle, slider.findColour (modFillColourId));
    }

    if ((styleFlags & (ModRing | ModActive | ValueRing | CapOnly | CapAlways)) != 0)
    {
        // rim and cap are used as diameters, not radii. At radius 30 they are 27 and 25, which
        // leaves an outline one pixel wide around the cap.
        const float rim = radius - 3.0f;
        const float cap = radius - 5.0f;
        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
        g.fillEllipse (cx - rim / 2.0f, cy - rim / 2.0f, rim, rim);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        g.fillEllipse (cx - cap / 2.0f, cy - cap / 2.0f, cap, cap);

        juce::Path pointer;
        // The pointer is built upright and then turned about the centre, as angle 0 points
        // straight up. At radius 30 it reaches from 10 pixels above the centre to 1 pixel above
        // it.
        pointer.addRectangle (cx - 1.0f, cy - 0.5f * radius + 5.0f, 2.0f, 0.3f * radius);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillPath (pointer, juce::AffineTransform::rotation (angle, cx, cy));
    }
}

juce::Label* V2LFSlider::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned label.
    auto* label = new SliderV2Label();
    const bool bar = isBarStyle (slider);

    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setFont (getSharedFont (16.0f));

    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // On bar styles the text lies over the bar, so the label has no background and the editor's is
    // partly see-through.
    label->setColour (juce::Label::backgroundColourId,
                      bar ? juce::Colours::transparentBlack : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId,
                      slider.findColour (juce::Slider::textBoxBackgroundColourId).withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));

    // Has to follow the general text colour set above, which it replaces for bars in the light
    // scheme.
    if (bar && getCurrentColourScheme() == getLightColourScheme())
        label->setColour (juce::Label::textColourId, juce::Colours::black.withAlpha (0.7f));

    return label;
}

juce::Slider::SliderLayout V2LFSlider::getSliderLayout (juce::Slider& slider)
{
    // Only the text box is replaced, by a strip 44 pixels high across the top; the slider's own
    // area stays as the base class worked it out.
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);
    layout.textBoxBounds = { 0, 0, slider.getWidth(), 44 };
    return layout;
}

//==============================================================================
V2ArpSlider::V2ArpSlider()
{
    setColour (juce::Slider::backgroundColourId, getThemeColour ("componentBackground"));
    setColour (juce::Slider::thumbColourId, getThemeColour ("buttonOn"));
    setColour (juce::Slider::trackColourId, getThemeColour ("waveform"));
}

void V2ArpSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (x, y, width, height);

    const auto top = slider.findColour (juce::Slider::thumbColourId);
    const auto bottom = slider.findColour (juce::Slider::trackColourId);
    // Marks the value with a bar two pixels high centred on sliderPos. It runs after the fill so
    // that the gradient does not cover it.
    const auto line = [&] {
        g.setColour (top);
        g.fillRoundedRectangle ((float) x, sliderPos - 1.0f, (float) width, 2.0f, 1.0f);
    };

    if (style == juce::Slider::LinearBarVertical)
    {
        // A range ending at 0 has no scale for the bar.
        const double maximum = slider.getMaximum();
        if (maximum == 0.0)
            return;

        // The zero line is at half height, and the value is scaled by the maximum alone. At height
        // 100 and maximum 12, a value of 6 gives q = 0.5 and fills from 25 to 50; a value of -6
        // fills from 50 to 75.
        const float t = 0.5f * (float) height;
        const float q = (float) (slider.getValue() / maximum);
        if (q >= 0.0f)
        {
            // The gradient spans the whole half rather than the filled part, so a given height has
            // the same colour whatever the value.
            g.setGradientFill (juce::ColourGradient (top, 0.0f, t, bottom, 0.0f, 0.0f, false));
            g.fillRect (juce::Rectangle<float> ((float) x, t - q * t, (float) width, q * t));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (top, 0.0f, t, bottom, 0.0f, (float) height, false));
            g.fillRect (juce::Rectangle<float> ((float) x, t, (float) width, -q * t));
        }
        line();
    }
    else if (style == juce::Slider::LinearVertical)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) height, false));
        // This style fills from the handle down to the bottom edge: with y = 0, height 100 and
        // sliderPos 30, it covers 30 to 100.
        g.fillRect (juce::Rectangle<float> ((float) x, sliderPos, (float) width, (float) (y + height) - sliderPos));
        line();
    }
}
} // namespace quarn::LookAndFeel
