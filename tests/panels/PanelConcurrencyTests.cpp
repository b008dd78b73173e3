/*
 * Lets one thread write four parameters 2000 times through the host path while the main thread
 * works both pages and pumps their messages. The atomic flag ends the main loop once the writer
 * has stored its closing values, and the pages are then polled until they show them.
 */
#include "PanelHost.h"
#include "ui/panels/Arp.h"
#include "ui/panels/ModMatrix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumivane::test;

// Host automation arrives on the audio thread while the message thread draws and edits the
// pages: every change is handed over, and the pages end showing the last values.
TEST (PanelConcurrency, PagesFollowAutomationFromAnotherThread)
{
    EditorHarness h;
    PanelHost<quarn::V2ModMatrix> matrix (h, 1150, 236);
    PanelHost<quarn::V2Arp> arp (h, 1048, 213);

    auto& tree = h.processor().getValueTreeState();
    auto* controller = tree.getParameter ("MM2 cc");
    auto* length = tree.getParameter ("ARP length");
    auto* velocity = tree.getParameter ("ARP Velocity 3");
    auto* intensity = tree.getParameter ("MM0 intensity");

    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            controller->setValueNotifyingHost (controller->convertTo0to1 ((float) (i % 128)));
            length->setValueNotifyingHost (length->convertTo0to1 ((float) (1 + i % 16)));
            velocity->setValueNotifyingHost (velocity->convertTo0to1 ((float) (i % 128) / 128.0f));
            intensity->setValueNotifyingHost (intensity->convertTo0to1 ((float) (i % 20) / 10.0f - 1.0f));
        }
        // The loop ends at i = 1999, which leaves cc 79 and length 16, so 42 and 7 can only come
        // from these closing writes.
        controller->setValueNotifyingHost (controller->convertTo0to1 (42.0f));
        length->setValueNotifyingHost (length->convertTo0to1 (7.0f));
        velocity->setValueNotifyingHost (velocity->convertTo0to1 (0.25f));
        done = true;
    });

    UiDriver ui (matrix.parent);
    while (! done.load())
    {
        matrix->sourceSelected (3);
        matrix->sourceDestinationsRequested (14);
        matrix->overlayClosed (14);
        arp->midiMessagesReceived ({});
        UiDriver::pump (1);
    }
    // After the join no more writes can come; what is still on its way to the pages needs only
    // pumping.
    host.join();

    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return matrix->getTile (20).getLabelText() == "CC42"; }, 2000));
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return arp->getStepSlider (3).getValue() == 0.25; }, 2000));
    // Length 7 shows the steps with indices 0 to 6.
    EXPECT_TRUE (arp->getStepSlider (6).isVisible());
    EXPECT_FALSE (arp->getStepSlider (7).isVisible());
}
