#include "core/Synth.h"
#include "support/EditorHarness.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumivane::test;

namespace
{
// What a host's automation does on the audio thread, block by block.
void automate (TavorineAudioProcessor& processor, int block)
{
    const auto set = [&] (const char* id, float plain) {
        auto& p = param (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    };
    set ("morph linear", (float) (block / 3 % 4));
    set ("vector x", (float) (block % 17) / 16.0f);
    set ("vector y", (float) (block % 11) / 10.0f);
    if (block % 5 == 0)
        set ("polyphony", (float) (block / 5 % 2));
    if (block % 7 == 0)
        set ("midi mode", (float) (block / 7 % 2));
    set ("bendup", (float) (block % 90));
    set ("fretless octave", (float) (block % 10));
    set ("model2_solo", (float) (block / 13 % 2));
    set ("model3_amp", (float) (block % 9) / 8.0f);
}
} // namespace

// The whole editor ticks (the sources panel's and the voice scope's timers reading the voices'
// snapshot, the scope drawing the analyser's spectrum, every control following automation) while
// an audio thread plays notes and automates the parameters the panels follow.
TEST (PanelConcurrency, TheEditorTicksAndPaintsWhileBlocksRenderWithAutomation)
{
    const ScopedStandaloneProgram standalone; // the keyboard layout: the octave stepper too
    EditorHarness h (EditorHarness::waitForContent, 48000.0, 256);
    auto* sourcesPanel = findChild<quarn::V2Sources> (*h.editor);
    auto* scopePanel = findChild<quarn::V2Scope> (*h.editor);
    ASSERT_TRUE (sourcesPanel != nullptr && scopePanel != nullptr);
    auto& sources = *sourcesPanel;
    auto& scope = *scopePanel;

    constexpr int blocks = 600;
    std::atomic<int> done { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (h.host.numChannels(), 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 24, (juce::uint8) 100), 10);
            if (b % 40 == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b - 30) % 24), 5);
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 0);
            automate (h.processor(), b);
            buffer.clear();
            h.processor().processBlock (buffer, midi);
            done = b + 1;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    bool traced = false, coloured = false;
    while (done.load() < blocks)
    {
        UiDriver::pump (5);
        sources.timerCallback();
        scope.timerCallback();
        quarn::ParameterHandOff::deliverAllPending();
        h.editor->createComponentSnapshot ({ 0, 0, 575, 291 });
        scope.createComponentSnapshot (scope.getLocalBounds());

        for (float s : sources.getOscilloscope (quarn::V2Sources::letterA).getRing())
            traced = traced || s != 0.0f;
        coloured = coloured || scope.getTraceColour() != quarn::getThemeColour ("componentBackground");
    }
    audio.join();
    UiDriver::pump (50);

    EXPECT_TRUE (traced);
    EXPECT_TRUE (coloured);
}
