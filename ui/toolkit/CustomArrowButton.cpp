/*
 * Draws a chevron button: the constructor builds and turns the chevron once, and each paint fits
 * it to the button's current size.
 */
#include "ui/toolkit/CustomArrowButton.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2CustomArrowButton::V2CustomArrowButton (const juce::String& name, float d, juce::Colour stroke, const juce::Colour& pressed)
    : juce::Button (name), strokeColour (stroke), pressedColour (pressed), direction (d)
{
    // Each arm is a closed two-point path from the left tip at (0, 0.5); at direction 0.25 the
    // quarter turn about the centre moves that tip to (0.5, 0), so it points up.
    chevron.startNewSubPath (0.0f, 0.5f);
    chevron.lineTo (0.5f, 0.0f);
    chevron.closeSubPath();
    chevron.startNewSubPath (0.0f, 0.5f);
    chevron.lineTo (0.5f, 1.0f);
    chevron.closeSubPath();
    chevron.applyTransform (juce::AffineTransform::rotation (direction * juce::MathConstants<float>::twoPi, 0.5f, 0.5f));
}

void V2CustomArrowButton::paintButton (juce::Graphics& g, bool, bool down)
{
    g.fillAll (down ? pressedColour : getThemeColour ("buttonOff"));

    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> area (0.25f * w, 0.25f * h, 0.4f * w, 0.4f * h);
    // Fitting to an empty area would flatten the stored path for good, as later paints start from
    // it.
    if (area.isEmpty())
        return;

    // Rescaled in place: the path keeps the shape of the last paint, whatever size that had.
    chevron.applyTransform (chevron.getTransformToScaleToFit (area, false));
    g.setColour (strokeColour);
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}
} // namespace quarn
