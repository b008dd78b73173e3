/*
 * Shows the distortion controls and draws one sine cycle as the selected mode would shape it.
 * getCurve() hands the current mode, overdrive and saturation to transferCurve(), which works out
 * the points with that mode's formula, and paint() joins them to a path. Saturation affects the
 * curve in the bit saturator mode alone, so a mode change also switches that knob on or off.
 */
#include "ui/panels/DistortionPanel.h"

#include "effects/DistortionProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"

#include <cmath>
#include <cstdint>

namespace quarn
{
namespace
{
    constexpr int bitSaturator = 6;
    constexpr int firstWaveshaper = 7, lastWaveshaper = 20;
    constexpr int modulatable = LookAndFeel::V2LFSlider::Modulatable;

    // Runs from 16 at overdrive 0 to 336 at 1. Both the curve and its amplitude use it, so the
    // drawn height grows with the overdrive twice over.
    double bitSaturatorScale (double overdrive) { return (10.0 * overdrive + 0.5) * 32.0; }
} // namespace

V2Distortion::V2Distortion (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2EffectPanel (e, p, "DISTORTION", getThemeColour ("source2"))
{
    modeStepper = std::make_unique<V2ParameterRange> (editor, processor, "MFX_DS mode", V2ParameterRange::withArrows, accentColour, true, this);
    addAndMakeVisible (*modeStepper);

    createEnableButton ("MFX_DS");
    gainKnob = createKnob ("MFX_DS gain", Destinations::distGain, modulatable, "Gain");
    overdriveKnob = createKnob ("MFX_DS overdrive", Destinations::distOverdrive, modulatable, "Overdrive");
    saturationKnob = createKnob ("MFX_DS saturation", Destinations::distSaturation, modulatable, "Sat");
    mixKnob = createKnob ("MFX_DS mix", Destinations::distMix, modulatable, "Mix");

    mode = listenTo ("MFX_DS mode");
    gain = listenTo ("MFX_DS gain");
    overdrive = listenTo ("MFX_DS overdrive");
    saturation = listenTo ("MFX_DS saturation");

    updateSaturationAvailability (valueOf (mode));
}

// The stepper was given a pointer to this panel, so it goes first, while the panel is still whole.
V2Distortion::~V2Distortion() { modeStepper.reset(); }

void V2Distortion::updateSaturationAvailability (double normalisedModeValue)
{
    if (mode == nullptr)
        return;
    const bool available = (int) mode->convertFrom0to1 ((float) normalisedModeValue) == bitSaturator;
    saturationKnob->setValueAvailable (available);
    saturationKnob->setEnabled (available);
}

void V2Distortion::parameterChangedOnMessageThread (int parameterIndex, float newValue)
{
    if (mode != nullptr && parameterIndex == mode->getParameterIndex())
        updateSaturationAvailability (newValue);
}

//==============================================================================
int V2Distortion::curveAmplitude (int m, double a, int h)
{
    // For a height of 200 and full overdrive this is 40 * 336 / 5000 = 2.688, cut to 2. The small
    // factor belongs with the multiplication by 4000 in transferCurve(); changing one without the
    // other changes the drawn height.
    if (m == bitSaturator)
        return (int) ((double) (h / 5) * bitSaturatorScale (a) / 5000.0);
    if (m >= firstWaveshaper && m <= lastWaveshaper)
        return h / 5;
    return h / 3;
}

std::vector<juce::Point<int>> V2Distortion::transferCurve (int m, double a, double s, int w, int h, int px)
{
    // The 0.001 keeps k above zero: at overdrive 0 the arctangent mode would otherwise divide 0 by
    // 0, and now it draws nearly the plain sine. At overdrive 1 k is about 999.
    const double k = std::pow (10.0, 3.0 * a * a) - 1.0 + 0.001;
    const double b = bitSaturatorScale (a);
    // This comes to exp(4 * (s + 1)) * 0.02, about 1.09 at saturation 0 and 59.6 at 1. With the
    // counter below, a value is held for 2 points at 0 and for 60 points at 1.
    const double holdLength = ((std::exp (4.0 * (s + 1.0)) + 4.0) * 0.5 - 2.0) * 0.04;
    const auto mask = DistortionProcessor::bitMaskFor (a);
    const int factor = DistortionProcessor::decimationFactorFor (a);
    const double amplitude = curveAmplitude (m, a, h);

    double holdCounter = -1.0, held = 0.0;
    std::vector<juce::Point<int>> points;
    points.reserve ((size_t) juce::jmax (0, w));

    for (int i = 0; i < w; ++i)
    {
        const float r = (float) i / (float) w;
        // The added pi turns the sine over. Since y grows downwards on screen, the first half
        // cycle is drawn above the centre line.
        const double x = std::sin (juce::MathConstants<double>::twoPi * r + juce::MathConstants<double>::pi);
        double y = x;

        switch (m)
        {
            case 0:
            {
                const double f = a * x;
                y = 1.5 * f - 0.5 * f * f * f;
                break;
            }
            case 1: y = std::atan (k * x) / std::atan (k); break;
            case 2:
            {
                // At full overdrive the divisor would be 0, so a tiny value stands in. At a = 0.5,
                // c is 2 and an input of 0.5 becomes 0.75.
                const double d = 1.0 - a == 0.0 ? 1e-8 : 1.0 - a;
                const double c = 2.0 * a / d;
                y = x * (1.0 + c) / (1.0 + c * std::abs (x));
                break;
            }
            case 3:
            {
                const double f = 0.686306 * a * x;
                const double q = std::exp (-0.75 * std::sqrt (std::abs (f)));
                // The factor (1 + q) sits in one exponent alone, which makes the halves uneven: at
                // full overdrive the peaks are about 0.66 and -0.95.
                y = (std::exp (f) - std::exp (-f * (1.0 + q))) / (std::exp (-f) + std::exp (f));
                break;
            }
            case 4:
            {
                // The step through a signed integer is needed, because converting a negative
                // double straight to an unsigned type is undefined. A mask of 0xFF00, for example,
                // would turn 32767 into 32512 and -32767 into -32768.
                const auto bits = (std::uint16_t) ((std::uint16_t) (std::int64_t) std::trunc (32767.0 * x) & mask);
                y = (double) (std::int16_t) bits / 32767.0;
                break;
            }
            // Keeps one point in factor and sets the others to zero, so factor must not be 0.
            case 5: y = i % factor == 0 ? x : 0.0; break;
            case bitSaturator:
            {
                // -1 marks the start, so the first point always takes a fresh value.
                if (holdCounter == -1.0 || holdCounter > holdLength)
                {
                    holdCounter = 1.0;
                    held = x;
                }
                else
                    holdCounter += 1.0;
                y = juce::jlimit (-550.0, 550.0, held * b / 32768.0) * 4000.0;
                break;
            }
            default:
                // A mode outside the known numbers leaves y at the plain sine.
                if (m >= firstWaveshaper && m <= lastWaveshaper)
                    y = DistortionProcessor::shapeSample (x, m, a);
                break;
        }

        // Two points share one pixel column, so w points cover half the width: w = 400 with a
        // spacing of 6 runs from x = 60 to 259.
        points.push_back ({ 10 * px + i / 2, (int) (amplitude * y + (double) (h / 2)) });
    }
    return points;
}

std::vector<juce::Point<int>> V2Distortion::getCurve() const
{
    return transferCurve ((int) plainValueOf (mode), valueOf (overdrive), valueOf (saturation), getWidth(), getHeight(), spacingX);
}

void V2Distortion::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);

    g.setColour (getThemeColour ("textDark"));
    g.drawLine ((float) (10 * spacingX), (float) (panelHeight / 2), (float) saturationKnob->getX(), (float) (panelHeight / 2), 1.0f);

    const auto points = getCurve();
    // A width of 0 gives no points, and front() must not be called on an empty vector.
    if (! points.empty())
    {
        juce::Path curve;
        curve.startNewSubPath (points.front().toFloat());
        for (size_t i = 1; i < points.size(); ++i)
            curve.lineTo (points[i].toFloat());

        g.setColour (accentColour);
        g.strokePath (curve, juce::PathStrokeType (2.0f));
        fillAndOutline (g, curve, valueOf (gain));
    }

    paintEdges (g, rightEdge);
}

void V2Distortion::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight, py = spacingY, f = fontSize, k = knobSize;
    placeEnableAndTitle();

    const int rowY = h - (k + py) + f / 2;
    // The stepper grows with the font up to 120 pixels: a font size of 14 gives 84, one of 24 is
    // held at 120.
    modeStepper->setBounds (spacingX, rowY, juce::jmin (6 * f, 120), f);
    gainKnob->setBounds (w - 2 * k, titleLabel->getBottom() + 4, k, k);
    overdriveKnob->setBounds (gainKnob->getRight(), gainKnob->getY(), k, k);
    saturationKnob->setBounds (gainKnob->getX(), gainKnob->getBottom(), k, k);
    mixKnob->setBounds (gainKnob->getRight(), overdriveKnob->getBottom(), k, k);
}
} // namespace quarn
