/*
 * Stress test with two threads at work: a host thread writes seven effect parameters 2000 times
 * while the test's own thread paints three panels, drags in the fourth and runs the message loop.
 * The host thread ends with three fixed writes and then raises an atomic flag, which stops the
 * painting loop. Only after the join are the panels compared with those last values.
 */
#include "PanelHost.h"
#include "support/UiSnapshot.h"
#include "ui/panels/ChorusPanel.h"
#include "ui/panels/DelayPanel.h"
#include "ui/panels/DistortionPanel.h"
#include "ui/panels/PlateReverbPanel.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/RangeControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumivane::test;

// Host automation of what the effect panels follow arrives on another thread while the message
// thread paints the panels and drags in them: every change is handed over, and the panels end
// showing the last values.
TEST (EffectPanelConcurrency, PanelsFollowAutomationFromAnotherThreadWhileTheyPaintAndAreDragged)
{
    EditorHarness h;
    PanelHost<quarn::V2Distortion> distortion (h, 524, 236);
    PanelHost<quarn::V2Chorus> chorus (h, 524, 236);
    PanelHost<quarn::V2Delay> delay (h, 524, 236);
    PanelHost<quarn::V2PlateReverb> reverb (h, 524, 236);

    auto& tree = h.processor().getValueTreeState();
    auto* mode = tree.getParameter ("MFX_DS mode");
    auto* overdrive = tree.getParameter ("MFX_DS overdrive");
    auto* depth = tree.getParameter ("MFX_CHR depth");
    auto* syncLeft = tree.getParameter ("MFX_DLY sync left");
    auto* feedback = tree.getParameter ("MFX_DLY feedback");
    auto* type = tree.getParameter ("MFX reverb type");
    auto* decay = tree.getParameter ("MFX_RVB decay");

    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            // The setter takes normalised values, so the mode numbers 0 to 21 go through the
            // parameter's own conversion first.
            mode->setValueNotifyingHost (mode->convertTo0to1 ((float) (i % 22)));
            overdrive->setValueNotifyingHost ((float) (i % 100) / 100.0f);
            depth->setValueNotifyingHost ((float) (i % 50) / 50.0f);
            syncLeft->setValueNotifyingHost ((float) (i % 2));
            feedback->setValueNotifyingHost ((float) (i % 10) / 10.0f);
            type->setValueNotifyingHost ((float) (i % 3) / 2.0f);
            decay->setValueNotifyingHost ((float) (i % 7) / 7.0f);
        }
        // The loop's last pass, i = 1999, leaves mode 19 and type 0.5. These writes put known
        // values in their place, and the flag follows them so that whoever sees it set knows they
        // have been made.
        mode->setValueNotifyingHost (mode->convertTo0to1 (6.0f));
        syncLeft->setValueNotifyingHost (1.0f);
        type->setValueNotifyingHost (0.7f);
        done = true;
    });

    UiDriver ui (chorus.parent);
    const juce::Point<float> spot (150.0f, 120.0f);
    int round = 0;
    while (! done.load())
    {
        for (auto* panel : { static_cast<juce::Component*> (distortion.panel.get()), static_cast<juce::Component*> (delay.panel.get()),
                             static_cast<juce::Component*> (reverb.panel.get()) })
            panel->createComponentSnapshot (panel->getLocalBounds());
        ui.press (spot);
        // The offset varies from round to round, 0 to 6 pixels right and 0 to 4 up, so successive
        // drags do not all end at the same point.
        ui.moveTo (spot.translated ((float) (round % 7), (float) -(round % 5)));
        ui.release();
        ++round;
        UiDriver::pump (1);
    }
    // The lambda holds references to locals of this test, and a std::thread destroyed while still
    // joinable ends the program.
    host.join();

    // Joining only proves that the parameters were written; the panels catch up through the
    // message loop, hence the pumping with a time limit.
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return distortion->getSaturationKnob().isEnabled(); }, 2000));
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return delay->getLeftDivisionKnob().isVisible(); }, 2000));
    EXPECT_FALSE (delay->getLeftTimeKnob().isVisible());
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return reverb->getTypeSelector().getSelectedIndex() == 1; }, 2000));
    EXPECT_TRUE (reverb->getDensityKnob().isVisible());
    EXPECT_FALSE (reverb->getPlateKnobs().front()->isVisible());
}
