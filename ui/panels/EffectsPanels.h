#pragma once

#include "ui/toolkit/ComponentHelper.h"

#include <memory>

namespace quarn
{
class V2Chorus;
class V2Delay;
class V2Distortion;
class V2PlateReverb;

// Two effect panels side by side, each half the container's width.
class V2EffectsPair : public V2ComponentHelper
{
public:
    ~V2EffectsPair() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    using V2ComponentHelper::V2ComponentHelper;

    // Built and added by the derived constructor, left first.
    std::unique_ptr<V2ComponentHelper> left, right;
};

// Distortion and chorus (the keyboard layout's "FX 1" page).
class V2EffectsPanel1 : public V2EffectsPair
{
public:
    V2EffectsPanel1 (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    V2Distortion& getDistortion();
    V2Chorus& getChorus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2EffectsPanel1)
};

// Delay and reverb (the keyboard layout's "FX 2" page).
class V2EffectsPanel2 : public V2EffectsPair
{
public:
    V2EffectsPanel2 (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    V2Delay& getDelay();
    V2PlateReverb& getReverb();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2EffectsPanel2)
};

// The strip the rack scrolls: the four effect panels and, at their right, a narrow end.
class EffectsComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

// All four effect panels on a strip twice the rack's width that scrolls horizontally, two panels
// in view at a time (the plug-in layout's "EFFECTS" page).
class V2EffectsRack : public V2ComponentHelper
{
public:
    V2EffectsRack (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2EffectsRack() override;

    juce::Viewport& getViewport() { return *viewport; }
    EffectsComponent& getStrip() { return *strip; }
    V2Distortion& getDistortion() { return *distortion; }
    V2Chorus& getChorus() { return *chorus; }
    V2Delay& getDelay() { return *delay; }
    V2PlateReverb& getReverb() { return *reverb; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Viewport* viewport = nullptr; // in ownedComponents
    EffectsComponent* strip = nullptr;  // in ownedComponents, deleted before the viewport
    std::unique_ptr<V2Distortion> distortion;
    std::unique_ptr<V2Chorus> chorus;
    std::unique_ptr<V2Delay> delay;
    std::unique_ptr<V2PlateReverb> reverb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2EffectsRack)
};
} // namespace quarn
