#pragma once

#include "content/PresetManager.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterXYPad;

// The morph panel: four connected buttons on "morph linear" ("Morph XY", "Morph Lin", "Morph 2",
// "Single"), the XY pad on the right half and knobs on "vector x" and "vector y" on the left. The
// X knob shows in the XY mode only, the Y knob in every mode but "Single"; the panel follows the
// mode and lays itself out again, also after every preset load.
class V2Morph : public V2ComponentHelper,
                public juce::AudioProcessorParameter::Listener,
                public juce::MessageListener,
                public PresetManager::Listener
{
public:
    V2Morph (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Morph() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;
    void presetLoaded() override;

    V2ParameterButton& getModeButton (int mode) { return *modeButtons[(size_t) mode]; }
    V2ParameterKnob& getXKnob() { return *xKnob; }
    V2ParameterKnob& getYKnob() { return *yKnob; }
    V2ParameterXYPad& getPad() { return *pad; }

private:
    void applyVisibility (float normalisedMode);
    PresetManager* presetManager() const;

    std::array<V2ParameterButton*, 4> modeButtons {};
    V2ParameterKnob* xKnob = nullptr;
    V2ParameterKnob* yKnob = nullptr;
    V2ParameterXYPad* pad = nullptr;
    juce::RangedAudioParameter* modeParameter = nullptr;
    ParameterHandOff handOff;
};
} // namespace quarn
