#include "ui/editor/ContentComponents.h"

#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/panels/PresetEditor.h"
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
    menuBar = std::make_unique<V2MenuBar> (editor, processor);
    menuBar->addListener (this);
    addAndMakeVisible (*menuBar);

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

    presetEditor = std::make_unique<V2PresetEditor> (editor, processor);
    addChildComponent (*presetEditor);
}

V2ContentPanel::~V2ContentPanel()
{
    menuBar->removeListener (this);
    presetEditor.reset();
    menuBar.reset();
}

int V2ContentPanel::menuBarHeight() const { return juce::jmax ((int) (0.075f * (float) getHeight()), 26); }

int V2ContentPanel::bandHeight() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return h > 0.0f ? (int) ((h - (float) menuBarHeight()) * (w / h * 0.222f)) : 0;
}

void V2ContentPanel::setPresetEditorVisible (bool visible)
{
    presetEditor->setVisible (visible);
    if (visible)
        presetEditor->prepareToShow();
}

void V2ContentPanel::presetListsChanged() { presetEditor->refreshLists(); }

void V2ContentPanel::paint (juce::Graphics& g) { paintBackground (g, panelHeight); }

void V2ContentPanel::resized()
{
    updateLayoutMetrics();

    const int bar = menuBarHeight();
    menuBar->setBounds (0, 0, getWidth(), bar);
    const int band = bandHeight();
    presetEditor->referenceHeight = band;
    presetEditor->setBounds (0, bar, getWidth(), 2 * band);

    titleLabel->setBounds (margin, bar + margin / 4, panelWidth / 2, fontSize);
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

//==============================================================================
void V2StandaloneComponent::expandCollapsedArea()
{
    if (juce::approximatelyEqual (topPanelFraction, 0.0f))
    {
        const bool big = editor != nullptr && editor->getShowBigView();
        topPanelFraction = big ? expandedLargeFraction : expandedFraction;
        topPanelMode = big ? 2 : 1;
        resized();
    }
}

void V2StandaloneComponent::setPresetEditorVisible (bool visible)
{
    if (visible)
    {
        presetEditor->setVisible (true);
        menuBar->presetEditorShown();
        presetEditor->prepareToShow();
        expandCollapsedArea();
    }
    else
    {
        presetEditor->setVisible (false);
        presetEditor->releaseFocus();
        if (! topPanelPinned)
            topPanelMode = 0;
        setTopPanelMode();
    }
}

void V2StandaloneComponent::toggleTopPanel()
{
    topPanelPinned = true;
    if (editor != nullptr && editor->getShowBigView())
        topPanelMode = topPanelMode == 0 || topPanelMode == 1 ? 2 : 0;
    else
        topPanelMode = topPanelMode == 0 ? 1 : 0;
    if (topPanelMode == 0)
        topPanelPinned = false;
    setTopPanelMode();
}

void V2StandaloneComponent::setTopPanelMode()
{
    const float fractions[] = { 0.0f, expandedFraction, expandedLargeFraction };
    if (juce::isPositiveAndBelow (topPanelMode, 3))
        topPanelFraction = fractions[topPanelMode];
    resized();
}

void V2StandaloneComponent::resized()
{
    V2ContentPanel::resized();

    const float w = (float) getWidth(), h = (float) getHeight();
    const int bar = menuBar->getHeight();
    const int top = h > 0.0f ? (int) ((h - (float) bar) * (w / h * topPanelFraction)) : 0;
    presetEditor->referenceHeight = 0;
    presetEditor->setBounds (0, bar, getWidth(), top);
}
} // namespace quarn
