#pragma once

#include "ui/editor/PluginEditor.h"
#include "ui/panels/EnvelopeEditor.h"
#include "ui/toolkit/ComponentHelper.h"

#include <array>

namespace quarn
{
class V2ParameterKnob;

// The panel of envelope index + 1 (index 0 to 3) on the modulation page: attack, decay, sustain and
// release as knobs along the bottom and as a graph above them. A change of any of the four reloads
// the graph, a release on the graph puts the knobs' captions back, and the played notes travel
// through the graph. Parameter changes from other threads reach it through the hand-off.
class V2Eg : public V2ComponentHelper,
             public juce::AudioProcessorParameter::Listener,
             public EnvelopeEditor::Listener,
             public juce::MessageListener,
             public TavorineAudioProcessorEditor::Listener
{
public:
    V2Eg (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int index);
    ~V2Eg() override;

    int getIndex() const { return index; }
    EnvelopeEditor& getEnvelopeEditor() const { return *envelopeEditor; }
    // Attack, decay, sustain and release.
    const std::array<V2ParameterKnob*, 4>& getKnobs() const { return knobs; }

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void envelopeEdited() override;
    void handleMessage (const juce::Message& message) override;
    void midiMessagesReceived (std::vector<juce::MidiMessage> messages) override;

private:
    int index;
    std::array<V2ParameterKnob*, 4> knobs {};
    EnvelopeEditor* envelopeEditor = nullptr;
    std::array<juce::RangedAudioParameter*, 4> parameters {};
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Eg)
};
} // namespace quarn
