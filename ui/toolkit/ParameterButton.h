#pragma once

#include "content/PresetManager.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TavorineAudioProcessorEditor;

namespace quarn
{
// A text button showing one parameter: a toggle (buttonValue -1, on while the plain value is above
// 0) or one choice of a choice parameter (on while the plain value rounds to buttonValue). The
// panel that created it writes the parameter on clicks (V2ComponentHelper::buttonClicked); the
// button only follows the parameter, from any thread, and refreshes after every preset load.
class V2ParameterButton : public juce::TextButton,
                          public juce::AudioProcessorParameter::Listener,
                          public juce::MessageListener,
                          public PresetManager::Listener
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2ParameterButton>;

    V2ParameterButton (TavorineAudioProcessorEditor* editor, const juce::String& parameterId, juce::AudioProcessorValueTreeState& tree,
                       int buttonValue, juce::Colour onColour, juce::Colour offColour);
    ~V2ParameterButton() override;

    int getButtonValue() const { return buttonValue; }
    const juce::String& getParameterId() const { return parameterId; }
    juce::RangedAudioParameter* getParameter() const { return parameter; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;
    void presetLoaded() override;

private:
    PresetManager* presetManager() const;

    TavorineAudioProcessorEditor* editor;
    LookAndFeel::V2Button buttonLook;
    juce::String parameterId;
    juce::RangedAudioParameter* parameter = nullptr;
    int buttonValue;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterButton)
};
} // namespace quarn
