#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

using quarn::Sources;
using voices_test::PlayedProcessor;

namespace
{
juce::MidiMessage on (int channel, int note, int velocity = 100) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

std::vector<std::pair<int, juce::MidiMessage>> legatoNrpn (int channel, int at)
{
    return { { at, cc (channel, 99, 9) }, { at, cc (channel, 98, 71) }, { at, cc (channel, 6, 1) } };
}
} // namespace

// NRPN 1223 on any channel makes the next note on any channel start legato, and only that one.
TEST (Instrument, LegatoMarkerMarksOnlyTheNextNote)
{
    PlayedProcessor p;
    p.synth().setPolyphony (0);
    auto& v = p.voices();
    for (int i = 0; i < 16; ++i)
        v.getVoice (i).getEnvelope (0).setLegato (true);
    auto& voice = v.getVoice (0);

    p.play (512, { { 0, on (1, 60) } });
    ASSERT_TRUE (voice.isActive());
    EXPECT_EQ (voice.getSpectralControl().getLastRetrigger(), 1);

    // A fresh start on a running voice tells the spectral voice to restart.
    p.play (512, { { 0, on (2, 62) } });
    EXPECT_EQ (voice.getSpectralControl().getLastRetrigger(), 1);

    auto events = legatoNrpn (3, 0);
    p.play (512, events);
    EXPECT_TRUE (p.instrument().hasLegatoMarker());

    p.play (512, { { 0, on (4, 64) } });
    EXPECT_FALSE (p.instrument().hasLegatoMarker());
    EXPECT_EQ (voice.getSpectralControl().getLastRetrigger(), 0) << "the legato start went on without a restart";
    EXPECT_DOUBLE_EQ (voice.getTargetFrequency(), v.frequencyFor (64));

    // A lone data entry after the completed NRPN does not mark again.
    p.play (512, { { 0, cc (3, 6, 1) } });
    EXPECT_FALSE (p.instrument().hasLegatoMarker());
    p.play (512, { { 0, on (5, 65) } });
    EXPECT_EQ (voice.getSpectralControl().getLastRetrigger(), 1);
}

// In mono, a note-off between the marker and the next note keeps the voice's envelopes running.
TEST (Instrument, LegatoMarkerKeepsTheEnvelopesOfAReleasedMonoNote)
{
    PlayedProcessor p;
    p.synth().setPolyphony (0);
    auto events = legatoNrpn (9, 10);
    events.insert (events.begin(), { 0, on (1, 60) });
    events.push_back ({ 20, off (1, 60) });
    p.play (512, events);

    auto& voice = p.voices().getVoice (0);
    EXPECT_TRUE (voice.isActive());
    EXPECT_FALSE (voice.getEnvelope (0).isReleasing());
    EXPECT_TRUE (p.instrument().hasLegatoMarker());
}

TEST (Instrument, ChannelMessagesReachTheVoices)
{
    PlayedProcessor p;
    auto& vectorX = *p.processor->getValueTreeState().getParameter ("vector x");

    // A note whose timbre was never sent starts with controller 74 at 0, not 64.
    p.play (512, { { 0, on (1, 60) } });
    EXPECT_EQ (p.voices().getVoice (15).getMatrix().sources[Sources::slide], 0.0);

    // Controller 113 sets "vector x" and reaches the voices as a controller too (the spare row).
    p.play (512, { { 0, cc (1, 113, 127) } });
    EXPECT_FLOAT_EQ (vectorX.getValue(), 1.0f);
    EXPECT_DOUBLE_EQ (p.voices().getVoice (15).getMatrix().sources[Sources::spare], 1.0);

    // Bank select stays out of the voices.
    p.voices().getVoice (15).getMatrix().sources[Sources::spare] = 0.0;
    p.play (512, { { 0, cc (1, 0, 2) } });
    EXPECT_EQ (p.voices().getVoice (15).getMatrix().sources[Sources::spare], 0.0);

    // Channel pressure and timbre after the start follow the note.
    p.play (512, { { 0, juce::MidiMessage::channelPressureChange (1, 127) }, { 0, cc (1, 74, 127) } });
    EXPECT_DOUBLE_EQ (p.voices().getVoice (15).getMatrix().sources[Sources::channelPressure], 1.0);
    EXPECT_DOUBLE_EQ (p.voices().getVoice (15).getMatrix().sources[Sources::slide], 1.0);
}

// Controller 123 on every channel resets the engine once for the block.
TEST (Instrument, ControllerResetsOncePerBlock)
{
    PlayedProcessor p;
    auto& instrument = p.instrument();
    p.play (512, { { 0, on (1, 60) }, { 0, on (2, 62) } });
    ASSERT_EQ (instrument.getNumHeldNotes(), 2);

    std::vector<std::pair<int, juce::MidiMessage>> panic;
    for (int channel = 1; channel <= 16; ++channel)
        panic.push_back ({ 0, juce::MidiMessage::allNotesOff (channel) });
    for (int channel = 1; channel <= 16; ++channel)
        panic.push_back ({ 200, juce::MidiMessage::allNotesOff (channel) });

    const auto before = instrument.getNumControllerResets();
    p.play (512, panic);
    EXPECT_EQ (instrument.getNumControllerResets(), before + 1);
    EXPECT_EQ (instrument.getNumHeldNotes(), 0);

    p.play (512, { { 100, juce::MidiMessage::allNotesOff (1) } });
    EXPECT_EQ (instrument.getNumControllerResets(), before + 2);

    // The reset kills the voices in a short fade; a note after it in the same block sounds.
    p.play (512, { { 0, on (1, 60) }, { 0, juce::MidiMessage::allNotesOff (1) }, { 300, on (1, 64) } });
    p.play (4800);
    EXPECT_EQ (instrument.getNumSoundingVoices(), 1);
    EXPECT_EQ (instrument.getNumHeldNotes(), 1);
}

// Engine rebuilds asked for on another thread wait for the audio thread's next event or sub-block.
TEST (Instrument, PolyphonyAndModeChangesApplyOnTheAudioThread)
{
    PlayedProcessor p;
    auto& v = p.voices();
    p.play (512, { { 0, on (1, 60) } });
    ASSERT_TRUE (v.isPoly());

    p.synth().setPolyphony (0);
    EXPECT_TRUE (v.isPoly()) << "nothing changes before the audio thread runs";
    EXPECT_EQ (p.instrument().getNumHeldNotes(), 1);
    p.play (512);
    EXPECT_FALSE (v.isPoly());
    EXPECT_EQ (p.instrument().getNumHeldNotes(), 0);

    p.synth().setMidiMode (1.0f);
    EXPECT_FALSE (p.instrument().isMpeMode());
    p.play (64);
    EXPECT_TRUE (p.instrument().isMpeMode());
    EXPECT_EQ (p.instrument().getZoneLayout().getLowerZone().numMemberChannels, 15);
}

// A bend range that does not change leaves the MPE instrument, and so the held notes, alone.
TEST (Instrument, UnchangedBendRangeKeepsHeldNotes)
{
    PlayedProcessor p;
    p.setParameter ("bendup", 2.0f);
    p.setParameter ("benddown", 2.0f);
    p.play (512, { { 0, on (1, 60) } });
    ASSERT_EQ (p.instrument().getNumHeldNotes(), 1);

    p.setParameter ("benddown", 12.0f); // legacy mode: only the up range reaches the MPE instrument
    p.synth().setBendUp (2.0f);
    p.play (512, { { 0, juce::MidiMessage::pitchWheel (1, 0) } });
    EXPECT_EQ (p.instrument().getNumHeldNotes(), 1);
    EXPECT_NEAR (p.voices().getVoice (15).getMatrix().sources[Sources::pitchBend], -12.0, 1e-5);

    p.setParameter ("midi mode", 1.0f);
    p.play (512, { { 0, on (2, 60) } });
    ASSERT_EQ (p.instrument().getNumHeldNotes(), 1);
    p.setParameter ("bendup", 30.0f); // MPE mode: the up range changes nothing
    p.play (512);
    EXPECT_EQ (p.instrument().getNumHeldNotes(), 1);
}
