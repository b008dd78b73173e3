/*
 * Turns arrow clicks into single steps of one parameter and shows the result as a number. A click
 * reads the current octave, limits the new one and writes it to the parameter. The label is not
 * touched there: it changes when the parameter reports back through handOff, so clicks and host
 * automation share one path.
 */
#include "ui/toolkit/OctaveStepper.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/LookAndFeel.h"

namespace quarn
{
V2OctaveStepper::V2OctaveStepper (TavorineAudioProcessor* p, juce::Colour pressedColour)
    : processor (p),
      downArrow ("down", 0.0f, getThemeColour ("text"), pressedColour),
      upArrow ("up", 0.5f, getThemeColour ("text"), pressedColour),
      handOff ([this] (int, float value) { show (value); })
{
    parameter = processor->getValueTreeState().getParameter (parameterId);
    jassert (parameter != nullptr);
    // The slot has to exist before the listener is registered, since a change from another thread
    // that finds no slot is dropped.
    handOff.watch (parameter->getParameterIndex());
    parameter->addListener (this);

    downArrow.onClick = [this] { stepDown(); };
    addAndMakeVisible (downArrow);
    upArrow.onClick = [this] { stepUp(); };
    addAndMakeVisible (upArrow);

    label.setFont (getSharedFont (16.0f));
    label.setColour (juce::Label::textColourId, getThemeColour ("text"));
    label.setJustificationType (juce::Justification::centred);
    show (parameter->getValue());
    addAndMakeVisible (label);
}

V2OctaveStepper::~V2OctaveStepper() { parameter->removeListener (this); }

int V2OctaveStepper::currentOctave() const { return (int) parameter->convertFrom0to1 (parameter->getValue()); }

void V2OctaveStepper::stepDown()
{
    const int start = (int) parameter->getNormalisableRange().start;
    write (juce::jmax (start, currentOctave() - 1));
}

void V2OctaveStepper::stepUp()
{
    const int end = (int) parameter->getNormalisableRange().end;
    int octave = currentOctave() + 1;
    // With an end of 9, octave 8 gives 9 and is set back to 8.
    if (octave >= end)
        octave = end - 1;
    write (octave);
}

void V2OctaveStepper::write (int octave)
{
    processor->beginUndoStep();

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) octave));
    parameter->endChangeGesture();
}

void V2OctaveStepper::show (float normalisedValue)
{
    label.setText (juce::String ((int) parameter->convertFrom0to1 (normalisedValue)), juce::dontSendNotification);
}

void V2OctaveStepper::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2OctaveStepper::resized()
{
    const int w = getWidth(), h = getHeight();
    downArrow.setBounds (0, 0, h, h);
    // At 100 by 20 the label gets x 20 to 80. When the two arrows need more than the whole width,
    // it gets 0 instead of a negative width.
    label.setBounds (h, 0, juce::jmax (0, w - 2 * h), h);
    upArrow.setBounds (w - h, 0, h, h);
}
} // namespace quarn
