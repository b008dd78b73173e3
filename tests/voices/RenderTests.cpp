/*
 * Renders notes and checks pitch, level, glide time and morph position in the result. Most tests
 * play MIDI at sample positions through a whole processor and measure the frequency in a window
 * that leaves out the start of the note. The others use a SingleVoice and make the calls
 * themselves: glideFrom() with the frequency, then a fresh or legato start, then the render.
 * Expected pitches follow from 440 Hz at note 69 and a factor of 2 for 12 semitones.
 */
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

using quarn::Destinations;
using quarn::ModulationMatrix;
using quarn::Sources;
using voices_test::measureFrequency;
using voices_test::PlayedProcessor;
using voices_test::rms;

namespace
{
juce::MidiMessage on (int channel, int note, int velocity = 100) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }

// The default rows plus Velocity to Pitch: velocity 127 adds 12 semitones.
ModulationMatrix::SourceTable velocityToPitch()
{
    ModulationMatrix::SourceTable table;
    ModulationMatrix::makeDefaultSources (table);
    table[Sources::velocity].routes.push_back ({ Destinations::pitch, 1.0, true, true });
    return table;
}
} // namespace

TEST (VoiceRender, HeldNoteSoundsAtItsPitch)
{
    struct Case
    {
        const char* name;
        int note, velocity;
        bool pitchUp;
        double expected;
    };
    const Case cases[] = {
        { "A4", 69, 100, false, 440.0 },
        // Velocity 127 reads the fitted curve's last entry, 126/127: just under 12 semitones.
        { "A4 with velocity to Pitch", 69, 127, true, 440.0 * std::pow (2.0, 126.0 / 127.0) },
        { "C4", 60, 100, false, 261.6255653005986 },
        { "G9 with Pitch +12 stops at the top", 127, 127, true, 12543.853515625 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, so no note or route from the case before can sound in it.
        PlayedProcessor p (48000.0, 512);
        if (c.pitchUp)
            p.processor->setModulationSources (velocityToPitch());

        const auto out = p.play (48000, { { 0, on (1, c.note, c.velocity) } });
        // Leaves out the first 4800 samples, a tenth of a second, so the start of the note does
        // not disturb the measurement.
        const double measured = measureFrequency (out.data(), 4800, 48000, 48000.0);
        // The tolerance grows with the pitch: 0.088 Hz at 440 Hz, but about 2.5 Hz at the top
        // note.
        EXPECT_NEAR (measured, c.expected, c.expected * 2e-4);
        // Unlimited, the last case would reach about 24950 Hz, above half the sample rate of
        // 48000, so the voice must stop at the frequency of note 127. The check relies on the
        // first note in poly mode landing on voice 15.
        EXPECT_LE (p.voices().getVoice (15).getLastRenderedFrequency(), 12543.853515625);
        EXPECT_GT (rms (out.data(), 4800, 48000), 0.1);
    }
}

TEST (VoiceRender, TranspositionAndFineTune)
{
    PlayedProcessor p (48000.0, 512);
    p.synth().setTranspose (12.0f);
    p.synth().setFineTune (-50.0f);
    const auto out = p.play (24000, { { 0, on (1, 57) } });
    // Note 57 is 220 Hz and 12 semitones up make 440. The fine tune counts in cents, so -50 takes
    // off half a semitone: 440 * 2^(-0.5 / 12) = 427.47 Hz.
    EXPECT_NEAR (measureFrequency (out.data(), 2400, 24000, 48000.0), 440.0 * std::pow (2.0, -0.5 / 12.0), 0.1);
}

TEST (VoiceRender, BendsMoveThePitch)
{
    struct Case
    {
        const char* name;
        bool mpe;
        int noteChannel, bendChannel, bend;
        double semitones;
    };
    // The wheel runs from 0 to 16383 with its centre at 8192, and its ends are expected to bend by
    // 2 semitones. In legacy mode a bend stays on its own channel; in MPE mode one on master
    // channel 1 also moves the note on member channel 2.
    const Case cases[] = {
        { "legacy up", false, 1, 1, 16383, 2.0 },
        { "legacy down", false, 1, 1, 0, -2.0 },
        { "legacy centre", false, 1, 1, 8192, 0.0 },
        { "legacy other channel", false, 1, 2, 16383, 0.0 },
        { "MPE member", true, 2, 2, 0, -2.0 },
        { "MPE zone master", true, 2, 1, 16383, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayedProcessor p (48000.0, 512);
        p.setParameter ("bendup", 2.0f);
        p.setParameter ("benddown", 2.0f);
        p.setParameter ("midi mode", c.mpe ? 1.0f : 0.0f);

        const auto out = p.play (24000, { { 0, on (c.noteChannel, 69) }, { 2400, juce::MidiMessage::pitchWheel (c.bendChannel, c.bend) } });
        // The wheel moves at sample 2400, so this window must still hear 440 Hz. The next one
        // starts 2400 samples after the move.
        EXPECT_NEAR (measureFrequency (out.data(), 600, 2400, 48000.0), 440.0, 0.2);
        EXPECT_NEAR (measureFrequency (out.data(), 4800, 24000, 48000.0), 440.0 * std::pow (2.0, c.semitones / 12.0), 0.2);
    }
}

// A glide runs for its time whatever the host block size and however MIDI cuts the blocks.
TEST (VoiceRender, GlideTakesItsTimeAtEveryBlockSize)
{
    for (const int block : { 64, 512 })
    {
        for (const bool controllers : { false, true })
        {
            SCOPED_TRACE (juce::String (block) + (controllers ? " with controllers" : ""));
            PlayedProcessor p (48000.0, block);
            p.synth().setPolyphony (0); // one voice glides, and only it is heard
            p.synth().setPortamento (100.0f);
            p.synth().setPortamentoControl (1.0f);

            const int start = 4800;
            std::vector<std::pair<int, juce::MidiMessage>> events { { 0, on (1, 57) }, { start, on (1, 69) } };
            if (controllers)
                for (int t = 0; t < 19200; t += 32)
                    events.push_back ({ t, juce::MidiMessage::controllerEvent (1, 1, (t / 32) % 128) });

            auto& voice = p.voices().getVoice (0);
            const double target = p.voices().frequencyFor (69);
            int reached = -1;
            // The start of the first block that plays the target.
            const auto out = p.play (19200, events, [&] (int renderedTo) {
                // The callback sees only block ends, so blocks that end before the second note are
                // passed over and the block's start is renderedTo - block. The measured time can
                // therefore be off by up to one block, which is the tolerance used below.
                if (reached < 0 && renderedTo > start && std::abs (voice.getLastRenderedFrequency() - target) < 1e-9)
                    reached = renderedTo - block;
            });

            ASSERT_GT (reached, 0);
            EXPECT_NEAR (reached - start, 4800, block) << "100 ms at 48 kHz";
            // Heard halfway: about half way up in pitch, and at the target at the end.
            EXPECT_NEAR (measureFrequency (out.data(), start + 2200, start + 2600, 48000.0), 220.0 * std::sqrt (2.0), 40.0);
            EXPECT_NEAR (measureFrequency (out.data(), start + 6000, 19200, 48000.0), 440.0, 0.5);
        }
    }
}

TEST (VoiceRender, LongHostBlocksAreAudibleThroughout)
{
    PlayedProcessor p (48000.0, 8192);
    const auto out = p.play (8192, { { 0, on (1, 69) } });
    // Each side of sample 4096 is measured on its own, so silence in one half cannot hide behind
    // sound in the other.
    EXPECT_GT (rms (out.data(), 100, 4096), 0.1);
    EXPECT_GT (rms (out.data(), 4096, 8192), 0.1);
    EXPECT_NEAR (measureFrequency (out.data(), 4096, 8192, 48000.0), 440.0, 0.5);
}

namespace
{
// A voice with no processor or voice manager around it, so the test decides the exact size and
// order of its renders.
struct SingleVoice
{
    SingleVoice() : kit ("/f/", "/u/"), voice (0, nullptr, &kit, &kit.render_area)
    {
        voice.attachSpectralVoice (0);
        voice.prepare (48000.0, 512);
        // As the voice manager does at every start: the channel's bend, here none.
        voice.getMatrix().sources[Sources::pitchBend] = 0.0;
    }

    // Must stay declared before voice. The voice is given pointers to the kit and its render_area,
    // and members are built in this order and destroyed in reverse.
    VedudIzura::MorphKit kit;
    quarn::SynthVoice voice;
};
} // namespace

// Splitting a render changes nothing: one modulation tick per sample, the glide by samples.
TEST (VoiceRender, ModulationAndGlideIgnoreHowTheBlockIsCut)
{
    SingleVoice whole, cut;
    for (auto* v : { &whole.voice, &cut.voice })
    {
        // 50 ms at 48 kHz make a glide of 2400 samples.
        v->setGlideTime (50.0);
        v->setGlideEnabled (1.0);
        v->glideFrom (nullptr, 220.0);
        v->startFresh (0, 57, 100, 220.0);
        // With the voice itself as the source, the glide sets out from its own 220 Hz. The legato
        // start then aims at 440 Hz and leaves the running envelope alone.
        v->glideFrom (v, 440.0);
        v->startLegato (0, 69, 100, 440.0);
    }

    juce::AudioBuffer<float> a (2, 960), b (2, 960);
    a.clear();
    b.clear();
    whole.voice.renderFloat (a, 0, 96);
    for (int i = 0; i < 96; i += 32)
        cut.voice.renderFloat (b, i, 32);

    // Compared for exact equality: with one tick per sample, 96 at once and three times 32 go
    // through the same steps.
    EXPECT_EQ (whole.voice.getMatrix().sources[Sources::eg1], cut.voice.getMatrix().sources[Sources::eg1]);
    EXPECT_EQ (whole.voice.getMatrix().sources[Sources::lfo1], cut.voice.getMatrix().sources[Sources::lfo1]);

    // 96 samples at 2 ms attack and 48 kHz: tick k emits k/96, so the 96th emits 95/96 and the
    // attack's end level comes as the decay's first sample.
    EXPECT_NEAR (whole.voice.getEnvelope (0).getLevel(), 95.0 / 96.0, 1e-6);

    // Both glides have covered the same share of the way (96 samples of 2400).
    whole.voice.renderFloat (a, 0, 1);
    cut.voice.renderFloat (b, 0, 1);
    EXPECT_NEAR (whole.voice.getLastRenderedFrequency(), cut.voice.getLastRenderedFrequency(), 1e-9);
    // 96 of 2400 samples are 0.04 of the way up an octave, about 226.19 Hz if fastLog2 (2) were
    // exactly 1. The glide takes its interval from that approximation, so the expected value has
    // to use it as well.
    EXPECT_NEAR (whole.voice.getLastRenderedFrequency(), 220.0 * std::pow (2.0, 0.04 * 12.0 * quarn::SynthVoice::fastLog2 (2.0f) / 12.0), 1e-6);
}

TEST (VoiceRender, RangesBuffersAndIdleVoices)
{
    {
        SingleVoice s;
        juce::AudioBuffer<float> buffer (2, 6000);
        buffer.clear();
        s.voice.renderFloat (buffer, 0, 6000);
        EXPECT_EQ (buffer.getMagnitude (0, 6000), 0.0f) << "an idle voice leaves the buffer untouched";

        s.voice.glideFrom (nullptr, 440.0);
        s.voice.startFresh (0, 69, 127, 440.0);
        // The render starts at 5000, so everything before it must stay zero. The level is read
        // from 5100 on, after the 96 samples of a 2 ms attack.
        s.voice.renderFloat (buffer, 5000, 1000);
        EXPECT_EQ (buffer.getMagnitude (0, 5000), 0.0f);
        EXPECT_GT (buffer.getMagnitude (0, 5100, 900), 0.3f) << "a start past 4096 is kept";
        EXPECT_FLOAT_EQ (buffer.getRMSLevel (0, 5100, 900), buffer.getRMSLevel (1, 5100, 900)) << "centre pan";
    }
    {
        SingleVoice s;
        juce::AudioBuffer<double> buffer (1, 5000);
        buffer.clear();
        s.voice.glideFrom (nullptr, 440.0);
        s.voice.startFresh (0, 69, 127, 440.0);
        // Covers the double version with a single output channel. The range checked, 4200 to 5000,
        // lies wholly past sample 4096.
        s.voice.renderDouble (buffer, 0, 5000);
        EXPECT_GT (buffer.getMagnitude (0, 4200, 800), 0.3) << "a count over 4096 renders every sample";
    }
    {
        SingleVoice s;
        s.voice.setModelSolo (1, 1.0); // slot 2 holds the start of the morph path
        juce::AudioBuffer<float> buffer (2, 2000);
        buffer.clear();
        s.voice.glideFrom (nullptr, 440.0);
        s.voice.startFresh (0, 69, 127, 440.0);
        s.voice.renderFloat (buffer, 0, 2000);
        // The dB-domain blend floors a silenced node at -96 dB rather than at exact zero.
        EXPECT_LT (juce::Decibels::gainToDecibels (buffer.getMagnitude (0, 2000)), -90.0f) << "-12 dB silences a slot";
        // The node's own level is exactly 0; only the blended output keeps the floor, a gain of
        // about 0.000016.
        EXPECT_EQ (s.voice.getNodeLevel (1), 0.0f);
    }
}

TEST (VoiceRender, MorphPathAlongVectorY)
{
    struct Case
    {
        double v, x, y;
    };
    // The path goes round three sides of the square, 0.33 for each: from (0, 0) to (1, 0), on to
    // (1, 1) and back across to (0, 1). The cases are its four corners.
    for (const auto& c : { Case { 0.0, 0.0, 0.0 }, Case { 0.33, 1.0, 0.0 }, Case { 0.66, 1.0, 1.0 }, Case { 0.99, 0.0, 1.0 } })
    {
        SingleVoice s;
        s.voice.setVectorY (c.v);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        s.voice.glideFrom (nullptr, 440.0);
        s.voice.startFresh (0, 69, 127, 440.0);
        s.voice.renderFloat (buffer, 0, 64);
        EXPECT_NEAR (s.voice.getDisplayX(), c.x, 1e-6) << c.v;
        EXPECT_NEAR (s.voice.getDisplayY(), c.y, 1e-6) << c.v;
    }
}
