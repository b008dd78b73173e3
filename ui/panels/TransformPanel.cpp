/*
 * Shows one modulation source's curve with its presets and, on request, a rate section, and feeds
 * the curve with live MIDI. Messages come from the editor through midiMessagesReceived, and the
 * label that index selects decides which of them reach curveEditor. Parameter changes take a
 * second path: parameterValueChanged passes them to handOff, whose callback wraps them for
 * handleMessage, and that swaps the two rate knobs. The constructor registers the panel with the
 * editor and the rate parameters, and the destructor undoes both before it destroys a child.
 */
#include "ui/panels/TransformPanel.h"

#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
// The processor must not be null when withRandomRate is true, since the parameters are looked up
// through it. The order counts: curvePresets is attached to curveButton and curveEditor, so both
// come first, and the panel joins the editor's listeners last, when everything a MIDI message can
// reach exists.
V2Transform::V2Transform (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int source, const juce::String& shortName,
                          const juce::String& colourName, bool withRandomRate)
    : V2ComponentHelper (e, p),
      curveLook (getThemeColour (colourName), getThemeColour ("buttonOff")),
      index (source),
      title (shortName),
      handOff ([this] (int parameter, float value) { handleMessage (AsyncCreateMessage (parameter, value)); })
{
    accentColour = getThemeColour (colourName);

    curveEditor = std::make_unique<TransformEnvelopeEditor> (editor, processor, index, colourName);
    addAndMakeVisible (*curveEditor);

    titleLabel = createDarkLabel (title);

    if (withRandomRate)
    {
        auto& tree = processor->getValueTreeState();
        // An unknown id registers nothing and gives null, which is why the destructor tests each
        // pointer. The index is watched before the listener is added, so the first callback finds
        // it known to handOff.
        const auto listenTo = [this, &tree] (const char* id) {
            auto* parameter = tree.getParameter (id);
            if (parameter != nullptr)
            {
                handOff.watch (parameter->getParameterIndex());
                parameter->addListener (this);
            }
            return parameter;
        };
        // ownedComponents takes the knob and the base destructor empties it, so users of the
        // returned pointer must not delete it.
        const auto knob = [this] (const char* id) {
            auto* k = new V2ParameterKnob (editor, processor, id, Destinations::none, LookAndFeel::V2LFSlider::Modulatable, "Rate", getThemeColour ("buttonOn"));
            ownedComponents.add (k);
            addAndMakeVisible (k);
            return k;
        };

        rateKnob = knob ("MM freq");
        freqParameter = listenTo ("MM freq");

        // One reading sets both the button and the knobs, so they start in agreement: a value that
        // truncates to 0 shows rateKnob, any other shows syncRateKnob.
        const float sync = getParameterValue ("MM", "sync");
        syncButton = createParameterButton ("Sync", "MM sync", -1, accentColour, getThemeColour ("buttonOff"));
        ownedComponents.add (syncButton);
        addAndMakeVisible (syncButton);
        syncButton->setToggleState ((int) sync != 0, juce::dontSendNotification);
        syncParameter = listenTo ("MM sync");

        syncRateKnob = knob ("MM freq sync");
        freqSyncParameter = listenTo ("MM freq sync");
        rateKnob->setVisible ((int) sync == 0);
        syncRateKnob->setVisible ((int) sync != 0);
    }

    curveButton = std::make_unique<juce::TextButton> ("Curve");
    curveButton->setLookAndFeel (&curveLook);
    addAndMakeVisible (*curveButton);

    curvePresets = std::make_unique<V2CurvePresets> (editor, processor);
    curvePresets->setAccentColour (accentColour);
    curvePresets->attachTo (*curveButton, *curveEditor);
    addChildComponent (*curvePresets);

    if (editor != nullptr)
        editor->addListener (this);
}

V2Transform::~V2Transform()
{
    // The listeners go first, so that no new callback enters a panel that is being taken apart.
    for (auto* parameter : { freqParameter, syncParameter, freqSyncParameter })
        if (parameter != nullptr)
            parameter->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);
    // curveLook belongs to this class and is gone when the base destructor runs, so the button
    // lets go of it here. curvePresets was given references to the button and the curve editor and
    // is therefore destroyed before them.
    curveButton->setLookAndFeel (nullptr);
    curvePresets.reset();
    curveButton.reset();
    curveEditor.reset();
}

void V2Transform::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2Transform::removeListener (Listener* listener) { listeners.remove (listener); }

void V2Transform::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // The presets lie over the curve editor, so they are closed with the panel rather than left up
    // for its next showing.
    if (! shouldBeVisible)
        curvePresets->close (*curveButton);
}

// The base class declares the component opaque, so every pixel has to be filled here.
void V2Transform::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2Transform::resized()
{
    updateLayoutMetrics();
    const int k = knobSize, f = fontSize;
    titleLabel->setBounds (spacingX, spacingY, k, f);
    curveButton->setBounds (spacingX, titleLabel->getBottom() + 4, k, f);
    if (rateKnob != nullptr)
    {
        rateKnob->setBounds (spacingX, curveButton->getBottom() + 4, k, k);
        // Both rate knobs take the same place, since one of them shows at a time.
        syncRateKnob->setBounds (rateKnob->getBounds());
        syncButton->setBounds (spacingX, rateKnob->getBottom() + 4, k, f);
    }
    const int right = titleLabel->getRight();
    // With a panel of 850 by 205, spacings of 8 and a knob size of 61, right is 69 and the curve
    // runs from x 77 to 842, 189 high.
    curveEditor->setBounds (right + spacingX, spacingY, panelWidth - right - 2 * spacingX, panelHeight - 2 * spacingY);
    // Set before the bounds, so that a layout started by setBounds already uses it.
    curvePresets->referenceHeight = referenceHeight;
    curvePresets->setBounds (curveEditor->getBounds());
}

// JUCE may call this on a thread other than the message thread, so no component is touched here.
void V2Transform::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2Transform::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    // Without a rate section syncParameter is null and no knobs were made, so this test also
    // guards the calls below. Changes of the two rate parameters arrive as well and end here.
    if (change == nullptr || syncParameter == nullptr || change->parameterIndex != syncParameter->getParameterIndex())
        return;

    const int s = (int) syncParameter->convertFrom0to1 (change->newValue);
    rateKnob->setVisible (s == 0);
    syncRateKnob->setVisible (s != 0);
}

void V2Transform::midiMessagesReceived (std::vector<juce::MidiMessage> messages)
{
    for (const auto& m : messages)
        showLive (m);
}

void V2Transform::showLive (const juce::MidiMessage& m)
{
    // Controller 120 is MIDI's all sound off. It clears the live display whatever the source, so
    // it is handled before the label is looked at.
    if (m.isController() && m.getControllerNumber() == 120)
    {
        curveEditor->clearLive();
        return;
    }

    const auto& names = ParameterChoices::modSourceShortNames;
    if (! juce::isPositiveAndBelow (index, (int) names.size()))
        return;
    const juce::String label (names[(size_t) index]);
    // JUCE counts channels from 1, the curve editor is given them from 0. A message without a
    // channel yields -1, but each branch below tests the message type before it uses ch.
    const int ch = m.getChannel() - 1;
    // JUCE also reports a note-on with velocity 0 as a note-off, so such a message ends the note
    // here and fails isNoteOn() below.
    const bool noteEnds = m.isNoteOff();
    const auto controllerIs = [&m] (int number) { return m.isController() && m.getControllerNumber() == number; };
    const auto followController = [&] (int number) {
        if (controllerIs (number))
            curveEditor->liveController (ch, number, m.getControllerValue());
    };

    // The label decides which messages count. A label such as "CC21" falls through to the last
    // branch and follows controller 21; one that matches no branch shows nothing live.
    if (label == "VEL")
    {
        if (m.isNoteOn())
            curveEditor->liveNoteOn (ch, m.getNoteNumber(), m.getVelocity());
        else if (noteEnds)
            curveEditor->liveNoteOff (ch, m.getNoteNumber(), m.getVelocity());
    }
    else if (label == "R.VEL")
    {
        if (noteEnds)
            curveEditor->liveNoteOff (ch, m.getNoteNumber(), m.getVelocity());
    }
    else if (label == "PRES")
    {
        // 208, like 160 for "AT", lies above the controller numbers 0 to 127, so it cannot be
        // mistaken for a controller's value. The end of any note on the channel releases it.
        if (m.isChannelPressure())
            curveEditor->liveController (ch, 208, m.getChannelPressureValue());
        else if (noteEnds)
            curveEditor->liveNoteOff (ch, 208, 0);
    }
    else if (label == "AT")
    {
        if (m.isAftertouch())
            curveEditor->liveController (ch, 160, m.getAfterTouchValue());
        else if (noteEnds)
            curveEditor->liveNoteOff (ch, 160, 0);
    }
    else if (label == "MW")
        followController (1);
    else if (label == "VOL")
        followController (7);
    else if (label == "EXPR")
        followController (11);
    else if (label == "SLIDE")
    {
        followController (74);
        if (noteEnds)
            curveEditor->liveNoteOff (ch, 74, 0);
    }
    else if (label.startsWith ("CC"))
        followController (label.substring (2).getIntValue());
}
} // namespace quarn
