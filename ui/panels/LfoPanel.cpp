/*
 * Shows one LFO: a rate knob, sync and reset buttons, and an editor for its curve with a presets
 * view that opens over it. The free rate and the synced rate have separate knobs in the same
 * place, and the sync parameter decides which one is visible. Changes of rate, sync and synced
 * rate go through handOff to handleMessage, which switches the knobs if needed and redraws the
 * curve. The constructor sets the first state itself, because no change has been reported by then.
 */
#include "ui/panels/LfoPanel.h"

#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
V2Lfo::V2Lfo (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int i)
    : V2ComponentHelper (e, p),
      curveLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff")),
      index (i),
      handOff ([this] (int parameter, float value) { handleMessage (AsyncCreateMessage (parameter, value)); })
{
    accentColour = getThemeColour ("lfo");
    curveLook.setColour (juce::TextButton::buttonOnColourId, accentColour);
    titleLabel = createGreyLabel ("LFO " + juce::String (index + 1));
    prefix = "LFO" + juce::String (index + 1);

    auto& tree = processor->getValueTreeState();
    // Looks up a parameter by its suffix, has its index watched and then listens to it. The result
    // is null for an unknown id, so later uses test for that.
    const auto listenTo = [this, &tree] (const juce::String& suffix) {
        auto* parameter = tree.getParameter (prefix + suffix);
        if (parameter != nullptr)
        {
            handOff.watch (parameter->getParameterIndex());
            parameter->addListener (this);
        }
        return parameter;
    };
    const auto knob = [this] (const juce::String& suffix, int destination) {
        auto* k = new V2ParameterKnob (editor, processor, prefix + suffix, destination, LookAndFeel::V2LFSlider::Modulatable, "Rate", getThemeColour ("buttonOn"));
        ownedComponents.add (k);
        addAndMakeVisible (k);
        return k;
    };
    const auto button = [this] (const juce::String& text, const juce::String& suffix) {
        auto* b = createParameterButton (text, prefix + suffix, -1, getThemeColour ("buttonOn"), getThemeColour ("buttonOff"));
        ownedComponents.add (b);
        addAndMakeVisible (b);
        return b;
    };

    // Each LFO's rate destination lies three after the previous one's: index 2 gives lfo1Rate + 6.
    rateKnob = knob (" freq", Destinations::lfo1Rate + 3 * index);
    freqParameter = listenTo (" freq");

    const float sync = getParameterValue (prefix, "sync");
    syncButton = button ("Sync", " sync");
    // Set without notification, so that showing the current state does not count as a click.
    syncButton->setToggleState ((int) sync > 0, juce::dontSendNotification);
    syncParameter = listenTo (" sync");

    // The synced rate has no modulation destination, unlike the free rate.
    syncRateKnob = knob (" freq sync", Destinations::none);
    freqSyncParameter = listenTo (" freq sync");
    rateKnob->setVisible ((int) sync == 0);
    syncRateKnob->setVisible ((int) sync != 0);

    resetButton = button ("Reset", " reset");

    curveEditor = new LfoEnvelopeEditor (editor, processor, index);
    ownedComponents.add (curveEditor);
    addAndMakeVisible (curveEditor);

    curveButton = std::make_unique<juce::TextButton> ("Curve");
    curveButton->setLookAndFeel (&curveLook);
    addAndMakeVisible (*curveButton);

    curvePresets = std::make_unique<V2CurvePresets> (editor, processor);
    curvePresets->setAccentColour (accentColour);
    curvePresets->attachTo (*curveButton, *curveEditor);
    // Added as a hidden child, so the curve editor stays in view until the presets are opened.
    addChildComponent (*curvePresets);
}

V2Lfo::~V2Lfo()
{
    for (auto* parameter : { freqParameter, syncParameter, freqSyncParameter })
        if (parameter != nullptr)
            parameter->removeListener (this);
    // curveLook is a member of this panel, and JUCE requires that no component still uses a
    // look-and-feel when it is destroyed.
    curveButton->setLookAndFeel (nullptr);
    // The presets were attached to the button, so they go first.
    curvePresets.reset();
    curveButton.reset();
}

void V2Lfo::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // Closes the presets with the panel, so that they are not still open when it is shown again.
    if (! shouldBeVisible)
        curvePresets->close (*curveButton);
}

void V2Lfo::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2Lfo::resized()
{
    updateLayoutMetrics();
    const int k = knobSize, f = fontSize;
    // Buttons are 4.5 font heights wide: a font size of 12 gives 54 pixels.
    const int b = (int) (4.5f * (float) f);

    curveEditor->referenceHeight = panelHeight;
    titleLabel->setBounds (spacingX, spacingY, k, f);
    const int x0 = titleLabel->getRight();
    rateKnob->setBounds (x0, spacingY, k, k);
    // Same bounds as the free rate knob, which works because only one of the two is visible at a
    // time.
    syncRateKnob->setBounds (x0, spacingY, k, k);
    syncButton->setBounds (x0, rateKnob->getBottom(), b, f);
    resetButton->setBounds (x0, syncButton->getBottom() + 2, b, f);
    // The width leaves spacingX free on both sides: the right edge comes to panelWidth - spacingX.
    curveEditor->setBounds (syncButton->getRight() + spacingX, spacingY, panelWidth - syncButton->getRight() - 2 * spacingX,
                            panelHeight - 2 * spacingY);
    curvePresets->referenceHeight = referenceHeight;
    // The presets cover exactly the curve editor's area, so its bounds have to be set first.
    curvePresets->setBounds (curveEditor->getBounds());
    curveButton->setBounds (x0, resetButton->getBottom() + 2, b, f);
}

// May run on the audio thread, so the visible knobs are switched later, in handleMessage.
void V2Lfo::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2Lfo::showRateKnobFor (float syncValue01)
{
    // Listeners receive the normalised value from 0 to 1, which is turned back into the
    // parameter's own range before the test. Here 0 means a free rate and anything else a synced
    // one.
    const int s = (int) syncParameter->convertFrom0to1 (syncValue01);
    rateKnob->setVisible (s == 0);
    syncRateKnob->setVisible (s != 0);
}

void V2Lfo::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;

    // The null test also protects showRateKnobFor, which uses syncParameter without one.
    if (syncParameter != nullptr && change->parameterIndex == syncParameter->getParameterIndex())
        showRateKnobFor (change->newValue);

    // The cycle is drawn from the engine's table, which the rate changes.
    curveEditor->refreshFromEngine();
    curveEditor->repaint();
}
} // namespace quarn
