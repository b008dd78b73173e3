/*
 * Lays out the chorus controls and draws a picture of the effect from four of its parameters. The
 * constructor fetches those parameters, and paint() reads their values each time it draws. The
 * curve is built once, then copied and moved for the echoes, the dry sweep and the wet sweep. Its
 * size and position come from the knobs' bounds, so resized() has to run first and moving a knob
 * there also changes the drawing.
 */
#include "ui/panels/ChorusPanel.h"

#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"

#include <cmath>

namespace quarn
{
namespace
{
    constexpr int modulatable = LookAndFeel::V2LFSlider::Modulatable;
}

V2Chorus::V2Chorus (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2EffectPanel (e, p, "CHORUS", getThemeColour ("source1"))
{
    createEnableButton ("MFX_CHR");
    rateKnob = createKnob ("MFX_CHR rate", Destinations::chorusRate, modulatable, "Rate");
    depthKnob = createKnob ("MFX_CHR depth", Destinations::chorusDepth, modulatable, "Depth");
    highCutKnob = createKnob ("MFX_CHR hicut", Destinations::chorusHiCut, modulatable, "Hi-Cut");
    crossMixKnob = createKnob ("MFX_CHR crossmix", Destinations::chorusCrossMix, modulatable, "Cross Mix");
    levelKnob = createKnob ("MFX_CHR level", Destinations::chorusLevel, modulatable, "Level");
    mixKnob = createKnob ("MFX_CHR mix", Destinations::chorusMix, modulatable, "Mix");

    // The parameters that the drawing shows; high cut and mix have knobs but no part in it.
    rate = listenTo ("MFX_CHR rate");
    depth = listenTo ("MFX_CHR depth");
    level = listenTo ("MFX_CHR level");
    crossMix = listenTo ("MFX_CHR crossmix");
}

void V2Chorus::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);

    // With a panel 200 high and the rate knob at 150, d is 50, the amplitude 25, q 12 and the axis
    // at 88.
    const int h = panelHeight, d = h - rateKnob->getY(), amplitude = d / 2, q = d / 4;
    // Points lie half a pixel apart, so 320 of them span 160 pixels. A panel no wider than two
    // knobs gives none, and the curves are skipped.
    const int points = panelWidth - 2 * knobSize;
    const float axis = (float) (h / 2 - q);

    g.setColour (getThemeColour ("textDark"));
    g.drawLine ((float) (10 * spacingX), axis, (float) highCutKnob->getX(), axis, 1.0f);

    if (points > 0)
    {
        juce::Path dry;
        for (int i = 0; i < points; ++i)
        {
            const float r = (float) i / (float) points;
            // One full period; the added pi makes it start upwards, since y grows downwards on
            // screen.
            const float u = std::sin ((float) (juce::MathConstants<double>::twoPi * r + juce::MathConstants<double>::pi));
            const juce::Point<float> point ((float) (10 * spacingX + i / 2), (float) (int) (u * (float) amplitude + (float) (h / 2)));
            if (i == 0)
                dry.startNewSubPath (point);
            else
                dry.lineTo (point);
        }
        // The curve is centred on h / 2 and kept there; each copy is raised by its own transform.
        auto drySweep = dry;

        const float shift = valueOf (crossMix) * (float) amplitude;
        const int echoes = echoCount (valueOf (depth));
        // The added 0.15 keeps the echoes from going black at rate 0.
        const auto echoColour = getThemeColour ("separator").withBrightness (valueOf (rate) + 0.15f);
        const juce::PathStrokeType stroke (2.0f);
        for (int j = 0; j < echoes; ++j)
        {
            auto echo = dry;
            // Both translations raise the copy, so echoes lie 2 * q above the base curve, and each
            // is 10 further right than the last.
            echo.applyTransform (juce::AffineTransform::translation (shift, (float) -q).translated ((float) (10 * j + 10), (float) -q));
            // Later echoes are fainter: with six, alpha falls from 0.9 to about 0.07 and stays
            // above zero.
            g.setColour (echoColour.withAlpha (0.9f - (float) j / (float) echoes));
            g.strokePath (echo, stroke);
        }

        g.setColour (accentColour);
        drySweep.applyTransform (juce::AffineTransform::translation (0.0f, (float) -q));
        g.strokePath (drySweep, stroke);

        // The wet sweep.
        auto wet = dry;
        // Level with the dry sweep but moved right: a cross mix of 0.5 with amplitude 25 shifts it
        // by 12.5.
        wet.applyTransform (juce::AffineTransform::translation (shift, (float) -q));
        fillAndOutline (g, wet, valueOf (level));
    }

    paintEdges (g, rightEdge);
}

void V2Chorus::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight, k = knobSize;
    placeEnableAndTitle();

    const int rowY = h - (spacingY + k);
    rateKnob->setBounds (spacingX, rowY, k, k);
    depthKnob->setBounds (rateKnob->getRight(), rowY, k, k);
    // The other four knobs form a two by two block against the right edge; the axis line in
    // paint() ends at its left side.
    highCutKnob->setBounds (w - 2 * k, titleLabel->getBottom() + 4, k, k);
    crossMixKnob->setBounds (highCutKnob->getRight(), highCutKnob->getY(), k, k);
    levelKnob->setBounds (highCutKnob->getX(), highCutKnob->getBottom(), k, k);
    mixKnob->setBounds (levelKnob->getRight(), highCutKnob->getBottom(), k, k);
}
} // namespace quarn
