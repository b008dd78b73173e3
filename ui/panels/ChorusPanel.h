#pragma once

#include "ui/panels/EffectPanel.h"

#include <vector>

namespace quarn
{
// The "CHORUS" panel: enable button, rate, depth, high cut, cross mix, level and mix, and a
// drawing of the modulation: the dry sweep, a wet copy shifted by the cross mix and filled by the
// level, and echoes whose number follows the depth and whose brightness follows the rate. A drag
// in the drawing sets the depth (vertical) and the rate (horizontal).
class V2Chorus : public V2EffectPanel
{
public:
    V2Chorus (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The number of echoes drawn for a normalised depth: 1 to 6.
    static int echoCount (float depth) { return (int) (depth * 5.0f + 1.0f); }

    V2ParameterKnob& getRateKnob() { return *rateKnob; }
    V2ParameterKnob& getDepthKnob() { return *depthKnob; }
    V2ParameterKnob& getHighCutKnob() { return *highCutKnob; }
    V2ParameterKnob& getCrossMixKnob() { return *crossMixKnob; }
    V2ParameterKnob& getLevelKnob() { return *levelKnob; }
    V2ParameterKnob& getMixKnob() { return *mixKnob; }

protected:
    DragTargets getDragTargets() override { return { depth, rate }; }
    std::vector<juce::RangedAudioParameter*> getDragParameters() override { return { depth, rate }; }

private:
    V2ParameterKnob* rateKnob = nullptr;
    V2ParameterKnob* depthKnob = nullptr;
    V2ParameterKnob* highCutKnob = nullptr;
    V2ParameterKnob* crossMixKnob = nullptr;
    V2ParameterKnob* levelKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;
    juce::RangedAudioParameter* rate = nullptr;
    juce::RangedAudioParameter* depth = nullptr;
    juce::RangedAudioParameter* level = nullptr;
    juce::RangedAudioParameter* crossMix = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Chorus)
};
} // namespace quarn
