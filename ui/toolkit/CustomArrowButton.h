#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn
{
// The chevron button of every stepper. The chevron points left at direction 0 and turns with it
// (in turns: 0.25 up, 0.5 right, 0.75 down); it sits in the rectangle from 25 % to 65 % of the
// button's width and height. The button is filled with its pressed colour while held down, else
// with the theme's "buttonOff".
class V2CustomArrowButton : public juce::Button
{
public:
    V2CustomArrowButton (const juce::String& name, float direction, juce::Colour strokeColour, const juce::Colour& pressedColour);

    float getDirection() const { return direction; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Colour strokeColour;
    juce::Colour pressedColour;
    float direction;
    juce::Path chevron;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2CustomArrowButton)
};
} // namespace quarn
