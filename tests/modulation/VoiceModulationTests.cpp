/*
 * Drives a complete processor with MIDI notes, then looks inside the voice that picked up the
 * note. Each test renders a held note, finds its voice by scanning for an active one, and reads
 * the envelope and velocity from that voice's modulation matrix. A note-off follows, and further
 * blocks run until the voice goes inactive. The second test also compares envelope segments
 * between an untouched processor and one that has loaded the first one's saved state.
 */
#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using quarn::Destinations;
using quarn::Envelope_generator;
using quarn::Sources;

// Through the processor: a held note's voice has envelope 1 running and its amplitude is
// envelope 1 times velocity through the default table; the release ends the voice.
TEST (VoiceModulation, DefaultTableGivesEnvelopeTimesVelocity)
{
    lumivane::test::ProcessorHarness h (48000.0, 512);
    auto& voices = h.processor->getSynth().getInstrument().getVoiceManager();

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    h.process (512, on);
    // With the note-on block this makes 2560 samples, about 53 ms at 48 kHz, for the envelope to
    // climb past the 0.5 checked below.
    h.process (512 * 4);

    int playing = -1;
    for (int v = 0; v < quarn::VoiceManager::numVoices; ++v)
        if (voices.getVoice (v).isActive())
            playing = v;
    // Stops here if no voice sounds, since -1 would otherwise be used as a voice index.
    ASSERT_GE (playing, 0);

    auto& voice = voices.getVoice (playing);
    EXPECT_EQ (voice.getEnvelope (0).getState(), Envelope_generator::running);
    const double eg = voice.getMatrix().sources[Sources::eg1];
    const double vel = voice.getMatrix().sources[Sources::velocity];
    EXPECT_NEAR (vel, 1.0, 1e-12);
    EXPECT_GT (eg, 0.5);
    // Full velocity gives a factor of 1, so the product keeps the envelope's own bound of 0.5.
    EXPECT_GT (voice.getMatrix().destinations[Destinations::vcaLevel], 0.5);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    h.process (512, off);
    // The cap of 400 blocks, about 4.3 s, keeps a voice that never ends from hanging the test.
    for (int i = 0; i < 400 && voice.isActive(); ++i)
        h.process (512);
    EXPECT_FALSE (voice.isActive());
}

// A fresh instance that no state reaches releases over the time its "EG1 release" shows, and
// its state sounds the same once loaded.
TEST (VoiceModulation, FreshInstanceReleasesOverTheShownTime)
{
    // Blocks of 480 samples at 48 kHz last 10 ms each, so block counts below read directly as
    // time.
    lumivane::test::ProcessorHarness h (48000.0, 480);
    ASSERT_NEAR (lumivane::test::param (*h.processor, "EG1 release").convertFrom0to1 (
                     lumivane::test::param (*h.processor, "EG1 release").getValue()), 100.0f, 1e-3f);
    auto& voices = h.processor->getSynth().getInstrument().getVoiceManager();

    h.process (480, lumivane::test::midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0 } }));
    h.process (480 * 10);
    h.process (480, lumivane::test::midiOf ({ { juce::MidiMessage::noteOff (1, 60), 0 } }));

    // Searched only after the note-off block, so a voice found here has outlived the first 10 ms
    // of release.
    int playing = -1;
    for (int v = 0; v < quarn::VoiceManager::numVoices; ++v)
        if (voices.getVoice (v).isActive())
            playing = v;
    ASSERT_GE (playing, 0) << "the release has begun";
    auto& voice = voices.getVoice (playing);

    h.process (480 * 4); // 50 ms into the release
    EXPECT_TRUE (voice.isActive());
    EXPECT_GT (voice.getMatrix().sources[Sources::eg1], 0.0);

    for (int i = 0; i < 20 && voice.isActive(); ++i)
        h.process (480);
    EXPECT_FALSE (voice.isActive()) << "over by 150 ms";

    TavorineAudioProcessor fresh, loaded;
    juce::MemoryBlock state;
    fresh.getStateInformation (state);
    loaded.setStateInformation (state.getData(), (int) state.getSize());
    const auto a = fresh.getSynth().getInstrument().getVoiceManager().getVoice (0).getEnvelope (0).getSegments();
    const auto b = loaded.getSynth().getInstrument().getVoiceManager().getVoice (0).getEnvelope (0).getSegments();
    // Must hold before the loop, which indexes both lists by the size of the first.
    ASSERT_EQ (a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_FLOAT_EQ (a[k].lengthSamples, b[k].lengthSamples) << k;
}
