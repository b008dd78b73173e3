#pragma once

#include "ui/editor/PluginEditor.h"
#include "ui/panels/CurvePresets.h"
#include "ui/panels/SegmentCurveEditor.h"
#include "ui/toolkit/ComponentHelper.h"

#include <memory>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;

// The input-transform panel of one modulation source, titled with the source's short name and
// drawn in the source's colour: the source's transform curve in its curve editor, marked where the
// played input of the source lies, and the "Curve" toggle that lays the curve-preset browser over
// it. The random source's panel (withRandomRate) also carries its rate, sync and sync-rate
// controls. Parameter changes from other threads reach it through the hand-off.
class V2Transform : public V2ComponentHelper,
                    public juce::AudioProcessorParameter::Listener,
                    public juce::MessageListener,
                    public TavorineAudioProcessorEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
    };

    V2Transform (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int source, const juce::String& shortName,
                 const juce::String& colourName, bool withRandomRate);
    ~V2Transform() override;

    // A null or already registered listener is ignored.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getSource() const { return index; }
    bool hasRandomRate() const { return rateKnob != nullptr; }
    TransformEnvelopeEditor& getCurveEditor() const { return *curveEditor; }
    V2CurvePresets& getCurvePresets() const { return *curvePresets; }
    juce::TextButton& getCurveButton() const { return *curveButton; }
    // Null unless the panel has the rate controls.
    V2ParameterKnob* getRateKnob() const { return rateKnob; }
    V2ParameterKnob* getSyncRateKnob() const { return syncRateKnob; }
    V2ParameterButton* getSyncButton() const { return syncButton; }

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;
    void midiMessagesReceived (std::vector<juce::MidiMessage> messages) override;

private:
    void showLive (const juce::MidiMessage& message);

    LookAndFeel::V2Button curveLook;
    std::unique_ptr<TransformEnvelopeEditor> curveEditor;
    int index;
    juce::String title;
    std::unique_ptr<juce::TextButton> curveButton;
    std::unique_ptr<V2CurvePresets> curvePresets;
    V2ParameterKnob* rateKnob = nullptr;
    V2ParameterButton* syncButton = nullptr;
    V2ParameterKnob* syncRateKnob = nullptr;
    juce::RangedAudioParameter* freqParameter = nullptr;
    juce::RangedAudioParameter* syncParameter = nullptr;
    juce::RangedAudioParameter* freqSyncParameter = nullptr;
    juce::ListenerList<Listener> listeners;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Transform)
};
} // namespace quarn
