#include "AudioThreadRun.h"
#include "support/EditorHarness.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

// Host automation inside the audio callback on the ids of an open editor's knob, button and a
// modulation route aimed at the knob: the controls' listeners allocate nothing there, and the
// message thread shows the last values within one tick of the hand-off.
TEST (RealTime, AutomationOfTheEditorsControlsDoesNotAllocate)
{
    EditorHarness h;
    auto* cutoff = findKnob (*h.editor, "FLT1 cutoff");
    auto* bandPass = findButton (*h.editor, "FLT1 bp");
    ASSERT_NE (cutoff, nullptr);
    ASSERT_NE (bandPass, nullptr);
    setPlain (h.processor(), "MM0 destination", (float) cutoff->getModulationDestination());

    auto& cutoffParameter = param (h.processor(), "FLT1 cutoff");
    auto& bandPassParameter = param (h.processor(), "FLT1 bp");
    auto& intensity = param (h.processor(), "MM0 intensity");
    constexpr int blocks = 200;

    const auto allocations = allocationsAfterFirstBlock (
        h.host, blocks, 256, [] (int, juce::MidiBuffer&) {},
        [&] (int block) {
            const float x = (float) block / (float) blocks;
            cutoffParameter.setValueNotifyingHost (x);
            cutoffParameter.setValueNotifyingHost (1.0f - x);
            bandPassParameter.setValueNotifyingHost ((float) (block % 2));
            intensity.setValueNotifyingHost (x);
        },
        [] (int, const juce::AudioBuffer<float>&) {}, [] { UiDriver::pump (2); });
    EXPECT_EQ (allocations, 0u);

    quarn::ParameterHandOff::deliverAllPending();
    const float last = 1.0f - (float) (blocks - 1) / (float) blocks;
    EXPECT_NEAR (cutoff->getSlider().getValue(), cutoffParameter.convertFrom0to1 (last), 1.0e-5);
    EXPECT_EQ (bandPass->getToggleState(), (blocks - 1) % 2 == 1);
    EXPECT_NEAR (cutoff->getRotaryLook().modulationAmount, (float) (blocks - 1) / (float) blocks, 1.0e-5f);
}
