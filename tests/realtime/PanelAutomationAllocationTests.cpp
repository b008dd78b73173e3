#include "AudioThreadRun.h"
#include "support/EditorHarness.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

// With the editor open, host automation of the parameters the main panels follow arrives on the
// audio thread: the panels, their controls and the engine only store it there. Meanwhile the
// message thread runs the editor, whose panels ask the voices for their display every tick.
TEST (RealTime, AutomationThatThePanelsFollowNeitherAllocatesNorFreesOnTheAudioThread)
{
    const ScopedStandaloneProgram standalone;
    EditorHarness editor (EditorHarness::waitForContent, 48000.0, 256);
    auto* sources = findChild<quarn::V2Sources> (*editor.editor);
    auto* scope = findChild<quarn::V2Scope> (*editor.editor);
    ASSERT_TRUE (sources != nullptr && scope != nullptr);

    // Looked up beforehand: a lookup by id builds a string.
    auto& processor = editor.processor();
    auto& morphMode = param (processor, "morph linear");
    auto& polyphony = param (processor, "polyphony");
    auto& bendUp = param (processor, "bendup");
    auto& midiMode = param (processor, "midi mode");
    auto& vectorX = param (processor, "vector x");
    auto& octave = param (processor, "fretless octave");
    const auto set = [] (juce::RangedAudioParameter& p, float plain) { p.setValueNotifyingHost (p.convertTo0to1 (plain)); };

    for (const int blockSize : { 64, 256 })
    {
        SCOPED_TRACE (blockSize);
        const auto counts = countAfterFirstBlock (
            editor.host, 300, blockSize,
            [] (int block, juce::MidiBuffer& midi) {
                if (block % 30 == 1)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 50 + block % 20, (juce::uint8) 90), 3);
                if (block % 30 == 20)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            },
            [&] (int block) {
                set (morphMode, (float) (block % 4));
                set (polyphony, (float) (block / 4 % 2));
                set (bendUp, (float) (block % 97));
                set (midiMode, (float) (block / 9 % 2));
                set (vectorX, (float) (block % 8) / 7.0f);
                set (octave, (float) (block % 10));
            },
            [] (int, const juce::AudioBuffer<float>&) {},
            [&] {
                UiDriver::pump (1);
                sources->timerCallback();
                scope->timerCallback();
            });
        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.frees, 0u);
    }
}
