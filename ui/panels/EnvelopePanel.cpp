/*
 * Shows one voice envelope as a graph above a row of four knobs, both working on the same four
 * parameters. A changed parameter goes through handOff to handleMessage, which has the graph
 * reread the engine; an edit in the graph comes back through envelopeEdited, which renews the
 * knobs' value texts. MIDI arriving from the plugin editor drives the note markers on the graph.
 * The constructor registers the panel with the parameters, the graph and the editor, and the
 * destructor undoes each of these.
 */
#include "ui/panels/EnvelopePanel.h"

#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
namespace
{
    struct KnobSpec
    {
        const char* suffix;
        const char* caption;
        int firstDestination; // of envelope 1; each envelope's four follow the previous ones
    };
    // The leading space belongs to the parameter id: "EG1" + " attack" gives "EG1 attack". The
    // order here is also the knobs' order from left to right.
    constexpr std::array<KnobSpec, 4> knobSpecs { { { " attack", "Attack", Destinations::eg1Attack },
                                                     { " decay", "Decay", Destinations::eg1Decay },
                                                     { " sustain", "Sustain", Destinations::eg1Sustain },
                                                     { " release", "Release", Destinations::eg1Release } } };
} // namespace

V2Eg::V2Eg (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int i)
    : V2ComponentHelper (e, p), index (i), handOff ([this] (int parameter, float value) { handleMessage (AsyncCreateMessage (parameter, value)); })
{
    titleLabel = createGreyLabel ("EG " + juce::String (index + 1));
    const auto prefix = "EG" + juce::String (index + 1);

    for (size_t k = 0; k < knobSpecs.size(); ++k)
    {
        const auto& spec = knobSpecs[k];
        // Four destinations per envelope: for index 2 the attack knob gets eg1Attack + 8.
        auto* knob = new V2ParameterKnob (editor, processor, prefix + spec.suffix, spec.firstDestination + 4 * index, LookAndFeel::V2LFSlider::Modulatable, spec.caption,
                                          getThemeColour ("buttonOn"));
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
        knobs[k] = knob;
    }

    envelopeEditor = new EnvelopeEditor (editor, processor, index);
    ownedComponents.add (envelopeEditor);
    addAndMakeVisible (envelopeEditor);
    envelopeEditor->addListener (this);

    for (size_t k = 0; k < knobSpecs.size(); ++k)
    {
        parameters[k] = processor->getValueTreeState().getParameter (prefix + knobSpecs[k].suffix);
        if (parameters[k] != nullptr)
        {
            // Watched before the listener is added, so that the first change reported already has
            // a known index.
            handOff.watch (parameters[k]->getParameterIndex());
            parameters[k]->addListener (this);
        }
    }

    if (editor != nullptr)
        editor->addListener (this);
}

V2Eg::~V2Eg()
{
    // The parameters belong to the processor and outlive the panel, so a listener left behind
    // would be called after its destruction.
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
    envelopeEditor->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);
}

void V2Eg::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // A preset loaded while the panel was hidden shows at once.
    envelopeEditor->refreshFromEngine();
}

void V2Eg::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2Eg::resized()
{
    updateLayoutMetrics();
    const int k = knobSize;
    envelopeEditor->referenceHeight = panelHeight;
    titleLabel->setBounds (spacingX, spacingY, k, fontSize);
    const int x0 = titleLabel->getRight();
    // The knobs' bottom edge lies 4 pixels inside the lower spacing: y0 + k = panelHeight -
    // spacingY + 4.
    const int y0 = panelHeight - spacingY - k + 4;

    int x = x0;
    for (auto* knob : knobs)
    {
        knob->setBounds (x, y0, k, k);
        x = knob->getRight();
    }
    envelopeEditor->setBounds (x0, 0, panelWidth - x0 - 2 * spacingX, y0);
}

// JUCE may call this from the audio thread, so it touches no component and only passes the change
// on.
void V2Eg::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2Eg::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;

    // Only the index matters here; the new value is not read from the message, as the graph
    // fetches its own state.
    for (auto* parameter : parameters)
        if (parameter != nullptr && parameter->getParameterIndex() == change->parameterIndex)
            envelopeEditor->refreshFromEngine();
}

void V2Eg::envelopeEdited()
{
    for (auto* knob : knobs)
        knob->updateValueLabel();
}

void V2Eg::midiMessagesReceived (std::vector<juce::MidiMessage> messages)
{
    for (const auto& m : messages)
    {
        // JUCE counts a note-on with velocity 0 as a note-off, so it reaches the second branch.
        // Controllers 120 (all sound off) and 123 (all notes off) clear the markers of every
        // channel, whichever channel they came on.
        if (m.isNoteOn())
            envelopeEditor->noteOn (m.getChannel(), m.getNoteNumber());
        else if (m.isNoteOff())
            envelopeEditor->noteOff (m.getChannel(), m.getNoteNumber());
        else if (m.isController() && (m.getControllerNumber() == 120 || m.getControllerNumber() == 123))
            envelopeEditor->allNotesOff();
    }
}
} // namespace quarn
