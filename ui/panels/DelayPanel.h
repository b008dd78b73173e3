#pragma once

#include "ui/panels/EffectPanel.h"

#include <vector>

namespace quarn
{
// The "DELAY" panel: enable button, the time of each line in milliseconds or, while that side's
// sync button is on, as a tempo division (one knob in the same place), feedback and mix, and a
// drawing of both channels' echoes as bars whose spacing follows the times and whose number and
// decay follow the feedback. A drag in the drawing sets the feedback (vertical, over the panel's
// height) and both sides' times or divisions (horizontal).
class V2Delay : public V2EffectPanel
{
public:
    V2Delay (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    V2ParameterKnob& getLeftTimeKnob() { return *leftTimeKnob; }
    V2ParameterKnob& getLeftDivisionKnob() { return *leftDivisionKnob; }
    V2ParameterKnob& getRightTimeKnob() { return *rightTimeKnob; }
    V2ParameterKnob& getRightDivisionKnob() { return *rightDivisionKnob; }
    V2ParameterKnob& getFeedbackKnob() { return *feedbackKnob; }
    V2ParameterKnob& getMixKnob() { return *mixKnob; }
    V2ParameterButton& getSyncLeftButton() { return *syncLeftButton; }
    V2ParameterButton& getSyncRightButton() { return *syncRightButton; }

    // The x range a drag acts in: from 10 * PX up to (not including) half a knob left of the knobs.
    juce::Range<float> getDrawingSpan() const;

protected:
    void parameterChangedOnMessageThread (int parameterIndex, float newValue) override;
    std::vector<juce::RangedAudioParameter*> getDragParameters() override { return { feedback, leftTarget(), rightTarget() }; }

private:
    V2ParameterButton* createSyncButton (const juce::String& text, const juce::String& parameterId);
    // The time shows while the side's sync is off, the division while it is on.
    static void showSideKnobs (V2ParameterKnob& time, V2ParameterKnob& division, int syncValue);
    // What the drawing and a drag use for a side: its division while it syncs, else its time.
    juce::RangedAudioParameter* leftTarget() const;
    juce::RangedAudioParameter* rightTarget() const;
    void paintChannel (juce::Graphics& g, float x, bool towardsLeft, float firstStep, int bars) const;

    V2ParameterKnob* leftTimeKnob = nullptr;
    V2ParameterKnob* leftDivisionKnob = nullptr;
    V2ParameterKnob* rightTimeKnob = nullptr;
    V2ParameterKnob* rightDivisionKnob = nullptr;
    V2ParameterKnob* feedbackKnob = nullptr;
    V2ParameterKnob* mixKnob = nullptr;
    V2ParameterButton* syncLeftButton = nullptr;
    V2ParameterButton* syncRightButton = nullptr;
    juce::RangedAudioParameter* leftTime = nullptr;
    juce::RangedAudioParameter* syncLeft = nullptr;
    juce::RangedAudioParameter* leftDivision = nullptr;
    juce::RangedAudioParameter* rightTime = nullptr;
    juce::RangedAudioParameter* syncRight = nullptr;
    juce::RangedAudioParameter* rightDivision = nullptr;
    juce::RangedAudioParameter* feedback = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Delay)
};
} // namespace quarn
