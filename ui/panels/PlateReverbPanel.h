#pragma once

#include "ui/panels/EffectPanel.h"

#include <array>
#include <memory>
#include <vector>

namespace quarn
{
class V2RangeControl;

// The reverb panel: a selector between the plate reverb and the granular "Vuzo Reverb" in the
// title's place, the enable button and the mix knob that serve both, the knobs of the chosen
// reverb only, and a wire box whose proportions follow the chosen reverb's two main settings.
// A drag in the drawing sets decay and width (Plate) or the mist amount and size (Vuzo).
//
// Like the engine, the panel counts "MFX reverb type" values from 0.5 up as "Vuzo Reverb".
class V2PlateReverb : public V2EffectPanel
{
public:
    V2PlateReverb (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2PlateReverb() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows entry type of the selector and the knobs of that reverb (0 Plate, 1 Vuzo).
    void setReverbType (int type);
    // 1 for "Vuzo Reverb", 0 for "Plate Reverb", by the engine's rule.
    static int reverbTypeOf (float typeValue) { return typeValue >= 0.5f ? 1 : 0; }
    int getReverbType() const;

    // The spread knob sits further right in the keyboard layout.
    bool isForKeyboardLayout() const;

    // The box's eight corners as drawn; corner 7 is the hidden back corner.
    std::array<juce::Point<float>, 8> getBoxCorners() const;

    V2RangeControl& getTypeSelector() { return *typeSelector; }
    const std::vector<V2ParameterKnob*>& getPlateKnobs() const { return plateKnobs; }
    const std::vector<V2ParameterKnob*>& getVuzoKnobs() const { return vuzoKnobs; }
    V2ParameterKnob& getMixKnob() { return *mixKnob; }
    V2ParameterKnob& getDensityKnob() { return *densityKnob; }
    V2ParameterKnob& getSpreadKnob() { return *spreadKnob; }

protected:
    void parameterChangedOnMessageThread (int parameterIndex, float newValue) override;
    DragTargets getDragTargets() override;
    std::vector<juce::RangedAudioParameter*> getDragParameters() override { return { decay, width, mistAmount, size }; }

private:
    // The selector's choice: one undo step of its own, inside a change gesture.
    void chooseReverbType (int type);

    std::unique_ptr<V2RangeControl> typeSelector;
    V2ParameterKnob* widthKnob = nullptr;
    V2ParameterKnob* predelayKnob = nullptr;
    V2ParameterKnob* lowCutKnob = nullptr;
    V2ParameterKnob* decayKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;
    V2ParameterKnob* positionKnob = nullptr;
    V2ParameterKnob* sizeKnob = nullptr;
    V2ParameterKnob* pitchKnob = nullptr;
    V2ParameterKnob* densityKnob = nullptr;
    V2ParameterKnob* textureKnob = nullptr;
    V2ParameterKnob* mistFeedbackKnob = nullptr;
    V2ParameterKnob* blendKnob = nullptr;
    V2ParameterKnob* spreadKnob = nullptr;
    V2ParameterKnob* mistAmountKnob = nullptr;
    std::vector<V2ParameterKnob*> plateKnobs, vuzoKnobs;
    juce::RangedAudioParameter* type = nullptr;
    juce::RangedAudioParameter* decay = nullptr;
    juce::RangedAudioParameter* width = nullptr;
    juce::RangedAudioParameter* mistAmount = nullptr;
    juce::RangedAudioParameter* size = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PlateReverb)
};
} // namespace quarn
