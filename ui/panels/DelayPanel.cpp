/*
 * Builds the delay controls and draws both channels as fading bars. Two knobs share one place on
 * each side, and the side's sync parameter decides which of them shows, which parameter a drag
 * writes and which value sets the drawing. The constructor needs the knobs and the sync parameters
 * before it can choose the visible knobs; later sync changes arrive through
 * parameterChangedOnMessageThread().
 */
#include "ui/panels/DelayPanel.h"

#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
namespace
{
    constexpr int plainStyle = LookAndFeel::V2LFSlider::Plain;
}

V2Delay::V2Delay (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2EffectPanel (e, p, "DELAY", getThemeColour ("source3"))
{
    createEnableButton ("MFX_DLY");
    leftTimeKnob = createKnob ("MFX_DLY delay left", Destinations::none, plainStyle, "Delay Left");
    leftDivisionKnob = createKnob ("MFX_DLY delay left sync", Destinations::none, plainStyle, "Delay Left");
    rightTimeKnob = createKnob ("MFX_DLY delay right", Destinations::none, plainStyle, "Delay Right");
    rightDivisionKnob = createKnob ("MFX_DLY delay right sync", Destinations::none, plainStyle, "Delay Right");
    feedbackKnob = createKnob ("MFX_DLY feedback", Destinations::none, plainStyle, "Feedback");
    mixKnob = createKnob ("MFX_DLY mix", Destinations::none, plainStyle, "Mix");

    syncLeftButton = createSyncButton ("sync left", "MFX_DLY sync left");
    syncRightButton = createSyncButton ("sync right", "MFX_DLY sync right");

    leftTime = listenTo ("MFX_DLY delay left");
    leftDivision = listenTo ("MFX_DLY delay left sync");
    syncLeft = listenTo ("MFX_DLY sync left");
    rightTime = listenTo ("MFX_DLY delay right");
    rightDivision = listenTo ("MFX_DLY delay right sync");
    syncRight = listenTo ("MFX_DLY sync right");

    showSideKnobs (*leftTimeKnob, *leftDivisionKnob, (int) plainValueOf (syncLeft));
    showSideKnobs (*rightTimeKnob, *rightDivisionKnob, (int) plainValueOf (syncRight));

    feedback = listenTo ("MFX_DLY feedback");
}

// ownedComponents takes the button over, so callers must not delete the returned pointer. The
// toggle takes the parameter's value without a notification, so that building the panel does not
// act like a click.
V2ParameterButton* V2Delay::createSyncButton (const juce::String& text, const juce::String& parameterId)
{
    auto* button = createParameterButton (text, parameterId, -1, accentColour, getThemeColour ("buttonOff"));
    ownedComponents.add (button);
    addAndMakeVisible (button);
    button->setClickingTogglesState (true);
    button->setToggleState ((int) getParameterValue ({}, parameterId) != 0, juce::dontSendNotification);
    return button;
}

void V2Delay::showSideKnobs (V2ParameterKnob& time, V2ParameterKnob& division, int syncValue)
{
    time.setVisible (syncValue == 0);
    division.setVisible (syncValue != 0);
}

juce::RangedAudioParameter* V2Delay::leftTarget() const { return (int) plainValueOf (syncLeft) > 0 ? leftDivision : leftTime; }
juce::RangedAudioParameter* V2Delay::rightTarget() const { return (int) plainValueOf (syncRight) > 0 ? rightDivision : rightTime; }

void V2Delay::parameterChangedOnMessageThread (int parameterIndex, float newValue)
{
    // newValue is normalised to 0..1, so it is converted to the plain value before the knobs are
    // chosen.
    if (syncLeft != nullptr && parameterIndex == syncLeft->getParameterIndex())
        showSideKnobs (*leftTimeKnob, *leftDivisionKnob, (int) syncLeft->convertFrom0to1 (newValue));
    if (syncRight != nullptr && parameterIndex == syncRight->getParameterIndex())
        showSideKnobs (*rightTimeKnob, *rightDivisionKnob, (int) syncRight->convertFrom0to1 (newValue));
}

// If the end would fall before the start, juce::Range moves it up to the start; the span is then
// empty and drags do nothing.
juce::Range<float> V2Delay::getDrawingSpan() const
{
    return { (float) (10 * spacingX), (float) (leftTimeKnob->getX() - knobSize / 2) };
}

void V2Delay::mouseDrag (const juce::MouseEvent& e)
{
    // A repeated event at the same position is skipped, and the size checks keep the divisions
    // below from dividing by zero.
    if (getDrawingSpan().contains (e.position.x) && e.position != lastDragPosition && getWidth() > 0 && getHeight() > 0)
    {
        // Offsets are measured from the press and not from the last event, so they must not be
        // summed. In a panel 400 wide and 200 high, 50 pixels up gives the feedback +0.25 and 100
        // pixels to the right gives both sides +0.25. The sign is turned because y grows
        // downwards.
        writeFromPress (feedback, -(e.position.y - pressPosition.y) / (float) getHeight());
        const float offset = (e.position.x - pressPosition.x) / (float) getWidth();
        writeFromPress (leftTarget(), offset);
        writeFromPress (rightTarget(), offset);
    }
    lastDragPosition = e.position;
}

//==============================================================================
void V2Delay::paintChannel (juce::Graphics& g, float x, bool towardsLeft, float firstStep, int bars) const
{
    // bars is a divisor and must be at least 1. Five bars give t = 0.8, so a first height of 50
    // shrinks to 40, 32, 25 and 20, cut to whole pixels at each step.
    const float t = (float) (bars - 1) / (float) bars;
    const float cy = (float) (panelHeight / 2), barWidth = (float) (2 * spacingX), bottom = (float) panelHeight;
    const auto background = getThemeColour ("componentBackground");
    int h = panelHeight / 4;

    for (int j = 0; j < bars; ++j)
    {
        const juce::Rectangle<float> upper (x, cy - (float) h, barWidth, (float) h), lower (x, cy, barWidth, (float) h);
        g.setColour (accentColour);
        g.drawRect (upper, 1.0f);
        // The gradient fades towards the panel's bottom and not the bar's, so short bars show just
        // a part of it.
        g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (0.4f), 0.0f, 0.0f, background, 0.0f, bottom, false));
        g.fillRect (upper);
        g.setColour (accentColour);
        g.drawRect (lower, 1.0f);
        g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (0.4f), 0.0f, (float) h, background, 0.0f, bottom, false));
        g.fillRect (lower);

        // The first gap alone carries the side's time or division; later bars follow at a fixed
        // three spacings. A bar is two spacings wide, which leaves one spacing free between those.
        const float step = j == 0 ? firstStep : (float) (3 * spacingX);
        x += towardsLeft ? -step : step;
        h = (int) ((float) h * t);
    }
}

void V2Delay::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);

    const float cy = (float) (panelHeight / 2);
    g.setColour (getThemeColour ("textDark"));
    g.drawLine ((float) (10 * spacingX), cy, (float) leftTimeKnob->getX(), cy, 1.0f);
    g.setColour (accentColour);

    // Feedback 0 gives 1 bar, 0.5 gives 11 and 1 gives 21; the added 1 keeps the count valid as a
    // divisor in paintChannel().
    const int bars = (int) (valueOf (feedback) * 20.0f + 1.0f);
    const auto firstStep = [this] (const juce::RangedAudioParameter* target) {
        // With a spacing of 6 the first step is 18 pixels at value 0, 27 at 0.5 and 36 at 1.
        return (float) (int) ((float) spacingX * valueOf (target) * 3.0f + (float) (3 * spacingX));
    };
    // The left channel starts at the left end and runs right, the right channel starts at the
    // other end and runs left, so long echoes can overlap.
    paintChannel (g, (float) (10 * spacingX), false, firstStep (leftTarget()), bars);
    paintChannel (g, (float) (leftTimeKnob->getX() - knobSize / 2), true, firstStep (rightTarget()), bars);

    paintEdges (g, rightEdge);
}

void V2Delay::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight, px = spacingX, f = fontSize, k = knobSize;
    placeEnableAndTitle();

    // With a panel 500 wide and 220 high, knobs of 60 and a vertical spacing of 10, the columns
    // start at 380 and 440, the time knobs at y = 90 and the lower row at 150.
    const int x0 = w - 2 * k, rowY = h - (spacingY + k);
    leftTimeKnob->setBounds (x0, rowY - k, k, k);
    leftDivisionKnob->setBounds (leftTimeKnob->getBounds());
    rightTimeKnob->setBounds (leftTimeKnob->getRight(), rowY - k, k, k);
    rightDivisionKnob->setBounds (rightTimeKnob->getBounds());
    feedbackKnob->setBounds (x0, rowY, k, k);
    mixKnob->setBounds (feedbackKnob->getRight(), rowY, k, k);

    // Needs placeEnableAndTitle() to have run, since the title's position sets the button row.
    const int buttonY = titleLabel->getBottom() + 4;
    syncLeftButton->setBounds (leftTimeKnob->getX(), buttonY, k - px, f);
    syncRightButton->setBounds (rightTimeKnob->getX() + 2, buttonY, k - px, f);
}
} // namespace quarn
