/*
 * Arranges the effect panels either as fixed pairs or as one scrolling strip. Each container
 * builds its panels in its constructor and owns them, while the parent component only refers to
 * them. On a resize it hands its reference height to each panel before setting the bounds, because
 * setBounds can run the panel's own resized at once.
 */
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
    // The caller must keep the returned pointer: addAndMakeVisible takes a reference and no
    // ownership.
    template <typename Panel>
    std::unique_ptr<Panel> makeVisible (juce::Component& parent, TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor)
    {
        auto panel = std::make_unique<Panel> (editor, processor);
        parent.addAndMakeVisible (*panel);
        return panel;
    }
} // namespace

V2EffectsPair::~V2EffectsPair()
{
    // Reverse order of building, while the parent the panels detach from still exists.
    right.reset();
    left.reset();
}

void V2EffectsPair::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2EffectsPair::resized()
{
    updateLayoutMetrics();
    left->referenceHeight = referenceHeight;
    right->referenceHeight = referenceHeight;
    // Integer halves: at a width of 801 both panels get 400 and the last column shows the
    // background.
    left->setBounds (0, 0, panelWidth / 2, panelHeight);
    right->setBounds (left->getRight(), 0, panelWidth / 2, panelHeight);
}

V2EffectsPanel1::V2EffectsPanel1 (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2EffectsPair (e, p)
{
    left = makeVisible<V2Distortion> (*this, editor, processor);
    right = makeVisible<V2Chorus> (*this, editor, processor);
}

// The cast is unchecked and relies on the constructor above, so a panel type changed there must
// change here too.
V2Distortion& V2EffectsPanel1::getDistortion() { return static_cast<V2Distortion&> (*left); }
V2Chorus& V2EffectsPanel1::getChorus() { return static_cast<V2Chorus&> (*right); }

V2EffectsPanel2::V2EffectsPanel2 (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2EffectsPair (e, p)
{
    left = makeVisible<V2Delay> (*this, editor, processor);
    right = makeVisible<V2PlateReverb> (*this, editor, processor);
}

V2Delay& V2EffectsPanel2::getDelay() { return static_cast<V2Delay&> (*left); }
V2PlateReverb& V2EffectsPanel2::getReverb() { return static_cast<V2PlateReverb&> (*right); }

//==============================================================================
void EffectsComponent::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("matrixBackground")); }

V2EffectsRack::V2EffectsRack (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2ComponentHelper (e, p)
{
    viewport = new juce::Viewport (juce::String());
    ownedComponents.add (viewport);
    addAndMakeVisible (viewport);

    // No vertical bar or vertical scrolling; horizontal scrolling works even without its bar.
    viewport->setScrollBarsShown (false, true, false, true);
    viewport->setScrollBarThickness (10);
    // Drags in the panels' drawings set parameters, so they must not scroll the strip as well.
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    strip = new EffectsComponent();
    ownedComponents.add (strip);
    // False leaves ownership with ownedComponents; true would have the viewport delete the strip
    // too.
    viewport->setViewedComponent (strip, false);

    distortion = makeVisible<V2Distortion> (*strip, editor, processor);
    chorus = makeVisible<V2Chorus> (*strip, editor, processor);
    delay = makeVisible<V2Delay> (*strip, editor, processor);
    reverb = makeVisible<V2PlateReverb> (*strip, editor, processor);
}

V2EffectsRack::~V2EffectsRack()
{
    // The panels go while their parent strip is alive, then the viewport lets go of the strip
    // before ownedComponents deletes either.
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
    // With w = 800 and spacingX = 10 the strip is 1620 wide: the panels start at 0, 400, 800 and
    // 1200, and 20 pixels remain at the right.
    strip->setBounds (0, 0, 2 * spacingX + 4 * (w / 2), vh);

    int x = 0;
    for (auto* panel : { static_cast<V2ComponentHelper*> (distortion.get()), static_cast<V2ComponentHelper*> (chorus.get()),
                         static_cast<V2ComponentHelper*> (delay.get()), static_cast<V2ComponentHelper*> (reverb.get()) })
    {
        // Set before setBounds, which can trigger the panel's layout.
        panel->referenceHeight = referenceHeight;
        panel->setBounds (x, 0, w / 2, vh);
        x = panel->getRight();
    }
}
} // namespace quarn
