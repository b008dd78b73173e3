/*
 * Lays out the controls of one filter, three knobs in a row with two switches beside them. The
 * constructor binds each control to its parameter and sets the switches from the current values.
 * After that, resized places the controls from left to right, each starting at its neighbour's
 * right edge, and getContentBounds reads the extent back from the last ones.
 */
#include "ui/editor/FilterPanel.h"

#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
namespace
{
    constexpr int modulatedUnipolar = LookAndFeel::V2LFSlider::Modulatable;
} // namespace

V2Filter::V2Filter (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    titleLabel = createGreyLabel ("FILTER");
    accentColour = getThemeColour ("source1");

    // Every knob is modulatable and differs only in parameter, destination and caption. The class
    // keeps raw pointers to them besides the entries in ownedComponents.
    const auto knob = [this] (const char* id, int destination, const char* caption) {
        auto* k = new V2ParameterKnob (editor, processor, id, destination, modulatedUnipolar, caption, accentColour);
        ownedComponents.add (k);
        addAndMakeVisible (k);
        return k;
    };

    modeKnob = knob ("FLT1 mode", Destinations::filterMulti, "Multi");
    passSwitch = makeSwitch ("bp", "BP");
    slopeSwitch = makeSwitch ("4pole", "24dB");
    cutoffKnob = knob ("FLT1 cutoff", Destinations::filterCutoff, "Cutoff");
    resonanceKnob = knob ("FLT1 res", Destinations::filterResonance, "Res");
}

V2ParameterButton* V2Filter::makeSwitch (const juce::String& name, const juce::String& text)
{
    // Truncated: a value between the steps reads as the step below.
    const float value = getParameterValue ("FLT1", name);
    auto* button = createParameterButton (text, parameterIdOf ("FLT1", name), -1, accentColour, getThemeColour ("buttonOff"));
    button->setClickingTogglesState (true);
    // 0.9 gives off and 1.0 gives on. No notification is sent, as this only mirrors the value and
    // is not a click.
    button->setToggleState ((int) value != 0, juce::dontSendNotification);
    ownedComponents.add (button);
    addAndMakeVisible (button);
    return button;
}

// Meaningful only after resized. The position is in the parent's coordinates, while width and
// height are the children's edges in this panel's own.
juce::Rectangle<int> V2Filter::getContentBounds()
{
    return { getX(), getY(), passSwitch->getRight(), resonanceKnob->getBottom() };
}

void V2Filter::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    paintEdges (g, bottomEdge | rightEdge);
}

void V2Filter::resized()
{
    updateLayoutMetrics();
    const int px = spacingX, f = fontSize, k = knobSize;
    const int t = placeTitle();

    modeKnob->setBounds (px, t, k, k);
    cutoffKnob->setBounds (modeKnob->getRight(), t, k, k);
    resonanceKnob->setBounds (cutoffKnob->getRight(), t, k, k);

    // With a font size of 16 the switches are 40 wide and 16 high, and the second starts 18 below
    // the first. With a spacing of 10 and knobs of 60 the row ends at 10 + 180 + 40 = 230.
    const int s = (int) ((double) f * 2.5);
    passSwitch->setBounds (resonanceKnob->getRight(), t, s, f);
    slopeSwitch->setBounds (resonanceKnob->getRight(), passSwitch->getBottom() + 2, s, f);
}
} // namespace quarn
