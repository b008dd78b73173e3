/*
 * Builds the voice controls and keeps their visibility in step with two parameters, polyphony and
 * midi mode. Both are listened to, and their changes go through the hand-off to handleMessage,
 * which shows or hides the legato button or rearranges the bend captions and ranges. The
 * constructor applies the same rules once to the starting values. A click on the legato button
 * also writes the legato parameters of three more envelopes. Layout works from left to right,
 * taking positions from controls already placed.
 */
#include "ui/editor/VoicesPanel.h"

#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"

namespace quarn
{
V2Voices::V2Voices (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    titleLabel = createGreyLabel ("VOICES");
    accentColour = getThemeColour ("source4");

    polyButton = addButton ("poly", "polyphony", 1);
    monoButton = addButton ("mono", "polyphony", 0);
    midiButton = addButton ("midi", "midi mode", 0);
    mpeButton = addButton ("mpe", "midi mode", 1);

    // Each pair is one radio group drawn as one joined control; the panel also follows both.
    const auto pair = [this] (const char* id, int group, V2ParameterButton& right, int rightValue, V2ParameterButton& left) {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        handOff.watch (parameter->getParameterIndex());
        parameter->addListener (this);
        const int value = (int) parameter->convertFrom0to1 (parameter->getValue());
        // The names right and left mean the joined edge, not the place: poly is passed as right,
        // is joined on its right edge and sits to the left of mono. The second state is the
        // negation of the first, so exactly one button of a pair starts switched on.
        configureToggleButton (right, group, value == rightValue, juce::Button::ConnectedOnRight);
        configureToggleButton (left, group, value != rightValue, juce::Button::ConnectedOnLeft);
        return parameter;
    };
    polyphony = pair ("polyphony", 1, *polyButton, 1, *monoButton);
    midiMode = pair ("midi mode", 2, *midiButton, 0, *mpeButton);
    const bool mono = (int) polyphony->convertFrom0to1 (polyphony->getValue()) == 0;

    const float legato = getParameterValue ("EG1", "legato");
    legatoButton = addButton ("legato", "EG1 legato", -1);
    legatoButton->setClickingTogglesState (true);
    // Truncation makes a fraction such as 0.9 count as off. The state is set without a
    // notification, so building the panel does not act like a click.
    legatoButton->setToggleState ((int) legato != 0, juce::dontSendNotification);
    // Legato is offered only in mono, the polyphony value 0; handleMessage keeps this up later.
    legatoButton->setVisible (mono);

    glideKnob = new V2ParameterKnob (editor, processor, "portamento", Destinations::none, LookAndFeel::V2LFSlider::Plain, "Glide", accentColour);
    ownedComponents.add (glideKnob);
    addAndMakeVisible (glideKnob);

    const float glide = getParameterValue ({}, "portamento control");
    glideSwitch = addButton (LookAndFeel::Marker::power(), "portamento control", -1);
    glideSwitch->setClickingTogglesState (true);
    glideSwitch->setToggleState ((int) glide != 0, juce::dontSendNotification);

    bendDownCaption.reset (createCentredLabel ("Down"));
    bendDownCaption->setJustificationType (juce::Justification::left);
    bendDownCaption->setInterceptsMouseClicks (false, false);
    bendUpCaption.reset (createCentredLabel ("Up"));
    bendUpCaption->setJustificationType (juce::Justification::right);
    bendUpCaption->setInterceptsMouseClicks (false, false);

    bendUpRange = std::make_unique<V2ParameterRange> (editor, processor, "bendup", V2ParameterRange::withArrows, accentColour, false);
    addAndMakeVisible (*bendUpRange);
    bendDownRange = std::make_unique<V2ParameterRange> (editor, processor, "benddown", V2ParameterRange::withArrows, accentColour, false);
    addAndMakeVisible (*bendDownRange);

    // Runs last because it changes the captions and ranges created just above, and takes the
    // normalised value.
    applyMidiMode (midiMode->getValue());
}

V2Voices::~V2Voices()
{
    // Listeners go first, so that no parameter change arrives while the members are being
    // destroyed.
    polyphony->removeListener (this);
    midiMode->removeListener (this);
    bendDownRange.reset();
    bendUpRange.reset();
    bendUpCaption.reset();
    bendDownCaption.reset();
}

V2ParameterButton* V2Voices::addButton (const juce::String& text, const juce::String& parameterId, int buttonValue)
{
    auto* button = createParameterButton (text, parameterId, buttonValue, accentColour, getThemeColour ("buttonOff"));
    ownedComponents.add (button);
    addAndMakeVisible (button);
    return button;
}

void V2Voices::buttonClicked (juce::Button* button)
{
    V2ComponentHelper::buttonClicked (button);
    if (button != legatoButton)
        return;

    // The other three envelopes follow in the same undo step, each write in a gesture of its own.
    const float value = legatoButton->getToggleState() ? 1.0f : 0.0f;
    // setValueNotifyingHost expects 0 to 1, hence the conversion; an id without a parameter is
    // skipped.
    for (const char* id : { "EG2 legato", "EG3 legato", "EG4 legato" })
        if (auto* parameter = processor->getValueTreeState().getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
}

void V2Voices::applyMidiMode (float value)
{
    // The value is normalised, so 0.5 separates the two modes. In mpe one centred caption and the
    // down range remain, and the up pair is hidden.
    const bool mpe = value >= 0.5f;
    bendDownCaption->setText (mpe ? "Bend" : "Down", juce::dontSendNotification);
    bendDownCaption->setJustificationType (mpe ? juce::Justification::centred : juce::Justification::left);
    bendUpCaption->setVisible (! mpe);
    bendUpRange->setVisible (! mpe);
}

void V2Voices::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2Voices::handleMessage (const juce::Message& message)
{
    // Foreign message types give a null cast and are dropped, as is everything when there is no
    // editor.
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;

    // Normalised too: 0 is mono and 1 is poly, so below 0.5 the legato button shows.
    if (change->parameterIndex == polyphony->getParameterIndex())
        legatoButton->setVisible (change->newValue < 0.5f);
    else if (change->parameterIndex == midiMode->getParameterIndex())
        applyMidiMode (change->newValue);
}

// A hidden component keeps its bounds, so the size is the same in mpe, where the up range is
// hidden.
juce::Rectangle<int> V2Voices::getContentBounds() { return { getX(), getY(), bendUpRange->getRight(), bendUpRange->getBottom() }; }

void V2Voices::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    paintEdges (g, bottomEdge);
}

void V2Voices::resized()
{
    updateLayoutMetrics();
    const int px = spacingX, py = spacingY, f = fontSize, k = knobSize;
    const int t = placeTitle();

    // Aligns the switch with the knob's bottom edge: with k = 40 and f = 12 it starts at t + 28
    // and ends at t + 40.
    glideSwitch->setBounds (px, t + k - f, f, f);
    glideKnob->setBounds (glideSwitch->getRight(), t, k, k);

    const int b = (int) ((float) f * 3.3f);
    midiButton->setBounds (glideKnob->getRight(), py, b, f);
    mpeButton->setBounds (midiButton->getRight(), py, b, f);
    polyButton->setBounds (glideKnob->getRight(), midiButton->getBottom() + 2, b, f);
    monoButton->setBounds (polyButton->getRight(), polyButton->getY(), b, f);
    legatoButton->setBounds (monoButton->getX(), monoButton->getBottom() + 2, b, f);

    const int r = (int) ((float) f * 3.75f);
    bendDownRange->setBounds (glideKnob->getRight() + 2, glideSwitch->getY(), r, f);
    bendUpRange->setBounds (bendDownRange->getRight() + 8, glideSwitch->getY(), r, f);

    // The ranges have laid out their value buttons by now.
    bendDownCaption->setBounds (bendDownRange->getX(), bendDownRange->getY() - f - 2, 2 * bendDownRange->getValueButton().getWidth(), f);
    bendUpCaption->setBounds (bendUpRange->getX(), bendUpRange->getY() - f - 2, 2 * bendUpRange->getValueButton().getWidth(), f);
}
} // namespace quarn
