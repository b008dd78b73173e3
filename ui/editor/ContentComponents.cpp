#include "ui/editor/ContentComponents.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

namespace quarn
{
namespace
{
    constexpr int valueRing = LookAndFeel::V2LFSlider::ValueRing;
    constexpr int modulatable = LookAndFeel::V2LFSlider::ValueRing | LookAndFeel::V2LFSlider::ModRing;
    constexpr int bipolar = LookAndFeel::V2LFSlider::ValueRing | LookAndFeel::V2LFSlider::Bipolar;
    constexpr int radioGroup = 4711;
} // namespace

V2ControlStrip::V2ControlStrip (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, const juce::String& title,
                                const std::vector<KnobSpec>& knobSpecs, const std::vector<ButtonSpec>& buttonSpecs, juce::Colour accent)
    : V2ComponentHelper (e, p)
{
    accentColour = accent;
    titleLabel = createGreyLabel (title);

    for (const auto& spec : knobSpecs)
    {
        auto* knob = new V2ParameterKnob (editor, processor, spec.parameterId, spec.modulationDestination, spec.styleFlags, spec.caption,
                                          accent);
        ownedComponents.add (knob);
        knobs.add (knob);
        addAndMakeVisible (knob);
    }

    for (const auto& spec : buttonSpecs)
    {
        auto* button = createParameterButton (spec.text, spec.parameterId, spec.buttonValue, getThemeColour ("buttonOn"),
                                              getThemeColour ("buttonOff"));
        if (spec.buttonValue >= 0)
        {
            const bool on = juce::roundToInt (getParameterValue ({}, spec.parameterId)) == spec.buttonValue;
            configureToggleButton (*button, radioGroup, on, 0);
        }
        ownedComponents.add (button);
        buttons.add (button);
        addAndMakeVisible (button);
    }
}

V2ControlStrip::~V2ControlStrip() = default;

void V2ControlStrip::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    paintEdges (g, topEdge | bottomEdge | leftEdge | rightEdge);
}

void V2ControlStrip::resized()
{
    updateLayoutMetrics();

    titleLabel->setBounds (margin, spacingY / 2, panelWidth - 2 * margin, fontSize * 2);
    contentTop = titleLabel->getBottom() + 4;

    const int knobWidth = knobSize + 10;
    const int knobHeight = knobSize + 28;
    if (! knobs.isEmpty())
    {
        const int step = (panelWidth - 2 * margin) / knobs.size();
        for (int i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (margin + step * i + (step - knobWidth) / 2, contentTop, knobWidth, knobHeight);
    }

    const int buttonTop = contentTop + knobHeight + spacingY;
    const int buttonHeight = juce::jmax (20, fontSize + 8);
    if (! buttons.isEmpty())
    {
        const int step = (panelWidth - 2 * margin) / buttons.size();
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setBounds (margin + step * i + 2, buttonTop, step - 4, buttonHeight);
    }
}

//==============================================================================
V2ContentPanel::V2ContentPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    titleLabel = createLabel ("LUMIVANE STUDIO", textLook);
    titleLabel->setColour (juce::Label::textColourId, getThemeColour ("logoText"));
    versionLabel = createGreyLabel (getVersionString());

    const auto add = [this] (V2ControlStrip* strip) {
        ownedComponents.add (strip);
        strips.add (strip);
        addAndMakeVisible (strip);
    };

    add (new V2ControlStrip (editor, processor, "FILTER",
                             { { "FLT1 cutoff", 37, modulatable, "Cutoff" }, { "FLT1 res", 38, modulatable, "Resonance" },
                               { "FLT1 mode", 36, modulatable, "Multi" } },
                             { { "BP", "FLT1 bp", -1 }, { "24 dB", "FLT1 4pole", -1 } }, getThemeColour ("source1")));
    add (new V2ControlStrip (editor, processor, "MASTER",
                             { { "MASTER level", 0, valueRing, "Level" }, { "MASTER pan", 0, bipolar, "Pan" },
                               { "MASTER coarse", 0, bipolar, "Coarse" }, { "MASTER fine", 0, bipolar, "Fine" } },
                             {}, getThemeColour ("source2")));
    add (new V2ControlStrip (editor, processor, "MORPH",
                             { { "vector x", 29, modulatable, "Morph X" }, { "vector y", 30, modulatable, "Morph Y" } },
                             { { "XY", "morph linear", 0 }, { "LIN", "morph linear", 1 }, { "2", "morph linear", 2 },
                               { "SINGLE", "morph linear", 3 } },
                             getThemeColour ("source4")));
}

V2ContentPanel::~V2ContentPanel() = default;

void V2ContentPanel::paint (juce::Graphics& g) { paintBackground (g, panelHeight); }

void V2ContentPanel::resized()
{
    updateLayoutMetrics();

    titleLabel->setBounds (margin, margin / 2, panelWidth / 2, fontSize);
    versionLabel->setBounds (margin, titleLabel->getBottom(), panelWidth / 2, 32);
    contentTop = versionLabel->getBottom() + spacingY;

    const int gap = spacingX * 2;
    const int width = panelWidth - 2 * margin - gap * (strips.size() - 1);
    const int height = panelHeight / 3;
    int x = margin;
    const int units[] = { 3, 4, 3 };
    for (int i = 0; i < strips.size(); ++i)
    {
        const int w = width * units[i] / 10;
        strips[i]->setBounds (x, contentTop, w, height);
        x += w + gap;
    }
}
} // namespace quarn
