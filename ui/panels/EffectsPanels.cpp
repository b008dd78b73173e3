#include "ui/panels/EffectsPanels.h"

#include "ui/panels/ChorusPanel.h"
#include "ui/panels/DelayPanel.h"
#include "ui/panels/DistortionPanel.h"
#include "ui/panels/PlateReverbPanel.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    // Two panels side by side, each half the container's width.
    void placePair (V2ComponentHelper& container, V2ComponentHelper& left, V2ComponentHelper& right)
    {
        container.updateLayoutMetrics();
        const int w = container.panelWidth, h = container.panelHeight;
        left.referenceHeight = container.referenceHeight;
        right.referenceHeight = container.referenceHeight;
        left.setBounds (0, 0, w / 2, h);
        right.setBounds (left.getRight(), 0, w / 2, h);
    }

    template <typename Panel>
    std::unique_ptr<Panel> makeVisible (juce::Component& parent, TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor)
    {
        auto panel = std::make_unique<Panel> (editor, processor);
        parent.addAndMakeVisible (*panel);
        return panel;
    }
} // namespace

V2EffectsPanel1::V2EffectsPanel1 (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    distortion = makeVisible<V2Distortion> (*this, editor, processor);
    chorus = makeVisible<V2Chorus> (*this, editor, processor);
}

V2EffectsPanel1::~V2EffectsPanel1()
{
    chorus.reset();
    distortion.reset();
}

void V2EffectsPanel1::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2EffectsPanel1::resized() { placePair (*this, *distortion, *chorus); }

//==============================================================================
V2EffectsPanel2::V2EffectsPanel2 (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    delay = makeVisible<V2Delay> (*this, editor, processor);
    reverb = makeVisible<V2PlateReverb> (*this, editor, processor);
}

V2EffectsPanel2::~V2EffectsPanel2()
{
    reverb.reset();
    delay.reset();
}

void V2EffectsPanel2::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2EffectsPanel2::resized() { placePair (*this, *delay, *reverb); }

//==============================================================================
void EffectsComponent::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("matrixBackground")); }

V2EffectsRack::V2EffectsRack (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    viewport = new juce::Viewport (juce::String());
    ownedComponents.add (viewport);
    addAndMakeVisible (viewport);

    viewport->setScrollBarsShown (false, true, false, true);
    viewport->setScrollBarThickness (10);
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    strip = new EffectsComponent();
    ownedComponents.add (strip);
    viewport->setViewedComponent (strip, false);

    distortion = makeVisible<V2Distortion> (*strip, editor, processor);
    chorus = makeVisible<V2Chorus> (*strip, editor, processor);
    delay = makeVisible<V2Delay> (*strip, editor, processor);
    reverb = makeVisible<V2PlateReverb> (*strip, editor, processor);
}

V2EffectsRack::~V2EffectsRack()
{
    reverb.reset();
    delay.reset();
    chorus.reset();
    distortion.reset();
    viewport->setViewedComponent (nullptr, false);
}

void V2EffectsRack::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2EffectsRack::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight;

    viewport->setBounds (0, 0, w, h - viewport->getLookAndFeel().getDefaultScrollbarWidth());
    const int vh = viewport->getHeight();
    strip->setBounds (0, 0, 2 * spacingX + 4 * (w / 2), vh);

    int x = 0;
    for (auto* panel : { static_cast<V2ComponentHelper*> (distortion.get()), static_cast<V2ComponentHelper*> (chorus.get()),
                         static_cast<V2ComponentHelper*> (delay.get()), static_cast<V2ComponentHelper*> (reverb.get()) })
    {
        panel->referenceHeight = referenceHeight;
        panel->setBounds (x, 0, w / 2, vh);
        x = panel->getRight();
    }
}
} // namespace quarn
