#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;

// What the four effect panels share: the enable button, knobs tinted with the panel's accent, the
// parameters the drawing follows (any thread, through a hand-off; each change repaints), and the
// drag in the drawing that sets two parameters at once.
//
// A drag moves each parameter from the value it had at the press by the pointer's offset from the
// press point over the panel's width (upwards and rightwards raise it), limited to 0..1; back at
// the press point the values are as before. A press is one undo step and one change gesture on
// every parameter the drag may write.
class V2EffectPanel : public V2ComponentHelper, public juce::AudioProcessorParameter::Listener, public juce::MessageListener
{
public:
    ~V2EffectPanel() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    V2ParameterButton& getEnableButton() { return *enableButton; }

protected:
    // An empty title makes no title label.
    V2EffectPanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, const juce::String& title, juce::Colour accent);

    // The toggle of prefix + " enable", drawn as the on/off icon.
    void createEnableButton (const juce::String& prefix);
    V2ParameterKnob* createKnob (const juce::String& parameterId, int modulationDestination, int styleFlags, const juce::String& caption);
    // Follows the parameter (message thread, after construction of the hand-off); null when the id
    // is unknown.
    juce::RangedAudioParameter* listenTo (const juce::String& parameterId);
    // The enable button at (PX, PY, F, F) and the title to its right, F high.
    void placeEnableAndTitle();
    // Fills the path with the accent, at topAlpha at the top, fading to the background at the
    // bottom, then outlines it in the accent, 2 pixels wide.
    void fillAndOutline (juce::Graphics& g, const juce::Path& path, float topAlpha);

    // The panel's reaction to a change of a followed parameter, before the repaint.
    virtual void parameterChangedOnMessageThread (int /*parameterIndex*/, float /*newValue*/) {}

    // Every parameter a drag may write (gestures are begun on these at the press), and the
    // vertical and horizontal parameter of a drag event.
    virtual std::vector<juce::RangedAudioParameter*> getDragParameters() = 0;
    struct DragTargets
    {
        juce::RangedAudioParameter* vertical = nullptr;
        juce::RangedAudioParameter* horizontal = nullptr;
    };
    virtual DragTargets getDragTargets() { return {}; }

    // Drag helpers for panels with a rule of their own: a new undo step and gestures on the given
    // parameters; a gesture on one more (once); a write of the press value plus offset; the end of
    // every gesture begun.
    void beginDrag (const juce::MouseEvent& e, const std::vector<juce::RangedAudioParameter*>& parameters);
    void includeInDrag (juce::RangedAudioParameter* parameter);
    void writeFromPress (juce::RangedAudioParameter* parameter, float offset);
    void endDrag();

    // The normalised value, 0 for a missing parameter.
    static float valueOf (const juce::RangedAudioParameter* parameter);
    // The value in the parameter's own units.
    static float plainValueOf (const juce::RangedAudioParameter* parameter);

    V2ParameterButton* enableButton = nullptr; // in ownedComponents
    juce::Point<float> pressPosition;
    juce::Point<float> lastDragPosition;

private:
    struct Held
    {
        juce::RangedAudioParameter* parameter;
        float pressValue;
    };

    std::vector<juce::RangedAudioParameter*> listened;
    std::vector<Held> held;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2EffectPanel)
};
} // namespace quarn
