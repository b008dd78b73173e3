/*
 * Drives a fixed list of parameters from the audio thread while four effect panels and the loop
 * player are open, and expects neither allocations nor frees there. The panels are made and the
 * parameter pointers collected first. Then countAfterFirstBlock renders on its own thread, while
 * the calling thread pumps the message loop so the open panels can react.
 */
#include "AudioThreadRun.h"
#include "support/EditorHarness.h"
#include "ui/panels/ChorusPanel.h"
#include "ui/panels/DelayPanel.h"
#include "ui/panels/DistortionPanel.h"
#include "ui/panels/LoopPlayer.h"
#include "ui/panels/PlateReverbPanel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumivane::test;

// Host automation of every parameter of the effect panels and the loop player, with all of
// them open: their listeners and controls only store the changes on the audio thread.
TEST (RealTime, AutomationOfTheEffectPanelsAndTheLoopPlayerDoesNotAllocate)
{
    // The harness comes first and so is destroyed last, after the panels made from it.
    EditorHarness h (EditorHarness::waitForContent, 48000.0, 256);
    auto distortion = h.makePanel<quarn::V2Distortion> (524, 236);
    auto chorus = h.makePanel<quarn::V2Chorus> (524, 236);
    auto delay = h.makePanel<quarn::V2Delay> (524, 236);
    auto reverb = h.makePanel<quarn::V2PlateReverb> (524, 236);
    auto loops = h.makePanel<quarn::V2LoopPlayer> (287, 236);

    // Looked up before the audio thread starts: a lookup by id builds a string.
    std::vector<juce::RangedAudioParameter*> parameters;
    for (const char* id :
         { "MFX_DS enable", "MFX_DS mode", "MFX_DS gain", "MFX_DS overdrive", "MFX_DS saturation", "MFX_DS mix", "MFX_CHR enable",
           "MFX_CHR rate", "MFX_CHR depth", "MFX_CHR hicut", "MFX_CHR crossmix", "MFX_CHR level", "MFX_CHR mix", "MFX_DLY enable",
           "MFX_DLY delay left", "MFX_DLY delay left sync", "MFX_DLY delay right", "MFX_DLY delay right sync", "MFX_DLY sync left",
           "MFX_DLY sync right", "MFX_DLY feedback", "MFX_DLY mix", "MFX reverb type", "MFX_RVB enable", "MFX_RVB width",
           "MFX_RVB predelay", "MFX_RVB lowcut", "MFX_RVB decay", "MFX_RVB mix", "MFX_SHM position", "MFX_SHM size", "MFX_SHM pitch",
           "MFX_SHM density", "MFX_SHM texture", "MFX_SHM feedback", "MFX_SHM blend", "MFX_SHM spread", "MFX_SHM reverb", "loop level" })
    {
        auto* parameter = h.processor().getValueTreeState().getParameter (id);
        // A misspelt id stops the test here, before the audio thread could dereference a null
        // pointer.
        ASSERT_NE (parameter, nullptr) << id;
        parameters.push_back (parameter);
    }

    const auto counts = countAfterFirstBlock (
        h.host, 200, 256,
        [] (int block, juce::MidiBuffer& midi) {
            // Notes start in blocks 1, 41, 81 and so on, and are released in blocks 30, 70, 110,
            // so the effects meet both sounding and released notes.
            if (block % 40 == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 0);
            if (block % 40 == 30)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        },
        [&] (int block) {
            // Values are already normalised, from 0.0 to 1.0 in tenths. Adding the index staggers
            // the parameters: in block 3, parameter 9 gets 12 % 11 = 1, hence 0.1. Consecutive
            // blocks give different remainders, so each parameter is sent a new value every block.
            for (size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValueNotifyingHost ((float) ((block + (int) i) % 11) / 10.0f);
        },
        [] (int, const juce::AudioBuffer<float>&) {}, [] { UiDriver::pump (1); });
    EXPECT_EQ (counts.allocations, 0u);
    // Frees are checked too, since releasing memory on the audio thread also goes through the
    // heap.
    EXPECT_EQ (counts.frees, 0u);
}
