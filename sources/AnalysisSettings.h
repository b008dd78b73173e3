#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn
{
// The note's name with the octave numbering of the sample editor: 0 is "C-2", 60 "C3", 127 "G8";
// empty above 127.
juce::String midiNoteName (unsigned int note);

// The narrow bar beside the sample editor: the name of the audio being edited, the note the
// encoder gave it, and the editor's actions and options. Every click goes straight to the
// listeners; the bar keeps nothing but its buttons' states and its labels. Message thread only.
class V2AnalysisSettings : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onFindLoop() = 0;
        virtual void onOneShot() = 0;
        virtual void onLoopForward() = 0;
        virtual void onLoopReverse() = 0;
        virtual void onZeroSnap() = 0;
        virtual void onCrop() = 0;
        virtual void onNormalize() = 0;
        virtual void onAutoPitch() = 0;
    };

    V2AnalysisSettings (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2AnalysisSettings() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The base name of a path with either separator ("No Audio File Opened" for an empty text);
    // the note label goes back to "-".
    void showSampleName (const juce::String& text);
    // The note's name, or "-" for a negative note.
    void setDetectedNote (int midiNote);
    // Ticks the loop-mode button of that loop type (0, 1 or 2); any other ticks none.
    void setLoopMode (int loopType);
    void setNormalize (bool shouldNormalize);

    // Showing or hiding puts every toggle back to its start state.
    void setVisible (bool shouldBeVisible) override;
    void setAccentColour (juce::Colour colour) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Label& getFileNameLabel() { return fileNameLabel; }
    juce::Label& getNoteLabel() { return noteLabel; }

    LookAndFeel::V2Button buttonLook;
    juce::Label fileNameLabel;
    juce::TextButton findLoopButton { "Find Loop" };
    juce::TextButton oneShotButton { "One Shot" };
    juce::TextButton loopFwdButton { "Loop Fwd" };
    juce::TextButton loopRevButton { "Loop Rev" };
    juce::TextButton cropButton { "Crop" };
    juce::TextButton zeroSnapButton { "Zero Snap" };
    juce::TextButton normalizeButton { "Normalize" };
    juce::TextButton autoPitchButton { "Auto Pitch" };
    juce::Label noteLabel;

private:
    void resetToggles();
    void configureLabel (juce::Label& label, const juce::String& text);
    juce::Array<juce::TextButton*> allButtons();

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisSettings)
};
} // namespace quarn
