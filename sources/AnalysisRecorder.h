#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quarn
{
// The narrow bar beside the source picker and the running recording: "Open" starts the road from
// an audio file to a new source, the record control starts and stops a recording of the audio
// input. It only tells its listeners what was pressed; the record control's toggle follows the
// processor's recorder. Message thread only.
class V2AnalysisRecorder : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onOpen() = 0;
        virtual void onRecord() = 0;
    };

    V2AnalysisRecorder (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2AnalysisRecorder() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The record control shows only where the processor has an audio input.
    void setVisible (bool shouldBeVisible) override;
    // The record control on exactly while the processor's recorder records, without a click.
    void showRecordingState();
    void setAccentColour (juce::Colour colour) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton& getOpenButton() { return openButton; }
    juce::TextButton& getRecordButton() const { return *recordButton; }

private:
    void onOpenClicked();
    void onRecordClicked();
    bool hasAudioInput() const;
    bool isRecording() const;

    LookAndFeel::V2Button buttonLook;
    juce::TextButton openButton { "Open" };
    // A toggle whose face is the record mark.
    std::unique_ptr<juce::TextButton> recordButton;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisRecorder)
};
} // namespace quarn
