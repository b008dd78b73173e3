#include "AudioThreadRun.h"
#include "support/EditorHarness.h"
#include "ui/panels/Arp.h"
#include "ui/panels/ModMatrix.h"

#include <gtest/gtest.h>

#include <array>

using namespace lumivane::test;

// Host automation of the parameters the modulation and arpeggiator pages follow, with both pages
// open and the played steps lighting up: the pages' listeners hand the changes over without
// allocating on the audio thread.
TEST (RealTime, AutomationThatTheOpenPagesFollowDoesNotAllocate)
{
    EditorHarness h;
    auto matrix = h.makePanel<quarn::V2ModMatrix> (1150, 236);
    auto arp = h.makePanel<quarn::V2Arp> (1048, 213);
    arp->setVisible (true);

    auto& tree = h.processor().getValueTreeState();
    const auto set = [] (juce::RangedAudioParameter* p, float value) { p->setValueNotifyingHost (p->convertTo0to1 (value)); };
    set (tree.getParameter ("ARP enabled"), 1);
    set (tree.getParameter ("ARP division"), 0);

    // Looked up before the audio thread starts: the automation itself only sets values.
    auto* controller = tree.getParameter ("MM2 cc");
    auto* intensity = tree.getParameter ("MM0 intensity");
    auto* enable = tree.getParameter ("MM0 enable");
    auto* length = tree.getParameter ("ARP length");
    std::array<juce::RangedAudioParameter*, 16> velocities {};
    for (int n = 0; n < 16; ++n)
        velocities[(size_t) n] = tree.getParameter ("ARP Velocity " + juce::String (n));

    const auto counts = countAfterFirstBlock (
        h.host, 300, 512,
        [] (int block, juce::MidiBuffer& midi) {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        },
        [&] (int block) {
            set (controller, (float) (block % 128));
            set (intensity, (float) (block % 20) / 10.0f - 1.0f);
            set (enable, (float) (block % 2));
            set (velocities[(size_t) (block % 16)], (float) (block % 128) / 128.0f);
            set (length, (float) (1 + block % 16));
        },
        [] (int, const juce::AudioBuffer<float>&) {}, [] { UiDriver::pump (1); });
    EXPECT_EQ (counts.allocations, 0u);
}
