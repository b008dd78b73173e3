#pragma once

#include "ui/toolkit/ComponentHelper.h"

namespace quarn
{
class V2ParameterKnob;
class V2ParameterButton;

// The "FILTER" panel: the voice filter's mode, cutoff and resonance knobs in a row and its
// band-pass and 24 dB switches stacked to their right. Every control follows its own parameter.
class V2Filter : public V2ComponentHelper
{
public:
    V2Filter (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    // The panel's position in its parent, as wide as the switches' right edge and as high as the
    // knobs' bottom edge.
    juce::Rectangle<int> getContentBounds() override;

    V2ParameterKnob& getModeKnob() { return *modeKnob; }
    V2ParameterKnob& getCutoffKnob() { return *cutoffKnob; }
    V2ParameterKnob& getResonanceKnob() { return *resonanceKnob; }
    V2ParameterButton& getPassSwitch() { return *passSwitch; }
    V2ParameterButton& getSlopeSwitch() { return *slopeSwitch; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    V2ParameterButton* makeSwitch (const juce::String& name, const juce::String& text);

    V2ParameterKnob* modeKnob = nullptr;
    V2ParameterButton* passSwitch = nullptr;
    V2ParameterButton* slopeSwitch = nullptr;
    V2ParameterKnob* cutoffKnob = nullptr;
    V2ParameterKnob* resonanceKnob = nullptr;
};
} // namespace quarn
