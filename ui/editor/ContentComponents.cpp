#include "ui/editor/ContentComponents.h"

#include "core/PluginProcessor.h"
#include "ui/editor/FilterPanel.h"
#include "ui/editor/MasterPanel.h"
#include "ui/editor/MorphPanel.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/editor/VoicesPanel.h"
#include "ui/panels/PresetEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/PresetRange.h"

namespace quarn
{
V2ContentPanel::V2ContentPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    menuBar = std::make_unique<V2MenuBar> (editor, processor);
    menuBar->addListener (this);
    addAndMakeVisible (*menuBar);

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

    presetEditor = std::make_unique<V2PresetEditor> (editor, processor);
    addChildComponent (*presetEditor);
}

V2ContentPanel::~V2ContentPanel()
{
    menuBar->removeListener (this);
    presetEditor.reset();
    scope.reset();
    morph.reset();
    voices.reset();
    master.reset();
    filter.reset();
    sources.reset();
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

void V2ContentPanel::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("screenBackground")); }

void V2ContentPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    panelWidth = w;
    panelHeight = h;
    spacingX = (int) (0.01f * (float) w);

    // The bar and band heights of the plug-in layout.
    const int bar = menuBarHeight();
    const int band = bandHeight();
    menuBar->setBounds (0, 0, w, bar);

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

    presetEditor->referenceHeight = band;
    presetEditor->setBounds (0, bar, w, 2 * band);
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
