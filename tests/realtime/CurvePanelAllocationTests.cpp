#include "AudioThreadRun.h"
#include "support/EditorHarness.h"
#include "ui/panels/EnvelopePanel.h"
#include "ui/panels/LfoPanel.h"
#include "ui/panels/TransformPanel.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

// Host automation of what the LFO, envelope and random-source panels follow, with the panels open,
// the envelope's markers moving and the LFO curve reloading: the panels hand the changes over
// without allocating on the audio thread.
TEST (RealTime, AutomationThatTheCurvePanelsFollowDoesNotAllocate)
{
    EditorHarness h;
    auto lfo = h.makePanel<quarn::V2Lfo> (575, 166, 0);
    auto eg = h.makePanel<quarn::V2Eg> (575, 166, 0);
    auto random = h.makePanel<quarn::V2Transform> (575, 166, 8, juce::String ("RAND"), juce::String ("modTransform"), true);

    auto& tree = h.processor().getValueTreeState();
    const auto set = [] (juce::RangedAudioParameter* p, float value) { p->setValueNotifyingHost (p->convertTo0to1 (value)); };
    // Looked up before the audio thread starts: the automation itself only sets values.
    auto* lfoSync = tree.getParameter ("LFO1 sync");
    auto* lfoRate = tree.getParameter ("LFO1 freq");
    auto* attack = tree.getParameter ("EG1 attack");
    auto* release = tree.getParameter ("EG1 release");
    auto* randomSync = tree.getParameter ("MM sync");
    auto* randomRate = tree.getParameter ("MM freq sync");

    const auto counts = countAfterFirstBlock (
        h.host, 300, 512,
        [] (int block, juce::MidiBuffer& midi) {
            if (block % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 100), 0);
        },
        [&] (int block) {
            set (lfoSync, (float) (block % 2));
            set (lfoRate, (float) (block % 128) / 128.0f);
            set (attack, (float) (block % 50) * 20.0f);
            set (release, (float) (block % 30) * 10.0f);
            set (randomSync, (float) ((block / 3) % 2));
            set (randomRate, (float) (block % 18));
        },
        [] (int, const juce::AudioBuffer<float>&) {},
        [&] {
            eg->midiMessagesReceived ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) });
            eg->getEnvelopeEditor().timerCallback();
            UiDriver::pump (1);
        });
    EXPECT_EQ (counts.allocations, 0u);
}
