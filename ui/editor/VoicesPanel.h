#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterRange;

// The "VOICES" panel: poly or mono play (with one legato switch for all four envelopes, shown in
// mono only), MIDI or MPE input, glide time and switch, and the bend ranges, which collapse into
// one range captioned "Bend" in MPE. The panel follows "polyphony" and "midi mode" itself;
// every control follows its own parameter.
class V2Voices : public V2ComponentHelper, public juce::AudioProcessorParameter::Listener, public juce::MessageListener
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2Voices>;

    V2Voices (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Voices() override;

    // The panel's position in its parent, as wide and high as the bend-up range's right and
    // bottom edges.
    juce::Rectangle<int> getContentBounds() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    V2ParameterButton& getPolyButton() { return *polyButton; }
    V2ParameterButton& getMonoButton() { return *monoButton; }
    V2ParameterButton& getLegatoButton() { return *legatoButton; }
    V2ParameterButton& getMidiButton() { return *midiButton; }
    V2ParameterButton& getMpeButton() { return *mpeButton; }
    V2ParameterButton& getGlideSwitch() { return *glideSwitch; }
    V2ParameterKnob& getGlideKnob() { return *glideKnob; }
    juce::Label& getBendDownCaption() { return *bendDownCaption; }
    juce::Label& getBendUpCaption() { return *bendUpCaption; }
    V2ParameterRange& getBendUpRange() { return *bendUpRange; }
    V2ParameterRange& getBendDownRange() { return *bendDownRange; }

private:
    V2ParameterButton* addButton (const juce::String& text, const juce::String& parameterId, int buttonValue);
    void applyMidiMode (float normalisedValue);

    V2ParameterButton* polyButton = nullptr;
    V2ParameterButton* monoButton = nullptr;
    V2ParameterButton* legatoButton = nullptr;
    juce::RangedAudioParameter* polyphony = nullptr;
    juce::RangedAudioParameter* midiMode = nullptr;
    V2ParameterKnob* glideKnob = nullptr;
    V2ParameterButton* midiButton = nullptr;
    V2ParameterButton* mpeButton = nullptr;
    V2ParameterButton* glideSwitch = nullptr;
    std::unique_ptr<juce::Label> bendDownCaption;
    std::unique_ptr<juce::Label> bendUpCaption;
    std::unique_ptr<V2ParameterRange> bendUpRange;
    std::unique_ptr<V2ParameterRange> bendDownRange;
    ParameterHandOff handOff;
};
} // namespace quarn
