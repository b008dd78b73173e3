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
}

V2AnalysisRecorder::~V2AnalysisRecorder()
{
    openButton.setLookAndFeel (nullptr);
    if (recordButton != nullptr)
        recordButton->setLookAndFeel (nullptr);
}

void V2AnalysisRecorder::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2AnalysisRecorder::removeListener (Listener* listener) { listeners.remove (listener); }

bool V2AnalysisRecorder::hasAudioInput() const { return processor != nullptr && processor->getBusCount (true) > 0; }

void V2AnalysisRecorder::buttonClicked (juce::Button* button)
{
    if (button == &openButton)
        onOpenClicked();
    else if (button != nullptr && button == recordButton.get())
        listeners.call (&Listener::onRecord);
}

void V2AnalysisRecorder::onOpenClicked()
{
    if (recordButton != nullptr && processor != nullptr && processor->getRecorder().isRecording())
        recordButton->setToggleState (false, juce::dontSendNotification);
    listeners.call (&Listener::onOpen);
}

void V2AnalysisRecorder::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    if (recordButton != nullptr)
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
    openButton.setBounds (getWidth() / 2 - 2 * u, spacingY, 4 * u, u);
    if (recordButton != nullptr)
        recordButton->setBounds (getWidth() / 2 - 2 * u, (getHeight() - u) / 2 - 2 * u, 4 * u, 4 * u);
}
} // namespace quarn
