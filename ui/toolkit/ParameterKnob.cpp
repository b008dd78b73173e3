/*
 * Ties a rotary slider and an editable caption to one parameter and shows the modulation routed to
 * it. Input goes from the slider or the text editor to the parameter. The parameter's report comes
 * back through handOff to handleMessage, which updates slider and label without notification, so
 * the circle ends there. The label normally shows the caption, shows the value for captionHoldMs
 * after a change, and becomes a text field when clicked. The parameter deals in normalised values,
 * the slider in plain ones.
 */
#include "ui/toolkit/ParameterKnob.h"

#include "core/ApproxEqual.h"
#include "core/NumberText.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"

#include <cmath>

namespace quarn
{
namespace
{
    // Route 0 with the suffix enable gives the id "MM0 enable".
    juce::String routeId (int route, const char* suffix) { return "MM" + juce::String (route) + " " + suffix; }
} // namespace

V2ParameterKnob::V2ParameterKnob (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, const juce::String& id, int destination,
                                  int styleFlags, const juce::String& givenCaption, const juce::Colour& accent)
    : parameterId (id),
      modulationDestination (destination),
      editor (e),
      processor (p),
      captionLook (getThemeColour ("text")),
      rotaryLook (styleFlags),
      accentColour (accent),
      handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    rotaryLook.setColour (LookAndFeel::modFillColourId, accentColour);

    parameter = tree().getParameter (parameterId);
    jassert (parameter != nullptr);
    handOff.watch (parameter->getParameterIndex());
    parameter->addListener (this);
    const auto range = tree().getParameterRange (parameterId);

    slider = std::make_unique<V2Slider>();
    slider->setLookAndFeel (&rotaryLook);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 20, 20);

    caption = givenCaption.isNotEmpty() ? givenCaption : parameter->getName (255);
    slider->setName (caption);

    // The range has to be set before the value, because the slider clips a value to the range it
    // has at that moment.
    slider->setRange (range.start, range.end, range.interval);
    slider->setSliderSnapsToMousePosition (false);
    slider->addListener (this);
    slider->setValue (range.convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);

    // The default is given in plain units, like the slider's own value. A single click with Alt
    // held resets the knob as well.
    slider->setDoubleClickReturnValue (true, range.convertFrom0to1 (parameter->getDefaultValue()), juce::ModifierKeys::altModifier);

    slider->setTooltip (caption);
    slider->setScrollWheelEnabled (false);
    slider->setSkewFactor (range.skew, false);
    slider->setPopupMenuEnabled (true);
    // A step of 1 means whole numbers, shown as 5; with another step two decimals are shown, as in
    // 0.25.
    slider->setNumDecimalPlacesToDisplay (approximatelyEqual (range.interval, 1.0f) ? 0 : 2);
    addAndMakeVisible (*slider);

    captionLabel = std::make_unique<CaptionLabel>();
    captionLabel->setText (caption, juce::dontSendNotification);
    captionLabel->setLookAndFeel (&captionLook);
    captionLabel->setFont (getSharedFont (14.0f));
    captionLabel->setColour (juce::Label::textColourId, getThemeColour ("text"));
    captionLabel->setJustificationType (juce::Justification::horizontallyCentred);
    // A single click opens the editor, and losing the focus keeps the typed text instead of
    // discarding it.
    captionLabel->setEditable (true, false, false);
    captionLabel->addListener (this);
    captionLabel->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    addAndMakeVisible (*captionLabel);

    // Destination 0 marks a knob that follows no route. Its route pointers are not filled in, so
    // the destructor and handleMessage test the same condition before they use them.
    if (modulationDestination != 0)
    {
        for (int k = 0; k < numRoutes; ++k)
        {
            routeEnable[(size_t) k] = tree().getParameter (routeId (k, "enable"));
            routeDestination[(size_t) k] = tree().getParameter (routeId (k, "destination"));
            routeIntensity[(size_t) k] = tree().getParameter (routeId (k, "intensity"));
            for (auto* route : { routeEnable[(size_t) k], routeDestination[(size_t) k], routeIntensity[(size_t) k] })
            {
                jassert (route != nullptr);
                handOff.watch (route->getParameterIndex());
                route->addListener (this);
            }
        }
    }

    if (auto* manager = presetManager())
        manager->addListener (this);
    if (editor != nullptr)
        editor->addListener (this);
}

V2ParameterKnob::~V2ParameterKnob()
{
    stopTimer (captionTimer);
    parameter->removeListener (this);
    slider->removeListener (this);
    // The looks are members of the knob, so slider and label let go of them before any member is
    // destroyed.
    slider->setLookAndFeel (nullptr);
    captionLabel->removeListener (this);
    captionLabel->setLookAndFeel (nullptr);

    if (modulationDestination != 0)
        for (int k = 0; k < numRoutes; ++k)
            for (auto* route : { routeEnable[(size_t) k], routeDestination[(size_t) k], routeIntensity[(size_t) k] })
                route->removeListener (this);

    if (auto* manager = presetManager())
        manager->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);

    captionLabel.reset();
    slider.reset();
}

juce::AudioProcessorValueTreeState& V2ParameterKnob::tree() const { return processor->getValueTreeState(); }

PresetManager* V2ParameterKnob::presetManager() const { return processor != nullptr ? &processor->getPresetManager() : nullptr; }

void V2ParameterKnob::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    captionLabel->setText (newName, juce::dontSendNotification);
    caption = newName;
}

void V2ParameterKnob::setValueAvailable (bool available)
{
    if (captionLabel == nullptr)
        return;
    valueAvailable = available;
    updateValueLabel();
}

void V2ParameterKnob::updateValueLabel()
{
    captionLabel->setText (valueAvailable ? caption : juce::String ("n / a"), juce::dontSendNotification);
}

juce::String V2ParameterKnob::getValueText (float value01) const
{
    if (! valueAvailable)
        return "n / a";

    const auto unit = parameter->getLabel();
    // The percentage comes from the normalised value, not the plain one: 0.256 gives 25.6, shown
    // as "26%".
    if (unit == "%")
        return juce::String ((int) std::round (value01 * 100.0f)) + unit;
    return parameter->getText (value01, 255) + unit;
}

// Gives the same number as getValueText but leaves the unit out, so the user edits digits only;
// editorHidden supplies what the conversion needs.
juce::String V2ParameterKnob::getEditText (float value01) const
{
    if (! valueAvailable)
        return "n / a";

    if (parameter->getLabel() == "%")
        return juce::String ((int) std::round (value01 * 100.0f));
    return parameter->getText (value01, 255);
}

void V2ParameterKnob::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2ParameterKnob::removeListener (Listener* listener) { listeners.remove (listener); }

void V2ParameterKnob::resized()
{
    // The slider fills the whole knob and the caption lies over its lower part, at y 72 to 92 for
    // a height of 100. The caption was added after the slider and is therefore drawn on top.
    captionLabel->setBounds (0, getHeight() - 28, getWidth(), 20);
    slider->setBounds (0, 0, getWidth(), getHeight());
}

float V2ParameterKnob::sliderValue01() const { return parameter->convertTo0to1 ((float) slider->getValue()); }

//==============================================================================
void V2ParameterKnob::sliderDragStarted (juce::Slider*)
{
    // One undo step covers the whole drag, as sliderValueChanged does not begin another. The
    // gesture opened here is closed in sliderDragEnded.
    processor->beginUndoStep();
    parameter->beginChangeGesture();
    listeners.call ([this] (Listener& l) { l.knobDragStarted (this); });
}

void V2ParameterKnob::sliderValueChanged (juce::Slider*)
{
    const float value = sliderValue01();
    // Compared as normalised values. A slider event that leaves the parameter where it is tells
    // neither the host nor the listeners.
    if (approximatelyEqual (value, parameter->getValue()))
        return;

    captionLabel->setText (getValueText (value), juce::dontSendNotification);
    // On the message thread the report comes back through handleMessage before this call returns,
    // and that starts the timer which later restores the caption.
    parameter->setValueNotifyingHost (value);

    // A listener may delete the knob during the round; the checker then ends it before the next
    // call.
    const juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this] (Listener& l) { l.knobValueChanged (this); });
}

void V2ParameterKnob::sliderDragEnded (juce::Slider*)
{
    parameter->endChangeGesture();
    listeners.call ([this] (Listener& l) { l.knobDragEnded (this); });
}

//==============================================================================
void V2ParameterKnob::editorShown (juce::Label*, juce::TextEditor& textEditor)
{
    captionLabel->dismissed = false;
    // The gesture stays open while the text is edited. editorHidden has to close it on every path,
    // also after Escape.
    parameter->beginChangeGesture();
    textEditor.setText (getEditText (sliderValue01()), false);
    textEditor.selectAll();
}

void V2ParameterKnob::editorHidden (juce::Label*, juce::TextEditor& textEditor)
{
    const auto typed = textEditor.getText();
    const auto unit = parameter->getLabel();

    // Escape, or text without a number, leaves the value as it is.
    if (! captionLabel->dismissed && startsWithNumber (typed))
    {
        // getValueForText needs the text in the form the parameter itself reads. With a % unit,
        // typed 50 or 50% becomes "0.5"; the two level parameters go through decibelsToText, and
        // for the others the unit is appended to what was typed.
        juce::String text;
        if (parameterId == "MASTER level" || parameterId == "loop level")
            text = ParameterChoices::decibelsToText (typed.getFloatValue(), 2, -100.0f, true, {});
        else if (unit == "%")
            text = juce::String (typed.getFloatValue() / 100.0f);
        else
            text = typed + unit;

        const float value = parameter->getValueForText (text);
        // Begun only when a value is really written, so a dismissed edit adds no undo step.
        processor->beginUndoStep();
        parameter->setValueNotifyingHost (value);
    }

    captionLabel->dismissed = false;
    parameter->endChangeGesture();
    // The write above has put the value text into the label through handleMessage. This brings the
    // caption back at once instead of after the hold time.
    updateValueLabel();
}

//==============================================================================
void V2ParameterKnob::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2ParameterKnob::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    if (change->parameterIndex == parameter->getParameterIndex())
    {
        const auto range = tree().getParameterRange (parameterId);
        // Set without notification, or sliderValueChanged would run for a change that came from
        // the parameter.
        slider->setValue (range.convertFrom0to1 (change->newValue), juce::dontSendNotification);
        captionLabel->setText (getValueText (change->newValue), juce::dontSendNotification);
        // Each change starts the hold time afresh, so under steady automation the value stays
        // visible and the caption returns only after the last change.
        startTimer (captionTimer, captionHoldMs);
        return;
    }

    if (modulationDestination == 0)
        return;

    for (int k = 0; k < numRoutes; ++k)
    {
        auto* destination = routeDestination[(size_t) k];
        // Read from the parameter and not from the message, because the message may be about the
        // route's enable or intensity.
        const int d = (int) destination->convertFrom0to1 (destination->getValue());

        if (change->parameterIndex == destination->getParameterIndex() || change->parameterIndex == routeEnable[(size_t) k]->getParameterIndex())
        {
            reevaluateRoute (k, d);
        }
        else if (change->parameterIndex == routeIntensity[(size_t) k]->getParameterIndex() && d == modulationDestination)
        {
            // The intensity matters only while the route points at this knob. It is kept
            // normalised.
            rotaryLook.modulationAmount = routeIntensity[(size_t) k]->getValue();
            slider->repaint();
        }
    }
}

// Changes the ModActive bit alone and leaves the other style flags as they are. It does not
// repaint.
void V2ParameterKnob::setModulationActive (bool active)
{
    if (active)
        rotaryLook.styleFlags |= LookAndFeel::V2LFSlider::ModActive;
    else
        rotaryLook.styleFlags &= ~LookAndFeel::V2LFSlider::ModActive;
}

void V2ParameterKnob::reevaluateRoute (int route, int destination)
{
    if (destination == modulationDestination)
    {
        // The switch is a normalised value, on from 0.5 upwards.
        const bool enabled = routeEnable[(size_t) route]->getValue() >= 0.5f;
        setModulationActive (enabled);
        if (enabled)
            rotaryLook.modulationAmount = routeIntensity[(size_t) route]->getValue();
    }
    slider->repaint();
}

// Recolours the knob while a modulation source is on display. Ending the display restores the
// colours whatever the destination; starting it touches only a knob with that destination. The
// ModActive mark follows routed, not active, so it can stay on after the display has ended.
void V2ParameterKnob::modulationDisplayChanged (bool active, int destination, const juce::String& colourName, bool routed)
{
    if (! active)
    {
        slider->setColour (juce::Slider::rotarySliderFillColourId, getThemeColour ("dialCap"));
        slider->setColour (LookAndFeel::modFillColourId, accentColour);
    }
    else if (destination == modulationDestination)
    {
        const auto colour = getThemeColour (colourName);
        slider->setColour (juce::Slider::rotarySliderFillColourId, colour);
        slider->setColour (LookAndFeel::modFillColourId, colour);
    }

    if (destination == modulationDestination)
        setModulationActive (routed);

    slider->repaint();
}

// Takes the mark away before the load changes any route. A later change to an enabled route that
// points here sets it again.
void V2ParameterKnob::presetLoadStarting() { setModulationActive (false); }

void V2ParameterKnob::timerCallback (int timerId)
{
    if (timerId != captionTimer)
        return;
    // The timer repeats until stopped, and the caption has to be restored just once.
    stopTimer (captionTimer);
    updateValueLabel();
}
} // namespace quarn
