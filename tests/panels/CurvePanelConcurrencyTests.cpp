/*
 * Changes parameters from a second thread while the message thread sets curves, feeds notes and
 * steps the envelope editor, then checks that the panels settle on the last values sent. The
 * atomic flag ends the message thread's loop, and the final checks pump messages with a time limit
 * because the panels catch up only after the changes are handed over.
 */
#include "PanelHost.h"
#include "ui/panels/EnvelopePanel.h"
#include "ui/panels/LfoPanel.h"
#include "ui/panels/TransformPanel.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumivane::test;

// Host automation arrives on another thread while the message thread edits and redraws the curve
// panels: every change is handed over, and the panels end showing the last values.
TEST (CurvePanelConcurrency, PanelsFollowAutomationFromAnotherThread)
{
    EditorHarness h;
    PanelHost<quarn::V2Lfo> lfo (h, 575, 166, 1);
    PanelHost<quarn::V2Eg> eg (h, 575, 166, 1);
    PanelHost<quarn::V2Transform> random (h, 575, 166, 8, juce::String ("RAND"), juce::String ("modTransform"), true);

    auto& tree = h.processor().getValueTreeState();
    auto* lfoSync = tree.getParameter ("LFO2 sync");
    auto* lfoRate = tree.getParameter ("LFO2 freq");
    auto* decay = tree.getParameter ("EG2 decay");
    auto* randomSync = tree.getParameter ("MM sync");

    std::atomic<bool> done { false };
    // Sync flips on each pass and the random panel's sync after seven, so the changes do not stay
    // in step. The three writes after the loop fix the values checked at the end, and done is set
    // only after them.
    std::thread host ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            lfoSync->setValueNotifyingHost ((float) (i % 2));
            lfoRate->setValueNotifyingHost ((float) (i % 128) / 128.0f);
            decay->setValueNotifyingHost ((float) (i % 100) / 100.0f);
            randomSync->setValueNotifyingHost ((float) ((i / 7) % 2));
        }
        lfoSync->setValueNotifyingHost (1.0f);
        decay->setValueNotifyingHost (1.0f);
        randomSync->setValueNotifyingHost (0.0f);
        done = true;
    });

    UiDriver ui (lfo.parent);
    while (! done.load())
    {
        lfo->getCurveEditor().setCurve (quarn::PresetManager::loadCurve ("Defaults", "Saw"));
        eg->midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) });
        // Called directly, so the editor takes a step on each pass without waiting for its timer.
        eg->getEnvelopeEditor().timerCallback();
        UiDriver::pump (1);
    }
    host.join();

    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return lfo->getSyncRateKnob().isVisible(); }, 2000));
    EXPECT_FALSE (lfo->getRateKnob().isVisible());
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return random->getRateKnob()->isVisible(); }, 2000));
    // Decay ended at 1, its maximum, so the envelope's second segment must reach the longest
    // length.
    const float longest = eg->getEnvelopeEditor().getLongestLength();
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return std::abs (eg->getEnvelopeEditor().getSegments()[1].lengthSamples - longest) < 0.01f; }, 2000));
}
