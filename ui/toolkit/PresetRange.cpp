/*
 * Builds a preset selector whose arrows change the processor's program and whose name button shows
 * what the preset manager reports. The name reaches the button by a preset load or a timer tick,
 * and both read it afresh through currentName(), so no copy here can go stale. With a null
 * processor the arrows do nothing and the name is empty.
 */
#include "ui/toolkit/PresetRange.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2PresetRange::V2PresetRange (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : editor (e),
      processor (p),
      buttonLook (getThemeColour ("text")),
      previousArrow ("down", 0.0f, getThemeColour ("text"), getThemeColour ("buttonOn")),
      nextArrow ("up", 0.5f, getThemeColour ("text"), getThemeColour ("buttonOn"))
{
    previousArrow.onClick = [this] {
        if (processor != nullptr)
            processor->setCurrentProgram (processor->getCurrentProgram() - 1);
    };
    addAndMakeVisible (previousArrow);

    nameButton.setLookAndFeel (&buttonLook);
    presetLoaded();
    nameButton.setClickingTogglesState (true);
    nameButton.setToggleState (false, juce::dontSendNotification);
    nameButton.onClick = [this] {
        if (onNameClicked)
            onNameClicked();
    };
    addAndMakeVisible (nameButton);

    nextArrow.onClick = [this] {
        if (processor != nullptr)
            processor->setCurrentProgram (processor->getCurrentProgram() + 1);
    };
    addAndMakeVisible (nextArrow);

    startTimerHz (refreshHz);
}

V2PresetRange::~V2PresetRange()
{
    stopTimer();
    // The button only borrows buttonLook, so it lets go of it before the members are destroyed.
    nameButton.setLookAndFeel (nullptr);
}

juce::String V2PresetRange::currentName() const
{
    return processor != nullptr ? processor->getPresetManager().getCurrentPresetName() : juce::String();
}

void V2PresetRange::presetLoaded()
{
    setEnabled (true);
    nameButton.setButtonText (currentName());
}

void V2PresetRange::timerCallback() { nameButton.setButtonText (currentName()); }

void V2PresetRange::resized()
{
    const int w = getWidth(), h = getHeight();
    // Each arrow takes a tenth of the width, with one-pixel gaps: at width 200 the name spans 0 to
    // 158 and the arrows 159 to 179 and 180 to 200.
    const int c = (int) ((float) w * 0.1f);
    nameButton.setBounds (0, 0, w - 2 * c - 2, h);
    previousArrow.setBounds (nameButton.getRight() + 1, 0, c, h);
    nextArrow.setBounds (previousArrow.getRight() + 1, previousArrow.getY(), c, h);
}
} // namespace quarn
