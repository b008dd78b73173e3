#include "ui/editor/ContentComponents.h"

#include "core/PluginProcessor.h"
#include "ui/editor/FilterPanel.h"
#include "ui/editor/MasterPanel.h"
#include "ui/editor/MorphPanel.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/editor/VoicesPanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/PresetRange.h"

namespace quarn
{
V2ContentPanel::V2ContentPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    titleLabel = createLabel ("LUMIVANE STUDIO", textLook);
    titleLabel->setColour (juce::Label::textColourId, getThemeColour ("logoText"));
    versionLabel = createGreyLabel (getVersionString());
    versionLabel->setJustificationType (juce::Justification::right);

    presetSelector = std::make_unique<V2PresetRange> (editor, processor);
    processor->getPresetManager().addListener (presetSelector.get());
    addAndMakeVisible (*presetSelector);

    sources = std::make_unique<V2Sources> (editor, processor);
    addAndMakeVisible (*sources);
    filter = std::make_unique<V2Filter> (editor, processor);
    addAndMakeVisible (*filter);
    master = std::make_unique<V2Master> (editor, processor);
    addAndMakeVisible (*master);
    voices = std::make_unique<V2Voices> (editor, processor);
    addAndMakeVisible (*voices);
    morph = std::make_unique<V2Morph> (editor, processor);
    addAndMakeVisible (*morph);
    scope = std::make_unique<V2Scope> (editor, processor);
    addAndMakeVisible (*scope);
}

V2ContentPanel::~V2ContentPanel()
{
    processor->getPresetManager().removeListener (presetSelector.get());
    scope.reset();
    morph.reset();
    voices.reset();
    master.reset();
    filter.reset();
    sources.reset();
    presetSelector.reset();
}

void V2ContentPanel::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("screenBackground"));
    g.setColour (getThemeColour ("menuBackground"));
    g.fillRect (0, 0, getWidth(), presetSelector->getBottom() + presetSelector->getY());
}

void V2ContentPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    panelWidth = w;
    panelHeight = h;
    spacingX = (int) (0.01f * (float) w);

    // The strip and band heights of the plug-in layout.
    const int bar = juce::jmax ((int) (0.075f * (float) h), 26);
    const int band = (int) ((float) (h - bar) * ((float) w / (float) h * 0.222f));

    const int selectorHeight = (int) ((float) bar * 0.6f);
    const int selectorTop = (bar - selectorHeight) / 2;
    presetSelector->setBounds ((int) ((float) w * 0.35f), selectorTop, (int) ((float) w * 0.3f), selectorHeight);
    titleLabel->setBounds (spacingX, selectorTop, presetSelector->getX() - 2 * spacingX, selectorHeight);
    versionLabel->setBounds (presetSelector->getRight() + spacingX, selectorTop, w - presetSelector->getRight() - 2 * spacingX,
                             selectorHeight);

    const int top = bar;
    const int half = band / 2;
    sources->setBounds (0, top, w / 2, band);
    for (auto* panel : { static_cast<V2ComponentHelper*> (filter.get()), static_cast<V2ComponentHelper*> (master.get()),
                         static_cast<V2ComponentHelper*> (scope.get()), static_cast<V2ComponentHelper*> (voices.get()) })
        panel->referenceHeight = band;
    filter->setBounds (w / 2, top, w / 4, half);
    master->setBounds (w / 2 + w / 4, top, w - w / 2 - w / 4, half);
    scope->setBounds (w / 2, top + half, w / 4, band - half);
    voices->setBounds (w / 2 + w / 4, top + half, w - w / 2 - w / 4, band - half);

    morph->setBounds (0, top + band, w / 2, band);
}
} // namespace quarn
