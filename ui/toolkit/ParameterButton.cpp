/*
 * Keeps a button's toggle state in step with a parameter. Changes come in two ways that meet in
 * handleMessage: directly from handOff, or as a posted message after a preset load. The state is
 * set without notification, so following the parameter does not count as a click.
 */
#include "ui/toolkit/ParameterButton.h"

#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <cmath>

namespace quarn
{
V2ParameterButton::V2ParameterButton (TavorineAudioProcessorEditor* e, const juce::String& id, juce::AudioProcessorValueTreeState& tree,
                                      int value, juce::Colour onColour, juce::Colour offColour)
    : juce::TextButton (juce::String()),
      editor (e),
      buttonLook (onColour, offColour),
      parameterId (id),
      buttonValue (value),
      handOff ([this] (int index, float newValue) { handleMessage (AsyncCreateMessage (index, newValue)); })
{
    setLookAndFeel (&buttonLook);

    parameter = tree.getParameter (parameterId);
    // With an unknown id the button gets no text and follows nothing.
    if (parameter != nullptr)
    {
        setButtonText (parameter->getName (255));
        handOff.watch (parameter->getParameterIndex());
        parameter->addListener (this);
    }

    if (auto* manager = presetManager())
        manager->addListener (this);
}

V2ParameterButton::~V2ParameterButton()
{
    if (auto* manager = presetManager())
        manager->removeListener (this);
    if (parameter != nullptr)
        parameter->removeListener (this);
    // buttonLook is a member and is destroyed before the component base, so the component has to
    // let go of it first.
    setLookAndFeel (nullptr);
}

PresetManager* V2ParameterButton::presetManager() const
{
    if (editor != nullptr)
        if (auto* processor = dynamic_cast<TavorineAudioProcessor*> (editor->getAudioProcessor()))
            return &processor->getPresetManager();
    return nullptr;
}

void V2ParameterButton::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2ParameterButton::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;

    auto* processor = dynamic_cast<TavorineAudioProcessor*> (editor->getAudioProcessor());
    if (processor == nullptr)
        return;

    const float x = processor->getValueTreeState().getParameterRange (parameterId).convertFrom0to1 (change->newValue);
    // A choice is rounded because the conversion from 0..1 can land beside a whole number: 1.9999
    // still lights button 2. A toggle is not rounded, so 0.2 counts as on.
    const bool on = buttonValue == -1 ? x > 0.0f : (float) buttonValue == std::round (x);
    setToggleState (on, juce::dontSendNotification);
}

void V2ParameterButton::presetLoaded()
{
    // Always posted, so the refresh comes after everything the load itself changed.
    if (parameter != nullptr)
        postMessage (new AsyncCreateMessage (parameter->getParameterIndex(), parameter->getValue()));
}
} // namespace quarn
