#pragma once

#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quarn
{
// The narrow bar beside the source picker: "Open" starts the road from an audio file to a new
// source, and the bar keeps the place of a record control. It only tells its listeners what was
// pressed. Message thread only.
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

    // The record control, when there is one, shows only where the processor has an audio input.
    void setVisible (bool shouldBeVisible) override;
    void setAccentColour (juce::Colour colour) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton& getOpenButton() { return openButton; }
    juce::Button* getRecordButton() const { return recordButton.get(); }

private:
    void onOpenClicked();
    bool hasAudioInput() const;

    LookAndFeel::V2Button buttonLook;
    juce::TextButton openButton { "Open" };
    // The record control: laid out, shown, hidden and switched off here, but never created, so
    // no click of the bar starts a recording.
    std::unique_ptr<juce::TextButton> recordButton;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AnalysisRecorder)
};
} // namespace quarn
