/*
 * Lets the user pick one of two reverbs, shows that reverb's knobs and draws a wire box from two
 * of its settings. The reverb type parameter is the reference: a pick in the selector writes it,
 * and the change notice that follows switches the knobs through setReverbType(). The drawing and
 * the drag targets read that parameter each time they are asked, not the selector. Both knob sets
 * exist for the panel's whole life and share places, with one set hidden.
 */
#include "ui/panels/PlateReverbPanel.h"

#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/RangeControl.h"

namespace quarn
{
namespace
{
    constexpr int modulatable = LookAndFeel::V2LFSlider::Modulatable, plainStyle = LookAndFeel::V2LFSlider::Plain;
}

V2PlateReverb::V2PlateReverb (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2EffectPanel (e, p, {}, getThemeColour ("source4"))
{
    type = listenTo ("MFX reverb type");

    typeSelector = std::make_unique<V2RangeControl> (editor, juce::StringArray { "Plate Reverb", "Vuzo Reverb" }, juce::String(),
                                                     getThemeColour ("buttonOn"));
    const int initialType = reverbTypeOf (getParameterValue ("MFX", "reverb type"));
    typeSelector->onChange = [this] (float index) { chooseReverbType ((int) index); };
    addAndMakeVisible (*typeSelector);

    createEnableButton ("MFX_RVB");

    // A modulatable knob names its destination; the plain ones pass none.
    widthKnob = createKnob ("MFX_RVB width", Destinations::reverbWidth, modulatable, "Width");
    predelayKnob = createKnob ("MFX_RVB predelay", Destinations::none, plainStyle, "Predelay");
    lowCutKnob = createKnob ("MFX_RVB lowcut", Destinations::reverbLowCut, modulatable, "Low-cut");
    decayKnob = createKnob ("MFX_RVB decay", Destinations::none, plainStyle, "Decay");
    mixKnob = createKnob ("MFX_RVB mix", Destinations::reverbMix, modulatable, "Mix");
    positionKnob = createKnob ("MFX_SHM position", Destinations::none, plainStyle, "Position");
    sizeKnob = createKnob ("MFX_SHM size", Destinations::none, plainStyle, "Size");
    pitchKnob = createKnob ("MFX_SHM pitch", Destinations::none, plainStyle, "Pitch");
    densityKnob = createKnob ("MFX_SHM density", Destinations::none, plainStyle, "Density");
    textureKnob = createKnob ("MFX_SHM texture", Destinations::none, plainStyle, "Texture");
    mistFeedbackKnob = createKnob ("MFX_SHM feedback", Destinations::none, plainStyle, "Feedback");
    blendKnob = createKnob ("MFX_SHM blend", Destinations::none, plainStyle, "Blend");
    spreadKnob = createKnob ("MFX_SHM spread", Destinations::none, plainStyle, "Spread");
    mistAmountKnob = createKnob ("MFX_SHM reverb", Destinations::none, plainStyle, "Reverb");

    // mixKnob belongs to neither list, so setReverbType() leaves it visible. Both lists must be
    // filled before that call below, or the knobs of the other reverb would not be hidden.
    plateKnobs = { widthKnob, predelayKnob, lowCutKnob, decayKnob };
    vuzoKnobs = { positionKnob, sizeKnob, pitchKnob, densityKnob, textureKnob, mistFeedbackKnob, blendKnob, spreadKnob, mistAmountKnob };

    setReverbType (initialType);

    decay = listenTo ("MFX_RVB decay");
    width = listenTo ("MFX_RVB width");
    mistAmount = listenTo ("MFX_SHM reverb");
    size = listenTo ("MFX_SHM size");
}

V2PlateReverb::~V2PlateReverb() { typeSelector.reset(); }

bool V2PlateReverb::isForKeyboardLayout() const { return editor != nullptr && editor->hasKeyboardLayout(); }

int V2PlateReverb::getReverbType() const { return reverbTypeOf (valueOf (type)); }

void V2PlateReverb::setReverbType (int t)
{
    typeSelector->setSelectedIndex (t);
    for (auto* knob : plateKnobs)
        knob->setVisible (t == 0);
    for (auto* knob : vuzoKnobs)
        knob->setVisible (t == 1);
}

void V2PlateReverb::chooseReverbType (int t)
{
    if (type == nullptr)
        return;

    // A knob turned just before stays a step of its own.
    processor->beginUndoStep();
    type->beginChangeGesture();
    // The host's scale runs from 0 to 1, so the two entry numbers are its ends, and reverbTypeOf()
    // reads them back as 0 and 1.
    type->setValueNotifyingHost ((float) t);
    type->endChangeGesture();
}

void V2PlateReverb::parameterChangedOnMessageThread (int parameterIndex, float newValue)
{
    if (type != nullptr && parameterIndex == type->getParameterIndex())
        setReverbType (reverbTypeOf (newValue));
}

V2EffectPanel::DragTargets V2PlateReverb::getDragTargets()
{
    // The same pairs as in getBoxCorners(): the first target is the setting behind d, the second
    // the one behind w.
    if (getReverbType() != 0)
        return { mistAmount, size };
    return { decay, width };
}

//==============================================================================
std::array<juce::Point<float>, 8> V2PlateReverb::getBoxCorners() const
{
    const bool vuzo = getReverbType() != 0;
    const float w = valueOf (vuzo ? size : width), d = valueOf (vuzo ? mistAmount : decay);

    const float s = 0.8f * (float) panelHeight;
    const float cx = (float) panelWidth / 2.0f - (float) (10 * (spacingX / 2)), cy = s / 2.0f;
    // spacingY is the least length, so the box keeps a shape when a setting is 0. With panelHeight
    // 200, s is 160; with spacingY 5 and w 0.5, wb is 5 + 40 * 0.5 = 25.
    const float wb = (float) spacingY + s / 4.0f * w, db = (float) spacingY + s / 4.0f * d;
    const float c = 0.70710677f;

    // The index is built from three steps: adding 1 goes to the other end of the width, adding 2
    // goes down by c * db, and adding 4 goes back, which is c * db to the right and db up. With wb
    // 25, corners 0 and 1 lie about 35.4 apart across and 25 in height. paint() joins the corners
    // by these numbers, so the order must hold.
    return { { { cx + c * wb, cy + 0.5f * db + 0.5f * wb },
               { cx - c * wb, cy + 0.5f * db - 0.5f * wb },
               { cx + c * wb, cy + (0.5f + c) * db + 0.5f * wb },
               { cx - c * wb, cy + (0.5f + c) * db - 0.5f * wb },
               { cx + c * db + c * wb, cy - 0.5f * db + 0.5f * wb },
               { cx + c * db - c * wb, cy - 0.5f * db - 0.5f * wb },
               { cx + c * db + c * wb, cy + (c - 0.5f) * db + 0.5f * wb },
               { cx + c * db - c * wb, cy + (c - 0.5f) * db - 0.5f * wb } } };
}

void V2PlateReverb::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);

    const auto corners = getBoxCorners();
    struct Edge
    {
        int from, to;
        bool dashed;
    };
    // The three dashed edges are the ones that meet in corner 7; the other nine can be seen from
    // the front.
    static constexpr Edge edges[] = { { 0, 1, false }, { 1, 3, false }, { 3, 2, false }, { 2, 0, false }, { 4, 5, false }, { 5, 7, true },
                                      { 7, 6, true },  { 6, 4, false }, { 0, 4, false }, { 1, 5, false }, { 2, 6, false }, { 3, 7, true } };
    static constexpr float dashes[] = { 4.0f, 4.0f };

    g.setColour (getThemeColour ("source4"));
    for (const auto& edge : edges)
    {
        const juce::Line<float> line (corners[(size_t) edge.from], corners[(size_t) edge.to]);
        if (edge.dashed)
            g.drawDashedLine (line, dashes, 2, 2.0f);
        else
            g.drawLine (line, 2.0f);
    }

    paintEdges (g, rightEdge);
}

void V2PlateReverb::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight, px = spacingX, f = fontSize, k = knobSize;

    placeEnableAndTitle();
    typeSelector->setBounds (px + f + 4, spacingY, 5 * f, f);
    const int top = typeSelector->getBottom() + 4, rowY = h - k;

    // Hidden knobs are placed too, since switching reverbs changes visibility only. Some cells are
    // shared: decay with size, width with mist amount, low-cut with mist feedback.
    predelayKnob->setBounds (px, top, k, k);
    lowCutKnob->setBounds (w - k, top, k, k);
    decayKnob->setBounds (px + k, rowY, k, k);
    widthKnob->setBounds (w - 2 * k, rowY, k, k);

    mixKnob->setBounds (w - k, rowY, k, k);

    positionKnob->setBounds (px, top, k, k);
    pitchKnob->setBounds (positionKnob->getRight(), top, k, k);
    blendKnob->setBounds (px, positionKnob->getBottom(), k, k);
    densityKnob->setBounds (positionKnob->getRight(), positionKnob->getBottom(), k, k);
    sizeKnob->setBounds (px + k, rowY, k, k);
    textureKnob->setBounds (w - 2 * k, top, k, k);
    mistFeedbackKnob->setBounds (textureKnob->getRight(), top, k, k);
    // With w 300 and k 40 this is x 260 in the keyboard layout, under the feedback knob, and 180
    // otherwise, one cell left of the texture knob's column.
    spreadKnob->setBounds (isForKeyboardLayout() ? textureKnob->getRight() : w - 3 * k, mistFeedbackKnob->getBottom(), k, k);
    mistAmountKnob->setBounds (w - 2 * k, rowY, k, k);
}
} // namespace quarn
