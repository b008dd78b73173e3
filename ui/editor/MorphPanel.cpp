/*
 * Builds the morph controls and keeps the visible knobs in step with the mode parameter. Changes
 * arrive by two ways, the parameter's listener through handOff and a message posted after a preset
 * load, and both end in handleMessage, which sets the visibility and then lays the panel out. The
 * order matters, because resized places the knobs by whether X is visible.
 */
#include "ui/editor/MorphPanel.h"

#include "core/ApproxEqual.h"
#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterXYPad.h"

namespace quarn
{
V2Morph::V2Morph (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    accentColour = getThemeColour ("eg");

    // The raw pointers are for access only: ownedComponents keeps each component alive.
    pad = new V2ParameterXYPad (editor, processor);
    ownedComponents.add (pad);
    addAndMakeVisible (pad);

    xKnob = new V2ParameterKnob (editor, processor, "vector x", Destinations::morphVectorX, LookAndFeel::V2LFSlider::Modulatable, "X", accentColour);
    ownedComponents.add (xKnob);
    addAndMakeVisible (xKnob);
    yKnob = new V2ParameterKnob (editor, processor, "vector y", Destinations::morphVectorY, LookAndFeel::V2LFSlider::Modulatable, "Y", accentColour);
    ownedComponents.add (yKnob);
    addAndMakeVisible (yKnob);

    const char* const names[] = { "Morph XY", "Morph Lin", "Morph 2", "Single" };
    for (int m = 0; m < 4; ++m)
    {
        auto* button = createParameterButton (names[m], "morph linear", m, accentColour, getThemeColour ("buttonOff"));
        modeButtons[(size_t) m] = button;
        ownedComponents.add (button);
        addAndMakeVisible (button);

        if (m == 0)
        {
            modeParameter = processor->getValueTreeState().getParameter ("morph linear");
            // The hand-off is told the index before the listener is added, so that it knows the
            // parameter by the first change.
            handOff.watch (modeParameter->getParameterIndex());
            modeParameter->addListener (this);
        }
    }

    // Takes the normalised value, unlike the mode number worked out next.
    applyVisibility (modeParameter->getValue());

    // Snapped to the mode's steps, so that a stored 2 never reads as 1.99999.
    const int mode = (int) modeParameter->convertFrom0to1 (modeParameter->getValue());
    const int edges[] = { juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft };
    // One button starts lit; the edges join the four into a strip, with the outer ends left free.
    for (int m = 0; m < 4; ++m)
        configureToggleButton (*modeButtons[(size_t) m], 1, mode == m, edges[m]);

    if (auto* manager = presetManager())
        manager->addListener (this);
}

V2Morph::~V2Morph()
{
    if (auto* manager = presetManager())
        manager->removeListener (this);
    // The parameter belongs to the processor and outlives the panel, so it must not keep a pointer
    // to it.
    modeParameter->removeListener (this);
}

PresetManager* V2Morph::presetManager() const { return processor != nullptr ? &processor->getPresetManager() : nullptr; }

// v is normalised over the modes 0 to 3, so they arrive as about 0, 0.33, 0.67 and 1. X needs
// exactly the first, Y anything below the last.
void V2Morph::applyVisibility (float v)
{
    xKnob->setVisible (approximatelyEqual (v, 0.0f));
    yKnob->setVisible (v < 1.0f);
}

// JUCE may call this on the audio thread, so it touches no component.
void V2Morph::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2Morph::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    applyVisibility (change->newValue);
    resized();
}

void V2Morph::presetLoaded()
{
    // Posted even here, so that it comes after everything the load changed.
    postMessage (new AsyncCreateMessage (modeParameter->getParameterIndex(), modeParameter->getValue()));
}

void V2Morph::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    paintEdges (g, rightEdge);
}

void V2Morph::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight, px = spacingX, py = spacingY, f = fontSize, k = knobSize;

    // With w = 800 and px = 10 each button is 95 wide, and the four run from 10 to 390, just short
    // of the pad at 400.
    const int buttonWidth = w / 8 - px / 2;
    int x = px;
    for (auto* button : modeButtons)
    {
        button->setBounds (x, py, buttonWidth, f);
        x = button->getRight();
    }

    pad->setBounds (w / 2, py, w / 2 - 2 * px, h - 2 * py);

    // The knobs are centred between the buttons and the reference height, which is half the panel
    // if the parent set none. With h = 400, f = 16, py = 4 and k = 60, top is 20 and rowY is 20 +
    // 90 - 30 = 80.
    const int reference = referenceHeight != 0 ? referenceHeight : h / 2;
    const int top = f + py;
    const int rowY = top + (reference - top) / 2 - k / 2;
    contentTop = rowY;

    // The knobs centre on a quarter of the width: at w = 800 and k = 60 the pair spans 140 to 260,
    // and Y alone 170 to 230.
    if (xKnob->isVisible())
    {
        xKnob->setBounds (w / 4 - k, rowY, k, k);
        yKnob->setBounds (xKnob->getRight(), rowY, k, k);
    }
    else
        yKnob->setBounds (w / 4 - k / 2, rowY, k, k);
}
} // namespace quarn
