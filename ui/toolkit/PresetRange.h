#pragma once

#include "content/PresetManager.h"
#include "ui/toolkit/CustomArrowButton.h"
#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavorineAudioProcessor;
class TavorineAudioProcessorEditor;

namespace quarn
{
// The preset selector: a button showing the current preset's name, then a previous and a next
// arrow that step through the programs of the current bank. Clicking the name flips the name
// button's toggle state (standing for an open preset editor) and calls onNameClicked. The name
// follows every preset load and is polled 30 times a second, so a name changed without a load
// shows too. The owner registers the selector with the preset manager and unregisters it.
class V2PresetRange : public juce::Component, public PresetManager::Listener, public juce::Timer
{
public:
    V2PresetRange (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2PresetRange() override;

    std::function<void()> onNameClicked;

    juce::TextButton& getNameButton() { return nameButton; }
    V2CustomArrowButton& getPreviousButton() { return previousArrow; }
    V2CustomArrowButton& getNextButton() { return nextArrow; }

    void resized() override;
    void presetLoaded() override;
    void timerCallback() override;

    static constexpr int refreshHz = 30;

private:
    juce::String currentName() const;

    TavorineAudioProcessorEditor* editor;
    TavorineAudioProcessor* processor;
    LookAndFeel::V2TextButton buttonLook;
    V2CustomArrowButton previousArrow;
    V2CustomArrowButton nextArrow;
    juce::TextButton nameButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PresetRange)
};
} // namespace quarn
