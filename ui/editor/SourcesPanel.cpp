/*
 * Lays out and runs four morph slots and feeds their small oscilloscopes. The slots table drives
 * the construction, so buttons, selectors and knobs are stored in panel order, while oscilloscopes
 * and morph weights are stored in letter order; slotOf translates between the two. A timer tick
 * reads the voice snapshot and pushes the same samples into all four rings, scaled by share, and
 * each oscilloscope repaints on its own timer. Changes of the morph mode pass through the hand-off
 * to handleMessage, which recolours the solo buttons.
 */
#include "ui/editor/SourcesPanel.h"

#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "modulation/ModulationMatrix.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

#include <cmath>

namespace quarn
{
namespace
{
    struct Slot
    {
        const char* letter;
        const char* source;
        const char* level;
        const char* solo;
        const char* colour;
        int levelDestination;
    };

    // In panel order: A, D, B, C.
    constexpr Slot slots[V2Sources::numSlots] = {
        { "A", "model1", "model1_amp", "model1_solo", "source1", Destinations::sourceAVol },
        { "D", "model2", "model2_amp", "model2_solo", "source4", Destinations::sourceDVol },
        { "B", "model3", "model3_amp", "model3_solo", "source2", Destinations::sourceBVol },
        { "C", "model4", "model4_amp", "model4_solo", "source3", Destinations::sourceCVol },
    };

    // Indexed by letter, A to D, and not by slot: entry 1 is B's colour although slot 1 is D.
    constexpr const char* letterColours[] = { "source1", "source2", "source3", "source4" };
    constexpr int modulatedUnipolar = LookAndFeel::V2LFSlider::Modulatable;
} // namespace

//==============================================================================
Oscilloscope::Oscilloscope (juce::Colour c) : colour (c) { startTimerHz (30); }

// The write position may rest at 2048 after the last element is filled; the next sample then wraps
// it to 0. A count above 2048 overwrites its own earliest samples, and the position carries over
// between calls.
void Oscilloscope::appendSamples (const float* samples, int count, float gain)
{
    for (int i = 0; i < count; ++i)
    {
        if (writePosition == ringSize)
            writePosition = 0;
        ring[(size_t) writePosition++] = samples[i] * gain;
    }
}

void Oscilloscope::clearSamples() { ring.fill (0.0f); }

void Oscilloscope::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const float h = (float) getHeight();
    trace.clear();
    trace.startNewSubPath (0.0f, h * 0.5f);

    // From the first rising zero crossing; a ring without one draws nothing.
    int start = -1;
    // Scans in storage order, whatever the write position. k stops at 2046 so that k + 1 stays
    // inside the ring. Both comparisons are strict, so -0.1, 0, 0.1 is no crossing, and a cleared
    // ring has none.
    for (int k = 1; k <= ringSize - 2; ++k)
        if (ring[(size_t) k] < 0.0f && ring[(size_t) k + 1] > 0.0f)
        {
            start = k + 1;
            break;
        }
    if (start < 0)
        return;

    for (int j = 0; j <= ringSize - 1 - start; ++j)
    {
        // Half scale around the middle: at a height of 100 a sample of 0 lands at 50, 1 at 75, and
        // 2 at the edge, 100.
        const float y = h * ((ring[(size_t) (start + j)] * 0.5f + 1.0f) * 0.5f);
        // A NaN or infinite sample is left out, so it never becomes a path coordinate and the line
        // bridges the gap.
        if (! std::isfinite (y))
            continue;
        // Integer arithmetic: at a width of 200, j = 256 gives 100. From j = 512 on the points lie
        // at or beyond the right edge.
        trace.lineTo ((float) (w * j / displayLength), y);
    }

    g.setColour (colour);
    g.strokePath (trace, juce::PathStrokeType (2.0f));
}

//==============================================================================
V2Sources::V2Sources (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    accentColour = getThemeColour ("source2");
    titleLabel = createGreyLabel ("SOURCES");

    for (int i = 0; i < numSlots; ++i)
    {
        const float v = getParameterValue ({}, slots[i].solo);
        auto* solo = createParameterButton (slots[i].letter, slots[i].solo, -1, getThemeColour ("buttonOff"), getThemeColour (slots[i].colour));
        ownedComponents.add (solo);
        addAndMakeVisible (solo);
        solo->setToggleState (v > 0.0f, juce::dontSendNotification);
        soloButtons[(size_t) i] = solo;
    }

    for (int i = 0; i < numSlots; ++i)
    {
        selectors[(size_t) i] = std::make_unique<V2SourcesRange> (editor, processor, slots[i].source, getThemeColour (slots[i].colour));
        addAndMakeVisible (*selectors[(size_t) i]);
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto* knob = new V2ParameterKnob (editor, processor, slots[i].level, slots[i].levelDestination, modulatedUnipolar, "Vol",
                                          getThemeColour (slots[i].colour));
        ownedComponents.add (knob);
        addAndMakeVisible (knob);
        levelKnobs[(size_t) i] = knob;
    }

    for (int k = 0; k < numSlots; ++k)
    {
        oscilloscopes[(size_t) k] = std::make_unique<Oscilloscope> (getThemeColour (letterColours[k]));
        oscilloscopes[(size_t) k]->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*oscilloscopes[(size_t) k]);
    }

    if (editor != nullptr && editor->hasKeyboardLayout())
    {
        octaveStepper = std::make_unique<V2OctaveStepper> (processor, accentColour);
        addAndMakeVisible (*octaveStepper);
    }

    morphMode = processor->getValueTreeState().getParameter ("morph linear");
    // The hand-off gets the index before the listener is attached, so it is set by the first
    // callback.
    handOff.watch (morphMode->getParameterIndex());
    morphMode->addListener (this);
    // The solo colours start as the current mode has them.
    colourSoloButtons ((int) morphMode->convertFrom0to1 (morphMode->getValue()));

    startTimerHz (refreshHz);
}

V2Sources::~V2Sources()
{
    // The timer stops before the oscilloscopes go, because a tick writes into them, and the
    // listener is detached before the panel's parts are destroyed.
    stopTimer();
    morphMode->removeListener (this);
    for (auto& oscilloscope : oscilloscopes)
        oscilloscope.reset();
    octaveStepper.reset();
    for (int i = numSlots; --i >= 0;)
        selectors[(size_t) i].reset();
}

size_t V2Sources::slotOf (Letter letter)
{
    // Indexed by letter: C, value 2, is in slot 3, and D, value 3, is in slot 1. It has to match
    // the order of the slots table.
    constexpr size_t slotOfLetter[] = { 0, 2, 3, 1 };
    return slotOfLetter[letter];
}

void V2Sources::addSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    for (auto letter : { letterA, letterB, letterC, letterD })
        getSelector (letter).addListener (listener);
}

void V2Sources::removeSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    for (auto letter : { letterA, letterB, letterC, letterD })
        getSelector (letter).removeListener (listener);
}

juce::Rectangle<int> V2Sources::getContentBounds()
{
    const auto& c = getSelector (letterC);
    return { getX(), getY(), c.getRight(), c.getBottom() };
}

//==============================================================================
void V2Sources::colourSoloButtons (int mode)
{
    // Slot colours where the mode uses the source, "buttonOff" where it leaves it out.
    const auto off = getThemeColour ("buttonOff");
    for (int i = 0; i < numSlots; ++i)
    {
        const juce::String letter (slots[i].letter);
        // Modes 0 and 1 use all four slots, 2 uses A and D, and 3 or above only D.
        bool used = true;
        if (mode == 2)
            used = letter == "A" || letter == "D";
        else if (mode >= 3)
            used = letter == "D";
        soloButtons[(size_t) i]->setColour (juce::TextButton::buttonColourId, used ? getThemeColour (slots[i].colour) : off);
    }
}

// Hosts may change parameters from any thread, audio included, so no component is touched here.
void V2Sources::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2Sources::handleMessage (const juce::Message& message)
{
    // Other message types and other parameters are ignored. The value arrives normalised, so it is
    // converted to the mode number first.
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change != nullptr && change->parameterIndex == morphMode->getParameterIndex())
        colourSoloButtons ((int) morphMode->convertFrom0to1 (change->newValue));
}

void V2Sources::timerCallback()
{
    auto& exchange = processor->getSynth().getVoiceDisplay();
    const auto& snapshot = exchange.latest();
    exchange.request();

    // With no voice sounding the traces are blanked at the next repaint, since a zeroed ring has
    // no crossing.
    if (snapshot.numVoices == 0)
    {
        for (auto& oscilloscope : oscilloscopes)
            oscilloscope->clearSamples();
        return;
    }

    // Weights are summed and not averaged: two voices with 0.25 each on a slot give a share of 0.5
    // and a gain of 10 below.
    std::array<float, 4> shares {};
    for (int v = 0; v < snapshot.numVoices; ++v)
        for (size_t k = 0; k < shares.size(); ++k)
            shares[k] += snapshot.weights[(size_t) v][k];

    // Without samples the rings keep their contents, unlike the silent case above.
    if (snapshot.ringLength <= 0)
        return;
    for (size_t k = 0; k < oscilloscopes.size(); ++k)
        oscilloscopes[k]->appendSamples (snapshot.ring.data(), snapshot.ringLength, 20.0f * shares[k]);
}

//==============================================================================
void V2Sources::resized()
{
    updateLayoutMetrics();
    const int f = fontSize, k = knobSize, px = spacingX, py = spacingY;
    margin = 2 * px;
    titleLabel->setBounds (margin, py, panelWidth, f);

    if (octaveStepper != nullptr)
    {
        const int s = (int) ((float) f * 1.5f);
        octaveStepper->setBounds (margin, panelHeight - py - s, 3 * s, s);
    }

    const auto place = [&] (Letter letter, int x, int y, bool knobAtRight) {
        auto& solo = getSoloButton (letter);
        auto& selector = getSelector (letter);
        solo.setBounds (x, y, f, f);
        // Solo button and selector together span 3 * k - 2: with k = 40 and f = 12 the selector is
        // 106 wide.
        selector.setBounds (solo.getRight(), solo.getY(), 3 * k - solo.getWidth() - 2, f);
        getLevelKnob (letter).setBounds (knobAtRight ? selector.getRight() - k : x, selector.getBottom() + 4, k, k);
    };

    place (letterA, margin, titleLabel->getBottom(), true);
    // Reads A's finished bounds, so A has to be placed before the lower row.
    contentTop = getLevelKnob (letterA).getBottom() + 2 * py;
    place (letterD, margin, contentTop, true);

    const int x2 = getSelector (letterA).getRight() + 4 * px;
    place (letterB, x2, titleLabel->getBottom(), false);
    place (letterC, x2, contentTop, false);

    // Slot A's geometry sets one width for all four scopes, which are placed last because they
    // read the bounds of selectors and knobs.
    const int sw = getLevelKnob (letterA).getX() - k / 2;
    const auto under = [&] (Letter letter, int x) { getOscilloscope (letter).setBounds (x, getSelector (letter).getBottom(), sw, k); };
    under (letterA, getSelector (letterA).getX());
    under (letterD, getSelector (letterD).getX());
    under (letterB, getLevelKnob (letterB).getRight());
    under (letterC, getLevelKnob (letterC).getRight());
}

void V2Sources::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);

    const auto background = getThemeColour ("componentBackground"), separator = getThemeColour ("separator");
    const auto& selectorA = getSelector (letterA);
    const auto& selectorB = getSelector (letterB);
    const int x2 = getSoloButton (letterB).getX();

    // Horizontal separators between the upper and lower slots, fading towards the outside.
    const int y = getLevelKnob (letterA).getBottom() + spacingY / 2;
    const auto horizontal = [&] (int x0, int x1, juce::Colour left, juce::Colour right) {
        g.setGradientFill (juce::ColourGradient (left, (float) x0, 0.0f, right, (float) x1, 0.0f, false));
        g.fillRect (x0, y, x1 - x0, 2);
    };
    horizontal (2 * spacingX, selectorA.getRight(), background, separator);
    horizontal (x2, selectorB.getRight(), separator, background);

    // The vertical one between the columns, brightest in its middle.
    const int x = selectorA.getRight() + (getSoloButton (letterC).getX() - selectorA.getRight()) / 2;
    const int y0 = getSoloButton (letterA).getY(), y1 = getLevelKnob (letterC).getBottom();
    // The line is split here, because each two-colour gradient covers one half: for y0 = 20 and y1
    // = 220 the peak is at 120.
    const int ym = y0 + (y1 - y0) / 2;
    g.setGradientFill (juce::ColourGradient (background, 0.0f, (float) y0, separator, 0.0f, (float) ym, false));
    g.fillRect (x, y0, 2, ym - y0);
    g.setGradientFill (juce::ColourGradient (separator, 0.0f, (float) ym, background, 0.0f, (float) y1, false));
    g.fillRect (x, ym, 2, y1 - ym);

    paintEdges (g, rightEdge);
}
} // namespace quarn
