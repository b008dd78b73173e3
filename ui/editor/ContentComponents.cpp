/*
 * Builds the editor's two layouts on a common base that owns the menu bar and the two overlays.
 * The constructors make their panels first and call addOverlays last; the destructors call
 * releaseOverlays before the panels go. Requests from the menu bar and the source selectors arrive
 * as listener calls and show or hide an overlay. In the keyboard layout they also change
 * topPanelMode and topPanelFraction, from which resized works out the height of the band that the
 * panels and overlays share.
 */
#include "ui/editor/ContentComponents.h"

#include "core/PluginProcessor.h"
#include "keyboard/FretlessKeyboard.h"
#include "sources/SourceManager.h"
#include "ui/editor/PanelContainers.h"
#include "ui/editor/PluginEditor.h"
#include "ui/panels/PresetEditor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    // The height of the shared typeface's font at size 26: the menu bar is never lower.
    constexpr int smallestMenuBar = 26;
} // namespace

V2ContentPanel::V2ContentPanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    menuBar = std::make_unique<V2MenuBar> (editor, processor);
    menuBar->addListener (this);
    addAndMakeVisible (*menuBar);
}

// Runs after the derived destructor has called releaseOverlays, which still needs the menu bar.
V2ContentPanel::~V2ContentPanel() { menuBar.reset(); }

void V2ContentPanel::addOverlays()
{
    presetEditor = std::make_unique<V2PresetEditor> (editor, processor);
    addChildComponent (*presetEditor);
    sourceManager = std::make_unique<V2SourceManager> (editor, processor);
    addChildComponent (*sourceManager);
}

void V2ContentPanel::releaseOverlays()
{
    // Unfollowing comes first, so no menu bar call can reach this component once the overlay
    // pointers are null.
    menuBar->removeListener (this);
    sourceManager.reset();
    presetEditor.reset();
}

// Valid only between addOverlays and releaseOverlays, as the preset editor is null outside that
// span.
void V2ContentPanel::presetListsChanged() { presetEditor->refreshLists(); }

//==============================================================================
V2PluginComponent::V2PluginComponent (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ContentPanel (e, p)
{
    topPanel = std::make_unique<V2TopPanel> (editor, processor);
    topPanel->addSourcesRangeListener (this);
    addAndMakeVisible (*topPanel);
    bottomPanel = std::make_unique<V2BottomPanel> (editor, processor);
    addAndMakeVisible (*bottomPanel);
    subPanel = std::make_unique<V2SubPanel> (editor, processor);
    addAndMakeVisible (*subPanel);
    addOverlays();
}

V2PluginComponent::~V2PluginComponent()
{
    // The panel must still exist here, so this comes before the resets below.
    topPanel->removeSourcesRangeListener (this);
    releaseOverlays();
    subPanel.reset();
    bottomPanel.reset();
    topPanel.reset();
}

void V2PluginComponent::setPresetEditorVisible (bool visible)
{
    presetEditor->setVisible (visible);
    if (visible)
        presetEditor->prepareToShow();
}

void V2PluginComponent::sourceManagerRequested (bool show, juce::RangedAudioParameter* slotParameter)
{
    // The URL stays empty because the request names a slot but no file; openSourceFile is the
    // caller that passes one.
    if (show)
        sourceManager->showForParameter ({}, slotParameter);
    else
        sourceManager->setVisible (false);
}

void V2PluginComponent::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("screenBackground")); }

// Dereferences all panels and both overlays, so they must exist before the first size is set.
void V2PluginComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    panelWidth = W;
    panelHeight = H;
    spacingX = (int) (0.01f * (float) W);

    // 7.5 % of the height, but at least 26: a height of 800 gives 60, while 300 would give 22 and
    // is raised to 26.
    const int bar = juce::jmax ((int) (0.075f * (float) H), smallestMenuBar);
    topPanel->setVisible (true);
    menuBar->setBounds (0, 0, W, bar);

    // The band height follows the width, scaled by the share of the height left under the menu
    // bar. With W = 1200, H = 800 and bar = 60 it is 740 * 1.5 * 0.222 = 246. A height of zero is
    // caught before the division.
    const int t = H > 0 ? (int) ((float) (H - bar) * ((float) W / (float) H * 0.222f)) : 0;
    topPanel->setBounds (0, menuBar->getBottom(), W, t);
    bottomPanel->setBounds (0, topPanel->getBottom(), W, t);
    // Set before setBounds, because a change of size calls resized at once and that call should
    // find the new value.
    subPanel->referenceHeight = t;
    // Takes whatever is left, so the pixels lost to truncation end up here: in the example above
    // the bands end at 306 and 552, which leaves 248.
    subPanel->setBounds (0, bottomPanel->getBottom(), W, H - bottomPanel->getBottom());

    // The casts give both pointers one type, which the braced list needs.
    for (auto* overlay : { static_cast<V2ComponentHelper*> (presetEditor.get()), static_cast<V2ComponentHelper*> (sourceManager.get()) })
    {
        overlay->referenceHeight = t;
        overlay->setBounds (0, menuBar->getBottom(), W, 2 * t);
    }
}

//==============================================================================
void V2FretlessKeyboardBackground::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("screenBackground")); }

//==============================================================================
V2StandaloneComponent::V2StandaloneComponent (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ContentPanel (e, p)
{
    // The background is added before the keyboard, as later children lie in front of earlier ones.
    keyboardBackground = std::make_unique<V2FretlessKeyboardBackground>();
    addAndMakeVisible (*keyboardBackground);
    keyboard = std::make_unique<V2FretlessKeyboard> (editor, processor);
    addAndMakeVisible (*keyboard);
    combinedTopPanel = std::make_unique<V2CombinedTopPanel> (editor, processor);
    combinedTopPanel->addSourcesRangeListener (this);
    addAndMakeVisible (*combinedTopPanel);
    addOverlays();
}

V2StandaloneComponent::~V2StandaloneComponent()
{
    combinedTopPanel->removeSourcesRangeListener (this);
    releaseOverlays();
    keyboard.reset();
    keyboardBackground.reset();
    combinedTopPanel.reset();
}

bool V2StandaloneComponent::isKeyboardRenderingActive() const { return keyboard->isRenderingActive(); }

void V2StandaloneComponent::expandCollapsedArea()
{
    // A band that is already open keeps its size, and no new layout is needed.
    if (! juce::approximatelyEqual (topPanelFraction, 0.0f))
        return;

    // Without an editor the smaller expansion is used. Mode and fraction are set together so that
    // a later setTopPanelMode gives the same height.
    const bool big = editor != nullptr && editor->getShowBigView();
    topPanelFraction = big ? expandedLargeFraction : expandedFraction;
    topPanelMode = big ? 2 : 1;
    resized();
}

void V2StandaloneComponent::setPresetEditorVisible (bool visible)
{
    if (visible)
    {
        presetEditor->setVisible (true);
        menuBar->presetEditorShown();
        presetEditor->prepareToShow();
        expandCollapsedArea();
        return;
    }

    presetEditor->setVisible (false);
    presetEditor->releaseFocus();
    // A band opened with the expand button keeps its mode; otherwise it collapses, whatever had
    // opened it. The layout runs again in both cases.
    if (! topPanelPinned)
        topPanelMode = 0;
    setTopPanelMode();
}

void V2StandaloneComponent::toggleTopPanel()
{
    // Pinned is assumed first and taken back below if the band ends up collapsed, so after a
    // toggle it is true exactly when the band is open.
    topPanelPinned = true;
    if (editor != nullptr && editor->getShowBigView())
        topPanelMode = topPanelMode == 0 || topPanelMode == 1 ? 2 : 0;
    else
        topPanelMode = topPanelMode == 0 ? 1 : 0;
    if (topPanelMode == 0)
        topPanelPinned = false;
    setTopPanelMode();
}

void V2StandaloneComponent::sourceManagerRequested (bool show, juce::RangedAudioParameter* slotParameter)
{
    if (! show)
    {
        // Unlike hiding the preset editor, this leaves the band as it is.
        sourceManager->setVisible (false);
        return;
    }

    sourceManager->showForParameter ({}, slotParameter);
    expandCollapsedArea();
}

void V2StandaloneComponent::setTopPanelMode()
{
    // Indexed by the mode. A mode outside 0 to 2 keeps the last fraction.
    const float fractions[] = { 0.0f, expandedFraction, expandedLargeFraction };
    if (juce::isPositiveAndBelow (topPanelMode, 3))
        topPanelFraction = fractions[topPanelMode];
    resized();
}

void V2StandaloneComponent::openSourceFile (const juce::URL& file)
{
    sourceManager->showForParameter (file, processor->getValueTreeState().getParameter ("model1"));
    // Opens to mode 1 even with the big view; a band that is already open keeps its size.
    if (topPanelMode == 0)
    {
        topPanelMode = 1;
        setTopPanelMode();
    }
}

void V2StandaloneComponent::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("black")); }

void V2StandaloneComponent::resized()
{
    updateLayoutMetrics();
    const int W = getWidth(), H = getHeight();

    const int bar = juce::jmax ((int) (0.075 * (double) H), smallestMenuBar);
    menuBar->setBounds (0, 0, W, bar);

    // A collapsed band has the fraction 0, so the keyboard starts right under the menu bar and the
    // overlays get no height even when visible. With W = 1200, H = 800 and bar = 60, mode 1 gives
    // 246 and mode 2 gives 328.
    const int top = H > 0 ? (int) ((float) (H - bar) * ((float) W / (float) H * topPanelFraction)) : 0;
    combinedTopPanel->setBounds (0, menuBar->getBottom(), W, top);

    const int y = combinedTopPanel->getBottom();
    keyboardBackground->setBounds (0, y, W, H - y);
    keyboard->setBounds (0, y, W, H - y);
    // Reads the size back from the keyboard, so it must follow setBounds.
    keyboard->setViewSize ((float) keyboard->getWidth(), (float) keyboard->getHeight());

    presetEditor->setBounds (0, menuBar->getBottom(), W, top);
    sourceManager->setBounds (0, menuBar->getBottom(), W, top);
}
} // namespace quarn
