/*
 * Lays out the four output knobs in one of three arrangements: a row, a block of two by two, or a
 * narrow column. The constructor ties each knob to its parameter, and resized picks the
 * arrangement from isWide and the ratio of panel width to knob size.
 */
#include "ui/editor/MasterPanel.h"

#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
V2Master::V2Master (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    titleLabel = createGreyLabel ("MASTER");
    accentColour = getThemeColour ("source3");

    const auto knob = [this] (const char* id, int destination, int style, const char* caption) {
        auto* k = new V2ParameterKnob (editor, processor, id, destination, style, caption, accentColour);
        ownedComponents.add (k);
        addAndMakeVisible (k);
        return k;
    };

    levelKnob = knob ("MASTER level", Destinations::vcaLevel, LookAndFeel::V2LFSlider::Modulatable, "Level");
    panKnob = knob ("MASTER pan", Destinations::vcaPan, LookAndFeel::V2LFSlider::ModulatableBipolar, "Pan");
    // Coarse and fine have no modulation destination and therefore take the plain style, unlike
    // level and pan.
    coarseKnob = knob ("MASTER coarse", Destinations::none, LookAndFeel::V2LFSlider::PlainBipolar, "Coarse");
    fineKnob = knob ("MASTER fine", Destinations::none, LookAndFeel::V2LFSlider::PlainBipolar, "Fine");
}

void V2Master::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    if (isWide())
        paintEdges (g, bottomEdge);
}

void V2Master::resized()
{
    updateLayoutMetrics();
    const int px = spacingX, k = knobSize, w = panelWidth;
    const int t = placeTitle();

    if (isWide())
    {
        levelKnob->setBounds (px, t, k, k);
        panKnob->setBounds (levelKnob->getRight(), t, k, k);
        // Fewer than four knob widths means no single row. With knobs of 60, a width of 230 gives
        // 3.8 and the block of two by two, while 260 gives 4.3 and the row.
        if ((float) w / (float) k < 4.0f)
        {
            coarseKnob->setBounds (px, levelKnob->getBottom(), k, k);
            fineKnob->setBounds (levelKnob->getRight(), levelKnob->getBottom(), k, k);
        }
        else
        {
            coarseKnob->setBounds (panKnob->getRight(), t, k, k);
            fineKnob->setBounds (coarseKnob->getRight(), t, k, k);
        }
        return;
    }

    // The column uses knobs of three quarters size, centred: with k = 60 and w = 100 they are 45
    // wide and start at 50 - 22 = 28. Each hangs from the one above, so the order of these calls
    // matters.
    const int s = (int) ((double) k * 0.75);
    const int x = w / 2 - s / 2;
    levelKnob->setBounds (x, t, s, s);
    panKnob->setBounds (x, levelKnob->getBottom(), s, s);
    coarseKnob->setBounds (x, panKnob->getBottom(), s, s);
    fineKnob->setBounds (x, coarseKnob->getBottom(), s, s);
}
} // namespace quarn
