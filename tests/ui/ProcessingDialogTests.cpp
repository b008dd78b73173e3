#include "support/UiDriver.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ProcessingDialog.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

namespace
{
// Works until it is asked to stop, as the loop finder and the encoder do.
struct Worker : juce::Thread
{
    Worker() : juce::Thread ("Worker") {}
    void run() override
    {
        while (! threadShouldExit())
            wait (5);
    }
};

struct ProcessingDialogFixture : ::testing::Test
{
    void SetUp() override { dialog.setSize (400, 300); }

    // Looks take their colours from the theme as they are made, as in every editor.
    struct Theme
    {
        Theme() { quarn::buildColourTheme(); }
    } theme;
    quarn::V2ProcessingDialogComponent dialog;
};
} // namespace

TEST_F (ProcessingDialogFixture, StatusSpinnerAndCancelHaveTheirPlaces)
{
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (165, 252, 70, 24));
    EXPECT_EQ (dialog.getBackground().getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (dialog.getBackground().getSpinnerBounds(), juce::Rectangle<int> (178, 128, 44, 44));
    EXPECT_EQ (dialog.getStatusLabel().getBounds(), juce::Rectangle<int> (0, 0, 400, 40));

    dialog.setStatusText ("Finding Loops...");
    EXPECT_EQ (dialog.getStatusLabel().getText(), "Finding Loops...");

    // Over a white area: darkened twice, the spinner grey in its square.
    juce::Component behind;
    behind.setSize (400, 300);
    behind.setOpaque (true);
    struct White : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } white;
    white.setBounds (0, 0, 400, 300);
    behind.addAndMakeVisible (white);
    behind.addAndMakeVisible (dialog);
    dialog.setVisible (true);
    const auto picture = writeSnapshot (behind, "processing-dialog");
    EXPECT_EQ (picture.getWidth(), 400);
    EXPECT_NEAR (picture.getPixelAt (20, 100).getRed(), 255 * 0.36, 3.0);
    EXPECT_GT (countPixels (picture, juce::Colour (0xff808080), 40, { 178, 128, 44, 44 }), 20);
    EXPECT_FALSE (isUniform (picture, { 165, 252, 70, 24 }));
    behind.removeChildComponent (&dialog);
}

TEST_F (ProcessingDialogFixture, TheSpinnerTurnsOnlyWhileTheDialogShows)
{
    EXPECT_FALSE (dialog.isTimerRunning());
    dialog.setVisible (true);
    EXPECT_TRUE (dialog.isTimerRunning());
    EXPECT_EQ (dialog.getTimerInterval(), 33);
    dialog.setVisible (false);
    EXPECT_FALSE (dialog.isTimerRunning());
    dialog.setVisible (true);
    EXPECT_TRUE (dialog.isTimerRunning());
    dialog.setVisible (false);
}

TEST_F (ProcessingDialogFixture, CancelAsksTheWorkerToStopAndAfterHidingReachesNothing)
{
    UiDriver ui (dialog);
    // No worker yet: nothing happens.
    ui.click (ui.centreOf (dialog.getCancelButton()));

    auto worker = std::make_unique<Worker>();
    worker->startThread();
    dialog.thread = worker.get();
    dialog.setVisible (true);
    ui.click (ui.centreOf (dialog.getCancelButton()));
    ui.click (ui.centreOf (dialog.getCancelButton()));
    EXPECT_TRUE (worker->threadShouldExit());
    EXPECT_TRUE (worker->waitForThreadToExit (2000));
    EXPECT_TRUE (dialog.isVisible()); // the owner hides it when the worker reports back

    // The worker has reported back and is gone.
    dialog.setVisible (false);
    worker.reset();
    EXPECT_EQ (dialog.thread, nullptr);
    dialog.setVisible (true);
    ui.click (ui.centreOf (dialog.getCancelButton()));
    dialog.setVisible (false);
}
