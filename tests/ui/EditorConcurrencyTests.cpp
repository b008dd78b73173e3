/*
 * Runs audio blocks on a second thread while the test's own thread acts as the message thread and
 * pumps the editor. Each test pumps until the audio thread sets done and then joins it, so the
 * harness outlives the thread that uses it.
 */
#include "support/EditorHarness.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumivane::test;

// Run under ThreadSanitizer: a render on its own thread while the message thread resets the engine
// through the editor, and automation of the editor's controls while their hand-offs deliver.
TEST (EditorConcurrency, ResetRequestsWhileRendering)
{
    EditorHarness h;
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        // A note starts in every 50th block, six in all: 48, 50, 52, 54, 56 and 58.
        for (int block = 0; block < 300; ++block)
            h.host.process (256, block % 50 == 0 ? midiOf ({ { juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 0 } })
                                                 : juce::MidiBuffer());
        done = true;
    });
    while (! done)
    {
        h.editor->resetProcessor();
        UiDriver::pump (1);
    }
    audio.join();
}

TEST (EditorConcurrency, AutomationWhileTheControlsFollow)
{
    EditorHarness h;
    auto* cutoff = findKnob (*h.editor, "FLT1 cutoff");
    ASSERT_NE (cutoff, nullptr);
    // Points this slot at the cutoff, so that the intensity automation below concerns the same
    // knob.
    setPlain (h.processor(), "MM3 destination", (float) cutoff->getModulationDestination());

    auto& cutoffParameter = param (h.processor(), "FLT1 cutoff");
    auto& bandPass = param (h.processor(), "FLT1 bp");
    auto& intensity = param (h.processor(), "MM3 intensity");

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int block = 0; block < 300; ++block)
        {
            cutoffParameter.setValueNotifyingHost ((float) (block % 100) / 100.0f);
            bandPass.setValueNotifyingHost ((float) (block % 2));
            intensity.setValueNotifyingHost ((float) (block % 10) / 10.0f);
            h.host.process (128);
        }
        done = true;
    });
    while (! done)
        UiDriver::pump (1);
    audio.join();
    // Lets the last hand-offs arrive; before that the slider may trail the final automated value,
    // 0.99.
    UiDriver::pump (40);
    EXPECT_NEAR (cutoff->getSlider().getValue(), cutoffParameter.convertFrom0to1 (cutoffParameter.getValue()), 1.0e-5);
}
