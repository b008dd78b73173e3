#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn
{
class V2OctaveStepper;
class V2ParameterButton;
class V2ParameterKnob;
class V2ParameterRange;

// The "KEYBOARD" panel of the standalone keyboard layout: the keyboard's scale, root note, base
// note, width and height, snap, pitch lock, automatic octave and rounding, the octave stepper, and
// the lock that keeps preset loads from changing any "fretless" parameter (the processor's
// keepKeyboardSettings). Message thread only.
class V2Fretless : public V2ComponentHelper
{
public:
    V2Fretless (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Fretless() override;

    void buttonClicked (juce::Button* button) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    V2ParameterRange& getScale() { return *scale; }
    V2ParameterRange& getRootNote() { return *rootNote; }
    V2ParameterRange& getBaseNote() { return *baseNote; }
    V2ParameterRange& getWidthRange() { return *width; }
    V2ParameterRange& getHeightRange() { return *height; }
    V2OctaveStepper& getOctaveStepper() { return *octave; }
    V2ParameterButton& getSnap() { return *snap; }
    V2ParameterButton& getPitchLock() { return *pitchLock; }
    V2ParameterButton& getOctaveAuto() { return *octaveAuto; }
    V2ParameterKnob& getRounding() { return *rounding; }
    juce::TextButton& getLockButton() { return *lock; }

private:
    template <typename Child>
    Child* own (Child* child)
    {
        ownedComponents.add (child);
        addAndMakeVisible (child);
        return child;
    }

    void showLock (bool locked);

    LookAndFeel::V2Button lockLook;
    V2ParameterRange* scale = nullptr;
    V2ParameterRange* rootNote = nullptr;
    V2ParameterRange* baseNote = nullptr;
    V2ParameterRange* width = nullptr;
    V2ParameterRange* height = nullptr;
    juce::Label* scaleLabel = nullptr;
    juce::Label* rootNoteLabel = nullptr;
    juce::Label* baseNoteLabel = nullptr;
    juce::Label* widthLabel = nullptr;
    juce::Label* heightLabel = nullptr;
    V2OctaveStepper* octave = nullptr;
    V2ParameterButton* snap = nullptr;
    V2ParameterButton* pitchLock = nullptr;
    V2ParameterButton* octaveAuto = nullptr;
    V2ParameterKnob* rounding = nullptr;
    juce::TextButton* lock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Fretless)
};
} // namespace quarn
