/*
 * Shows an open button and a record button and hands each press to the listeners, doing no
 * recording itself. buttonClicked tells the two apart by address. After a record press the toggle
 * is set from the processor's recorder, so the outcome and not the press decides what is shown;
 * V2SourceManager calls showRecordingState when a recording ends in another way.
 */
#include "sources/AnalysisRecorder.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2AnalysisRecorder::V2AnalysisRecorder (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    setAccentColour (getThemeColour ("source1"));

    openButton.setLookAndFeel (&buttonLook);
    openButton.setClickingTogglesState (false);
    openButton.addListener (this);
    addAndMakeVisible (openButton);

    recordButton = std::make_unique<juce::TextButton> (LookAndFeel::Marker::record());
    recordButton->setLookAndFeel (&buttonLook);
    recordButton->setClickingTogglesState (true);
    recordButton->addListener (this);
    addChildComponent (*recordButton);
    recordButton->setVisible (hasAudioInput());
}

V2AnalysisRecorder::~V2AnalysisRecorder()
{
    // Both buttons refer to buttonLook without owning it, so they let go of it before the members
    // are destroyed.
    openButton.setLookAndFeel (nullptr);
    recordButton->setLookAndFeel (nullptr);
}

void V2AnalysisRecorder::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2AnalysisRecorder::removeListener (Listener* listener) { listeners.remove (listener); }

bool V2AnalysisRecorder::hasAudioInput() const { return processor != nullptr && processor->getBusCount (true) > 0; }

bool V2AnalysisRecorder::isRecording() const { return processor != nullptr && processor->getRecorder().isRecording(); }

void V2AnalysisRecorder::buttonClicked (juce::Button* button)
{
    if (button == &openButton)
        onOpenClicked();
    else if (button == recordButton.get())
        onRecordClicked();
}

void V2AnalysisRecorder::onOpenClicked()
{
    // Off before the listeners run, as opening a file gives up the recording. With a notification
    // the change would come back through buttonClicked as a record press.
    if (isRecording())
        recordButton->setToggleState (false, juce::dontSendNotification);
    listeners.call (&Listener::onOpen);
}

void V2AnalysisRecorder::onRecordClicked()
{
    listeners.call (&Listener::onRecord);
    // A start that failed, or a click that changed nothing, leaves the control as the recorder is.
    showRecordingState();
}

void V2AnalysisRecorder::showRecordingState() { recordButton->setToggleState (isRecording(), juce::dontSendNotification); }

void V2AnalysisRecorder::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    recordButton->setVisible (hasAudioInput());
}

void V2AnalysisRecorder::setAccentColour (juce::Colour colour)
{
    V2ComponentHelper::setAccentColour (colour);
    buttonLook.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

void V2AnalysisRecorder::paint (juce::Graphics& g) { paintBackground (g, getHeight()); }

void V2AnalysisRecorder::resized()
{
    updateLayoutMetrics();
    const int u = fontSize;
    // With u = 16 in a bar 100 wide and 400 high, both buttons start at x = 50 - 32 = 18, and the
    // record button is 64 square from y = 192 - 32 = 160.
    openButton.setBounds (getWidth() / 2 - 2 * u, spacingY, 4 * u, u);
    recordButton->setBounds (getWidth() / 2 - 2 * u, (getHeight() - u) / 2 - 2 * u, 4 * u, 4 * u);
}
} // namespace quarn
