/*
 * Shows a wait dialog over its owner and passes a cancel request to the worker thread. Showing it
 * starts a timer whose ticks repaint the dialog, and hiding it stops the timer and drops the
 * thread pointer. The label and button are children of the background plate, so they are drawn on
 * top of it.
 */
#include "ui/toolkit/ProcessingDialog.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
juce::Rectangle<int> V2ProcessingBackgroundComponent::getSpinnerBounds() const
{
    return { getWidth() / 2 - 22, getHeight() / 2 - 22, 44, 44 };
}

void V2ProcessingBackgroundComponent::paint (juce::Graphics& g)
{
    // The dialog behind fills the same area at the same opacity, so together they cover 1 - 0.6 *
    // 0.6 = 64 percent.
    g.fillAll (getThemeColour ("black").withAlpha (0.4f));
    g.setColour (getThemeColour ("black"));
    g.drawRect (getLocalBounds(), 1);

    const auto spinner = getSpinnerBounds();
    getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colour (0xff808080), spinner.getX(), spinner.getY(), spinner.getWidth(),
                                                spinner.getHeight());
}

//==============================================================================
V2ProcessingDialogComponent::V2ProcessingDialogComponent() : textButtonLook (getThemeColour ("text"))
{
    statusLabel.setFont (getSharedFont (18.0f));
    statusLabel.setJustificationType (juce::Justification::centred);

    cancelButton.setButtonText ("Cancel");
    cancelButton.setLookAndFeel (&textButtonLook);
    cancelButton.onClick = [this] {
        // This only raises the thread's exit flag and does not wait, so the dialog stays up until
        // its owner hides it.
        if (thread != nullptr)
            thread->signalThreadShouldExit();
    };

    addAndMakeVisible (background);
    background.addAndMakeVisible (statusLabel);
    background.addAndMakeVisible (cancelButton);
    // The base version is enough here, as no timer is running yet.
    juce::Component::setVisible (false);
}

V2ProcessingDialogComponent::~V2ProcessingDialogComponent()
{
    stopTimer();
    cancelButton.setLookAndFeel (nullptr);
}

void V2ProcessingDialogComponent::setStatusText (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); }

void V2ProcessingDialogComponent::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (shouldBeVisible)
    {
        startTimerHz (30);
    }
    else
    {
        stopTimer();
        // The worker has reported back and may be gone: Cancel must not reach it any more.
        thread = nullptr;
    }
}

void V2ProcessingDialogComponent::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("black").withAlpha (0.4f)); }

void V2ProcessingDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    background.setBounds (0, 0, w, h);
    statusLabel.setBounds (0, 0, w, 40);
    cancelButton.setBounds (w / 2 - 35, h - 48, 70, 24);
}

// The wait animation takes its phase from the clock, so repainting alone makes it turn.
void V2ProcessingDialogComponent::timerCallback() { repaint(); }
} // namespace quarn
