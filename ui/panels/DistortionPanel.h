#pragma once

#include "ui/panels/EffectPanel.h"

#include <memory>
#include <vector>

namespace quarn
{
class V2ParameterRange;

// The "DISTORTION" panel: mode stepper, enable button, gain, overdrive, saturation and mix, and
// a drawing of what the mode does to one period of a sine at the present overdrive. A drag in the
// drawing sets the overdrive (vertical) and the gain (horizontal). "Sat" acts on "Bit Saturator"
// only and reads "n / a" in every other mode.
class V2Distortion : public V2EffectPanel
{
public:
    V2Distortion (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Distortion() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // "Sat" available and enabled exactly in mode 6, "Bit Saturator".
    void updateSaturationAvailability (double normalisedModeValue);

    // The drawn curve: one point per pixel column of a panel width x height whose inset is
    // insetX, for the mode (its number), the normalised overdrive and saturation.
    static std::vector<juce::Point<int>> transferCurve (int mode, double overdrive, double saturation, int width, int height, int insetX);
    // The curve's amplitude in pixels.
    static int curveAmplitude (int mode, double overdrive, int height);
    // The curve as the panel draws it now.
    std::vector<juce::Point<int>> getCurve() const;

    V2ParameterRange& getModeStepper() { return *modeStepper; }
    V2ParameterKnob& getGainKnob() { return *gainKnob; }
    V2ParameterKnob& getOverdriveKnob() { return *overdriveKnob; }
    V2ParameterKnob& getSaturationKnob() { return *saturationKnob; }
    V2ParameterKnob& getMixKnob() { return *mixKnob; }

protected:
    void parameterChangedOnMessageThread (int parameterIndex, float newValue) override;
    DragTargets getDragTargets() override { return { overdrive, gain }; }
    std::vector<juce::RangedAudioParameter*> getDragParameters() override { return { overdrive, gain }; }

private:
    V2ParameterKnob* gainKnob = nullptr;
    V2ParameterKnob* overdriveKnob = nullptr;
    V2ParameterKnob* saturationKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;
    std::unique_ptr<V2ParameterRange> modeStepper;
    juce::RangedAudioParameter* mode = nullptr;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* overdrive = nullptr;
    juce::RangedAudioParameter* saturation = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Distortion)
};
} // namespace quarn
