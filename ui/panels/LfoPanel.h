#pragma once

#include "ui/panels/CurvePresets.h"
#include "ui/panels/SegmentCurveEditor.h"
#include "ui/toolkit/ComponentHelper.h"

#include <memory>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;

// The panel of LFO index + 1 (index 0 to 3) on the modulation page: a free and a tempo-synced
// "Rate" knob of which "Sync" shows one, "Reset", the cycle shape in its curve editor and the
// "Curve" toggle that lays the curve-preset browser over it. Parameter changes from other threads
// reach it through the hand-off.
class V2Lfo : public V2ComponentHelper, public juce::AudioProcessorParameter::Listener, public juce::MessageListener
{
public:
    V2Lfo (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int index);
    ~V2Lfo() override;

    int getIndex() const { return index; }
    LfoEnvelopeEditor& getCurveEditor() const { return *curveEditor; }
    V2CurvePresets& getCurvePresets() const { return *curvePresets; }
    juce::TextButton& getCurveButton() const { return *curveButton; }
    V2ParameterKnob& getRateKnob() const { return *rateKnob; }
    V2ParameterKnob& getSyncRateKnob() const { return *syncRateKnob; }
    V2ParameterButton& getSyncButton() const { return *syncButton; }
    V2ParameterButton& getResetButton() const { return *resetButton; }

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

private:
    void showRateKnobFor (float syncValue01);

    LookAndFeel::V2Button curveLook;
    int index;
    juce::String prefix;
    V2ParameterKnob* rateKnob = nullptr;
    V2ParameterButton* syncButton = nullptr;
    V2ParameterKnob* syncRateKnob = nullptr;
    V2ParameterButton* resetButton = nullptr;
    LfoEnvelopeEditor* curveEditor = nullptr;
    std::unique_ptr<juce::TextButton> curveButton;
    std::unique_ptr<V2CurvePresets> curvePresets;
    juce::RangedAudioParameter* freqParameter = nullptr;
    juce::RangedAudioParameter* syncParameter = nullptr;
    juce::RangedAudioParameter* freqSyncParameter = nullptr;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Lfo)
};
} // namespace quarn
