#pragma once

#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quarn
{
// The darkened plate behind the processing dialog's status line, spinner and Cancel button.
class V2ProcessingBackgroundComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    // Where the wait animation turns, in this component's coordinates.
    juce::Rectangle<int> getSpinnerBounds() const;
};

// Covers its owner's area while a worker thread runs: a status line at the top, a spinning wait
// animation and a "Cancel" button that asks the worker to stop. The owner starts the worker, sets
// thread, shows the dialog, and hides it when the worker reports back; hiding forgets the worker.
// Message thread only.
class V2ProcessingDialogComponent : public juce::Component, public juce::Timer
{
public:
    V2ProcessingDialogComponent();
    ~V2ProcessingDialogComponent() override;

    void setStatusText (const juce::String& text);

    // Shows with the spinner turning (30 repaints a second), or hides, stops it and forgets thread.
    void setVisible (bool shouldBeVisible) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Label& getStatusLabel() { return statusLabel; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    V2ProcessingBackgroundComponent& getBackground() { return background; }

    // The worker that Cancel signals; not owned.
    juce::Thread* thread = nullptr;

private:
    LookAndFeel::V2TextButton textButtonLook;
    V2ProcessingBackgroundComponent background;
    juce::Label statusLabel;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ProcessingDialogComponent)
};
} // namespace quarn
