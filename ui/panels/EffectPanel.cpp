/*
 * Links an effect panel to its parameters in both directions. A change from the processor enters
 * through the listener callback, passes the hand-off and ends in handleMessage, which runs the
 * derived panel's hook and repaints. A mouse press goes the other way: it opens an undo step and
 * gestures, drag events write values worked out from those stored at the press, and the release
 * closes the gestures. The list of held parameters ties these steps together, so each begun
 * gesture gets one end.
 */
#include "ui/panels/EffectPanel.h"

#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

#include <algorithm>

namespace quarn
{
// The hand-off's callback wraps index and value in a message and calls handleMessage directly, so
// both kinds of delivery share one path.
V2EffectPanel::V2EffectPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, const juce::String& title, juce::Colour accent)
    : V2ComponentHelper (e, p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    if (title.isNotEmpty())
    {
        titleLabel = createGreyLabel (title);
        // A press on the title starts a drag like one on the drawing.
        titleLabel->setInterceptsMouseClicks (false, false);
    }
    // Set before the knobs are made: each copies the accent.
    accentColour = accent;
}

V2EffectPanel::~V2EffectPanel()
{
    // Gestures still open from an unfinished drag are closed first. The parameters belong to the
    // processor and can outlive the panel, so it must also leave their listener lists before the
    // hand-off is destroyed.
    endDrag();
    for (auto* parameter : listened)
        parameter->removeListener (this);
}

void V2EffectPanel::createEnableButton (const juce::String& prefix)
{
    enableButton = createParameterButton (LookAndFeel::Marker::power(), prefix + " enable", -1, accentColour, getThemeColour ("buttonOff"));
    ownedComponents.add (enableButton);
    addAndMakeVisible (enableButton);
    enableButton->setClickingTogglesState (true);
    // Takes the starting state from the parameter without a notification, so building the panel
    // doesn't count as a click.
    enableButton->setToggleState ((int) getParameterValue (prefix, "enable") != 0, juce::dontSendNotification);
}

V2ParameterKnob* V2EffectPanel::createKnob (const juce::String& parameterId, int modulationDestination, int styleFlags,
                                            const juce::String& caption)
{
    // ownedComponents keeps the knob; the returned pointer is only borrowed and must not be
    // deleted.
    auto* knob = new V2ParameterKnob (editor, processor, parameterId, modulationDestination, styleFlags, caption, accentColour);
    ownedComponents.add (knob);
    addAndMakeVisible (knob);
    return knob;
}

juce::RangedAudioParameter* V2EffectPanel::listenTo (const juce::String& parameterId)
{
    auto* parameter = processor->getValueTreeState().getParameter (parameterId);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return nullptr;

    // The index is watched before the listener is added, so a change arriving straight after
    // registration is already expected.
    handOff.watch (parameter->getParameterIndex());
    parameter->addListener (this);
    listened.push_back (parameter);
    return parameter;
}

float V2EffectPanel::valueOf (const juce::RangedAudioParameter* parameter) { return parameter != nullptr ? parameter->getValue() : 0.0f; }

float V2EffectPanel::plainValueOf (const juce::RangedAudioParameter* parameter)
{
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void V2EffectPanel::placeEnableAndTitle()
{
    // Needs createEnableButton to have run, as the pointer is not checked; the title may be
    // missing.
    enableButton->setBounds (spacingX, spacingY, fontSize, fontSize);
    if (titleLabel != nullptr)
        titleLabel->setBounds (enableButton->getRight() + 4, spacingY, panelWidth, fontSize);
}

void V2EffectPanel::fillAndOutline (juce::Graphics& g, const juce::Path& path, float topAlpha)
{
    // The gradient spans the panel's height, not the path's, so a low curve starts out already
    // partly faded.
    g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (topAlpha), 0.0f, 0.0f, getThemeColour ("componentBackground").withAlpha (0.3f),
                                             0.0f, (float) panelHeight, false));
    g.fillPath (path);
    g.setColour (accentColour);
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

//==============================================================================
void V2EffectPanel::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2EffectPanel::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;

    parameterChangedOnMessageThread (change->parameterIndex, change->newValue);
    repaint();
}

//==============================================================================
void V2EffectPanel::beginDrag (const juce::MouseEvent& e, const std::vector<juce::RangedAudioParameter*>& parameters)
{
    // Closes gestures left from an earlier press, keeping begins and ends paired.
    endDrag();
    pressPosition = e.position;

    processor->beginUndoStep();

    for (auto* parameter : parameters)
        includeInDrag (parameter);
}

void V2EffectPanel::includeInDrag (juce::RangedAudioParameter* parameter)
{
    // A parameter already held keeps its first press value and gets no second gesture, even if it
    // is listed twice.
    if (parameter == nullptr
        || std::any_of (held.begin(), held.end(), [parameter] (const Held& h) { return h.parameter == parameter; }))
        return;

    held.push_back ({ parameter, parameter->getValue() });
    parameter->beginChangeGesture();
}

void V2EffectPanel::writeFromPress (juce::RangedAudioParameter* parameter, float offset)
{
    if (parameter == nullptr)
        return;

    // After this the search below must find an entry, so h can be dereferenced.
    includeInDrag (parameter);
    const auto h = std::find_if (held.begin(), held.end(), [parameter] (const Held& x) { return x.parameter == parameter; });
    // Counts from the press value, not the current one, so overshoot is not lost: pressed at 0.4,
    // an offset of 0.8 gives 1.0, and going back to 0.25 gives 0.65.
    const float value = ParameterChoices::clampFloat (h->pressValue + offset, 0.0f, 1.0f);

    if (! juce::approximatelyEqual (value, parameter->getValue()))
        parameter->setValueNotifyingHost (value);
}

void V2EffectPanel::endDrag()
{
    for (const auto& h : held)
        h.parameter->endChangeGesture();
    // Emptying the list makes a second call harmless.
    held.clear();
}

void V2EffectPanel::mouseDown (const juce::MouseEvent& e) { beginDrag (e, getDragParameters()); }

void V2EffectPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position != lastDragPosition && getWidth() > 0)
    {
        const auto targets = getDragTargets();
        const float w = (float) getWidth();
        // Screen y grows downwards, hence the minus. Both axes divide by the width: on a panel 200
        // wide, 50 pixels up adds 0.25.
        writeFromPress (targets.vertical, -(e.position.y - pressPosition.y) / w);
        writeFromPress (targets.horizontal, (e.position.x - pressPosition.x) / w);
    }
    lastDragPosition = e.position;
}

void V2EffectPanel::mouseUp (const juce::MouseEvent&) { endDrag(); }
} // namespace quarn
