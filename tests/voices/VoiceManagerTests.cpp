/*
 * Drives a VoiceManager through notes, pedals, controllers and bends and checks which voice plays
 * what. Allocation cases are table rows: play sends events to a fresh manager, then check looks at
 * voice numbers, envelopes and held notes, and sometimes sends more events. The controller tests
 * read their results from the voices' modulation sources instead. Expected voice numbers follow
 * from the starting free list, whose back is taken first: 15, then 14, and so on; in mono the one
 * voice is 0.
 */
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

using quarn::Sources;
using quarn::VoiceManager;
using voices_test::BareVoiceManager;

namespace
{
// Renders every voice for a while so envelopes move on.
void run (VoiceManager& voices, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    voices.renderVoices (buffer, 0, samples);
}

bool releasing (VoiceManager& voices, int voice) { return voices.getVoice (voice).getEnvelope (0).isReleasing(); }
bool sounding (VoiceManager& voices, int voice) { return voices.getVoice (voice).isActive(); }
} // namespace

// The allocation rules, one scenario per row: events in order, then what must hold.
TEST (VoiceAllocation, Scenarios)
{
    struct Scenario
    {
        const char* name;
        std::function<void (VoiceManager&)> play;
        // Takes a non-const manager, because some checks go on to release a key or raise the
        // pedal.
        std::function<void (VoiceManager&)> check;
    };

    const Scenario scenarios[] = {
        { "after a reset the first notes take voices 15 and 14, a released voice waits behind the others",
          [] (VoiceManager& v) {
              v.reset();
              v.noteOn (0, 60, 100, 0);
              v.noteOn (0, 62, 100, 0);
              // Voice 15 goes to the front of the free list, so 64 takes 13 from the back and 12
              // is next.
              v.noteOff (0, 60, 0, false);
              v.noteOn (0, 64, 100, 0);
          },
          [] (VoiceManager& v) {
              EXPECT_EQ (v.getVoice (15).getNote(), 60);
              EXPECT_EQ (v.voiceOfNote (0, 62), 14);
              EXPECT_EQ (v.voiceOfNote (0, 64), 13);
              EXPECT_TRUE (releasing (v, 15));
              EXPECT_EQ (v.freeVoiceOrder().back(), 12);
              EXPECT_EQ (v.freeVoiceOrder().front(), 15);
          } },
        { "a 17th held note steals the oldest voice; releasing the stolen note does nothing",
          [] (VoiceManager& v) {
              // Notes 40 to 55 fill voices 15 down to 0; note 56 finds none free and takes voice
              // 15 from note 40.
              for (int i = 0; i < 17; ++i)
                  v.noteOn (0, 40 + i, 100, 0);
              v.noteOff (0, 40, 0, false);
          },
          [] (VoiceManager& v) {
              EXPECT_EQ (v.voiceOfNote (0, 56), 15);
              EXPECT_EQ (v.voiceOfNote (0, 40), -1);
              EXPECT_EQ (v.getVoice (15).getNote(), 56);
              for (int i = 0; i < 16; ++i)
                  EXPECT_FALSE (releasing (v, i)) << i;
              EXPECT_TRUE (v.freeVoiceOrder().empty());
          } },
        { "the same note twice restarts its own voice",
          [] (VoiceManager& v) {
              v.noteOn (0, 60, 100, 0);
              // Gives the envelope time to reach its full level, so the check can tell a restart
              // from that level from one at zero.
              run (v, 4800);
              v.noteOn (0, 60, 50, 0);
          },
          [] (VoiceManager& v) {
              EXPECT_EQ (v.voiceOfNote (0, 60), 15);
              EXPECT_EQ (v.getVoice (15).getVelocity(), 50);
              EXPECT_EQ (v.activeVoiceOrder(), (std::vector<int> { 15 }));
              EXPECT_EQ (v.getVoice (15).getEnvelope (0).getLevel(), 1.0) << "restarts from its level";
          } },
        { "a released note struck again takes back its releasing voice",
          [] (VoiceManager& v) {
              v.noteOn (0, 60, 100, 0);
              v.noteOff (0, 60, 0, false);
              // Note 61 takes voice 14, as voice 15 was freed last and waits at the front; that
              // leaves 60 its old voice to take back.
              v.noteOn (0, 61, 100, 0);
              v.noteOn (0, 60, 100, 0);
          },
          [] (VoiceManager& v) {
              EXPECT_EQ (v.voiceOfNote (0, 60), 15);
              EXPECT_EQ (v.voiceOfNote (0, 61), 14);
              EXPECT_FALSE (releasing (v, 15));
          } },
        { "mono: releasing B returns to A without an envelope restart; releasing A releases the voice",
          [] (VoiceManager& v) {
              v.setPolyphony (0);
              v.noteOn (0, 57, 100, 0);
              run (v, 4800);
              v.noteOn (0, 69, 100, 0);
              run (v, 4800);
              v.noteOff (0, 69, 0, false);
          },
          [] (VoiceManager& v) {
              auto& voice = v.getVoice (0);
              EXPECT_EQ (v.activeVoiceOrder(), (std::vector<int> { 0 }));
              EXPECT_DOUBLE_EQ (voice.getTargetFrequency(), v.frequencyFor (57));
              EXPECT_EQ (voice.getEnvelope (0).getLevel(), 1.0);
              EXPECT_FALSE (releasing (v, 0));
              EXPECT_EQ (voice.getMatrix().sources[Sources::midiNote], 57.0);
              // The second half of the scenario: with no key left the voice is released, and the
              // velocity of 10 arrives as 10/127.
              v.noteOff (0, 57, 10, false);
              EXPECT_TRUE (releasing (v, 0));
              EXPECT_NEAR (voice.getMatrix().sources[Sources::releaseVelocity], 10.0 / 127.0, 1e-12);
              for (int i = 1; i < 16; ++i)
                  EXPECT_FALSE (sounding (v, i));
          } },
        { "mono: releasing A while B is held changes nothing audible",
          [] (VoiceManager& v) {
              v.setPolyphony (0);
              v.noteOn (0, 57, 100, 0);
              v.noteOn (0, 69, 100, 0);
              // Note 57 lost the voice when 69 took it, so its release finds nothing to stop.
              v.noteOff (0, 57, 0, false);
          },
          [] (VoiceManager& v) {
              EXPECT_DOUBLE_EQ (v.getVoice (0).getTargetFrequency(), v.frequencyFor (69));
              EXPECT_FALSE (releasing (v, 0));
          } },
        { "sustain holds a released note until the pedal goes up",
          [] (VoiceManager& v) {
              v.controllerChanged (0, 64, 127, nullptr);
              v.noteOn (0, 60, 100, 0);
              v.noteOff (0, 60, 90, false);
          },
          [] (VoiceManager& v) {
              EXPECT_FALSE (releasing (v, 15));
              EXPECT_EQ (v.countHeldNotes(), 1);
              v.controllerChanged (0, 64, 0, nullptr);
              EXPECT_TRUE (releasing (v, 15));
              // The release comes from the pedal, so its velocity is 0 and not the 90 of the
              // earlier note off.
              EXPECT_EQ (v.getVoice (15).getMatrix().sources[Sources::releaseVelocity], 0.0);
              EXPECT_EQ (v.countHeldNotes(), 0);
          } },
        { "mono sustain: pedal-up returns to the newest key still down",
          [] (VoiceManager& v) {
              v.setPolyphony (0);
              v.noteOn (0, 57, 100, 0);
              v.controllerChanged (0, 64, 127, nullptr);
              v.noteOn (0, 69, 100, 0);
              v.noteOff (0, 69, 0, false);
              // Raising the pedal drops 69, whose key is up, and leaves 57 as the one held note.
              v.controllerChanged (0, 64, 0, nullptr);
          },
          [] (VoiceManager& v) {
              EXPECT_DOUBLE_EQ (v.getVoice (0).getTargetFrequency(), v.frequencyFor (57));
              EXPECT_FALSE (releasing (v, 0));
              EXPECT_EQ (v.countHeldNotes(), 1);
          } },
        { "all notes off on a channel releases that channel only",
          [] (VoiceManager& v) {
              // The same note number on two channels makes two separate notes, on voices 15 and
              // 14.
              v.noteOn (0, 60, 100, 0);
              v.noteOn (1, 60, 100, 0);
              v.allNotesOff (1);
          },
          [] (VoiceManager& v) {
              EXPECT_FALSE (releasing (v, 15));
              EXPECT_TRUE (releasing (v, 14));
              EXPECT_EQ (v.countHeldNotes(), 1);
          } },
        { "the oldest voice is released even when its note is sustained",
          [] (VoiceManager& v) {
              v.controllerChanged (0, 64, 127, nullptr);
              v.noteOn (0, 60, 100, 0);
              v.noteOn (0, 61, 100, 0);
              // The pedal is down as well as the keys, so an ordinary note off would not release
              // this voice.
              v.releaseOldestVoice();
          },
          [] (VoiceManager& v) {
              EXPECT_TRUE (releasing (v, 15));
              EXPECT_FALSE (releasing (v, 14));
          } },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        BareVoiceManager bare;
        s.play (bare.voices);
        s.check (bare.voices);
    }
}

TEST (VoiceAllocation, EffectsFollowTheNewestVoice)
{
    BareVoiceManager bare;
    auto& v = bare.voices;
    // With no note played yet, voice 0 supplies the matrix. Pointers are compared because the
    // effects must read the voice's own matrix, not an equal copy; after the note off it stays
    // with voice 15.
    EXPECT_EQ (v.getEffectsModulationMatrix(), &v.getVoice (0).getMatrix());
    v.noteOn (0, 60, 100, 0);
    EXPECT_EQ (v.getEffectsModulationMatrix(), &v.getVoice (15).getMatrix());
    v.noteOff (0, 60, 0, false);
    EXPECT_EQ (v.getEffectsModulationMatrix(), &v.getVoice (15).getMatrix());
}

TEST (VoiceControllers, BendRangesAndInheritance)
{
    struct Bend
    {
        int value;
        double semitones;
    };
    // The two halves are scaled apart, as 8192 is the centre: there are 8191 steps up and 8192
    // down. Dividing both by 8192 would give 1.99976 at the top and miss the tolerance.
    for (const auto& b : { Bend { 16383, 2.0 }, Bend { 0, -2.0 }, Bend { 8192, 0.0 } })
    {
        BareVoiceManager bare;
        auto& v = bare.voices;
        v.noteOn (3, 60, 100, 0);
        v.pitchBendChanged (3, b.value, nullptr);
        EXPECT_NEAR (v.getVoice (15).getMatrix().sources[Sources::pitchBend], b.semitones, 1e-6) << b.value;
    }

    BareVoiceManager bare;
    auto& v = bare.voices;
    // With these ranges a full bend down gives -12 semitones and a full bend up +7, as the checks
    // below show.
    v.setBendRange (0, 12, 7);
    // All of this is sent before any note, so the new voice must pick up the stored channel
    // values, and the aftertouch stored for note 64, when it starts.
    v.controllerChanged (2, 1, 127, nullptr);
    v.controllerChanged (2, 11, 64, nullptr);
    v.controllerChanged (2, 74, 32, nullptr);
    for (int cc = 14; cc <= 17; ++cc)
        v.controllerChanged (2, cc, cc, nullptr);
    v.controllerChanged (2, 7, 100, nullptr);
    v.controllerChanged (2, 121, 100, nullptr);
    v.channelPressureChanged (2, 90);
    v.polyAftertouchChanged (2, 64, 45);
    v.pitchBendChanged (2, 0, nullptr);
    v.controllerChanged (5, 1, 10, nullptr);

    v.noteOn (2, 64, 100, 0);
    const auto& s = v.getVoice (15).getMatrix().sources;
    EXPECT_DOUBLE_EQ (s[Sources::modWheel], 1.0);
    EXPECT_DOUBLE_EQ (s[Sources::expression], 64.0 / 127.0);
    EXPECT_DOUBLE_EQ (s[Sources::slide], 32.0 / 127.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ (s[(size_t) (Sources::cc1 + k)], (14.0 + k) / 127.0);
    EXPECT_DOUBLE_EQ (s[Sources::channelPressure], 90.0 / 127.0);
    EXPECT_DOUBLE_EQ (s[Sources::aftertouch], 45.0 / 127.0);
    EXPECT_NEAR (s[Sources::pitchBend], -12.0, 1e-6);

    // Controller changes after the start reach the voices of that channel only.
    v.noteOn (5, 64, 100, 0);
    v.controllerChanged (2, 1, 0, nullptr);
    EXPECT_EQ (v.getVoice (15).getMatrix().sources[Sources::modWheel], 0.0);
    // Voice 14 keeps the 10 sent on channel 5 before its note began.
    EXPECT_DOUBLE_EQ (v.getVoice (14).getMatrix().sources[Sources::modWheel], 10.0 / 127.0);
    v.pitchBendChanged (5, 16383, nullptr);
    EXPECT_NEAR (v.getVoice (14).getMatrix().sources[Sources::pitchBend], 7.0, 1e-6);
}

TEST (VoiceControllers, MpeZoneBendsAndSustain)
{
    BareVoiceManager bare;
    auto& v = bare.voices;
    juce::MPEZoneLayout layout;
    // Channels count from 0 here: 0 is the zone's master and 1 to 15 are its members. A member
    // bends by up to 48 semitones, the master by 2.
    layout.setLowerZone (15, 48, 2);

    v.noteOn (1, 60, 100, 0);
    v.noteOn (2, 64, 100, 0);
    v.pitchBendChanged (1, 16383, &layout);
    EXPECT_NEAR (v.getVoice (15).getMatrix().sources[Sources::pitchBend], 48.0, 1e-4);

    // The master bend adds master range x master bend to every voice of the zone.
    v.pitchBendChanged (0, 0, &layout);
    // 48 from the member bend minus 2 from the master; voice 14 has no bend of its own, so only
    // the -2 remains.
    EXPECT_NEAR (v.getVoice (15).getMatrix().sources[Sources::pitchBend], 46.0, 1e-4);
    EXPECT_NEAR (v.getVoice (14).getMatrix().sources[Sources::pitchBend], -2.0, 1e-4);

    // A member bend keeps the master's share.
    v.pitchBendChanged (2, 8192, &layout);
    EXPECT_NEAR (v.getVoice (14).getMatrix().sources[Sources::pitchBend], -2.0, 1e-4);

    // The zone's sustain pedal reaches its member channels.
    v.controllerChanged (0, 64, 127, &layout);
    for (int c = 1; c <= 15; ++c)
        EXPECT_TRUE (v.isSustained (c)) << c;
    // Only the members record the pedal; the master channel, where it was sent, does not.
    EXPECT_FALSE (v.isSustained (0));
}
