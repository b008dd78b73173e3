/*
 * Stress test of settings changed during playback. One thread renders 400 blocks of dense MIDI
 * while another keeps flipping three parameters until the audio thread raises the done flag. After
 * both are joined, one more block is played and the engine's state is compared with the
 * parameters' final values, whichever those happen to be.
 */
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using voices_test::PlayedProcessor;

// "polyphony", "midi mode" and "bendup" change on another thread while the audio thread plays
// notes; the engine rebuilds happen on the audio thread only.
TEST (VoicesConcurrency, EngineSettingsChangeDuringPlayback)
{
    PlayedProcessor p (48000.0, 256);
    std::atomic<bool> done { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (p.channels(), 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
        {
            midi.clear();
            // Block 5 plays note 53 on channel 2 at sample 5; offsets stay below 200, inside the
            // 256-sample block.
            midi.addEvent (juce::MidiMessage::noteOn (1 + block % 4, 48 + block % 24, (juce::uint8) 100), block % 200);
            midi.addEvent (juce::MidiMessage::noteOff (1 + (block + 2) % 4, 48 + (block + 12) % 24), 100);
            // The modulo keeps the wheel within its 14-bit range, 0 to 16383.
            midi.addEvent (juce::MidiMessage::pitchWheel (1 + block % 4, (block * 97) % 16384), 150);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 61) % 16384), 180);
            buffer.clear();
            p.processor->processBlock (buffer, midi);
        }
        done = true;
    });

    std::thread settings ([&] {
        auto& tree = p.processor->getValueTreeState();
        auto* polyphony = tree.getParameter ("polyphony");
        auto* midiMode = tree.getParameter ("midi mode");
        auto* bendUp = tree.getParameter ("bendup");
        // A failed ASSERT here ends only this thread's function, so the joins below still happen.
        ASSERT_NE (polyphony, nullptr);
        ASSERT_NE (midiMode, nullptr);
        ASSERT_NE (bendUp, nullptr);
        for (int i = 0; ! done; ++i)
        {
            polyphony->setValueNotifyingHost ((float) (i % 2));
            // Halving i makes four passes cover every pairing of the two switches.
            midiMode->setValueNotifyingHost ((float) ((i / 2) % 2));
            bendUp->setValueNotifyingHost (bendUp->convertTo0to1 ((float) (i % 48)));
            std::this_thread::yield();
        }
    });

    audio.join();
    settings.join();

    // The last requests take effect on the next block.
    p.play (256);
    auto& tree = p.processor->getValueTreeState();
    EXPECT_EQ (p.voices().isPoly(), tree.getParameter ("polyphony")->getValue() > 0.5f);
    EXPECT_EQ (p.instrument().isMpeMode(), tree.getParameter ("midi mode")->getValue() > 0.5f);
}
