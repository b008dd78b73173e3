// Reference renders: sounds that exercise the voices' whole render path (sources, matrix, LFOs,
// envelopes, both filters, the arpeggiator, MPE expression, the sustain pedal, the effect rack
// and its tails, factory presets from the built archive with sixteen held notes),
// rendered through the processor and compared sample by sample with renders kept in data/,
// which the plain per-sample evaluation of the same engine made (every lock and curve taken
// per sample, every route and filter coefficient computed every sample). How the voices are
// computed must not change what they sound like; with the same arithmetic, not a bit of it.
//
// To re-make the files (only when the sound is meant to change): run this program with
// LUMIVANE_WRITE_REFERENCE_RENDERS set to a folder, and copy what it writes into data/.
#include "RenderSupport.h"

#include "factory/FactoryTestSupport.h"
#include "support/SampleSetFixtures.h"

#include "core/PresetDocument.h"
#include "modulation/Arpeggiator.h"
#include "modulation/ModulationMatrix.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fixtures = lumivane::fixtures;
using quarn::Destinations;
using quarn::Sources;

// The kept renders were made at this rate. Render lengths and event positions are both seconds
// times rate, so another value changes the sample counts and fails the length check against every
// kept file.
constexpr double rate = 48000.0;
constexpr int block = 512;

const juce::File dataFolder = juce::File (LUMIVANE_TEST_SOURCE_DIR).getChildFile ("data");

// The built factory archive, unpacked over the test's factory root as a first run unpacks it,
// then four sources of distinct timbres and partial counts beside its own.
void writeSources()
{
    // The static runs the lambda on the first call only and keeps its result, so later renders in
    // the same program reuse the files, and a failure is reported again on each call.
    static const bool written = [] {
        namespace factory = lumivane::factory_test;
        {
            // The harness lives in its own scope, so its processor is gone before the reference
            // sets are written. The archive is copied to the installed place only for
            // createDefaults to read, and is deleted again afterwards.
            lumivane::test::ProcessorHarness h;
            factory::installedArchivePlace().getParentDirectory().createDirectory();
            if (! factory::archive().copyFileTo (factory::installedArchivePlace()))
                return false;
            h.processor->getPresetManager().createDefaults (true);
            factory::installedArchivePlace().deleteFile();
        }
        const auto folder = fixtures::factory_sources_folder() + "Reference/";
        // Only the frame around the partials is taken from harmonic_series. The partials
        // themselves are replaced by the odd numbers 1, 3, ... 63, which makes 32 of them, with
        // amplitude 0.25 / k: 0.25 for the first, about 0.083 for the third harmonic, about 0.004
        // for the last.
        auto odd = fixtures::harmonic_series (63, 1.0, 220.0f, 0.0);
        odd.partials.clear();
        for (int k = 1; k <= 63; k += 2)
            odd.partials.push_back ({ (double) k, 0.25 / k });
        // The chain stops at the first set that cannot be written and hands false to the assertion
        // below.
        return fixtures::write_set (folder + "A.smset", "A", { fixtures::harmonic_series (24, 0.9, 220.0f, 0.2) })
            && fixtures::write_set (folder + "B.smset", "B", { odd })
            && fixtures::write_set (folder + "C.smset", "C", { fixtures::harmonic_series (12, 0.7, 220.0f, 0.3) })
            && fixtures::write_set (folder + "D.smset", "D", { fixtures::harmonic_series (48, 0.95, 220.0f, 0.1) });
    }();
    // A fatal gtest assertion returns from the function it stands in and so needs a void function.
    // That is why the result is asserted here and not inside the lambda.
    ASSERT_TRUE (written);
}

struct Event
{
    // Seconds from the start of the render. play rounds them to the nearest sample, so 0.01 lands
    // on sample 480.
    double seconds;
    juce::MidiMessage message;
};

struct Render
{
    // Names the FLAC file and the line in fingerprints.txt. It must be unique and free of spaces,
    // because readFingerprints splits a line at spaces and ignores any line that does not give
    // exactly two parts.
    const char* name;
    // Length of the whole render, releases and tails included. An event at or after this time is
    // never sent.
    double seconds;
    // Called once on a fresh processor, before the first block. Whatever it captures must be held
    // by value, since it runs long after renders() has returned.
    std::function<void (TavorineAudioProcessor&)> setup;
    // Need not be in time order, as play sorts a copy. Events with equal times are sent in the
    // order they are listed.
    std::vector<Event> events;
    // Sixteen notes of a factory preset go past full scale, which the 24-bit files cannot hold:
    // their renders are kept at a quarter (exact in floating point, so bits still compare).
    float scale = 1.0f;
};

using renders_test::set;
using renders_test::setText;

void switchEffectsOff (TavorineAudioProcessor& p) { lumivane::test::switchEffectsOff (p); }

// Puts the four reference sets into slots 1 to 4. The models are refreshed before they are chosen
// by name, and each choice is read back as text, so a name that did not resolve stops here instead
// of rendering some other sound.
void sources (TavorineAudioProcessor& p)
{
    p.refreshSourceModels();
    const char* names[] = { "/Reference/A", "/Reference/B", "/Reference/C", "/Reference/D" };
    for (int slot = 1; slot <= 4; ++slot)
    {
        setText (p, "model" + juce::String (slot), names[slot - 1]);
        ASSERT_EQ (lumivane::test::param (p, "model" + juce::String (slot)).getCurrentValueAsText(), names[slot - 1]);
    }
}

// Starts from the default table and appends, so the default routes stay in force beside the extra
// ones. A source may appear more than once: in morph_modulated, lfo2 drives both morphVectorX and
// vcaLevel. The table is handed over once, when it is complete.
void routes (TavorineAudioProcessor& p, const std::vector<std::pair<int, quarn::ModulationMatrix::ModRoute>>& extra)
{
    quarn::ModulationMatrix::SourceTable table;
    quarn::ModulationMatrix::makeDefaultSources (table);
    for (const auto& [row, route] : extra)
        table[(size_t) row].routes.push_back (route);
    p.setModulationSources (table);
}

quarn::ModulationMatrix::ModRoute to (int destination, double intensity) { return { destination, intensity, true, true }; }

// The values are plain ones, passed on unscaled by set, with sustain as a fraction. Envelopes that
// a setup does not mention keep whatever the processor started with.
void envelope (TavorineAudioProcessor& p, int k, float attack, float decay, float sustain, float release)
{
    const auto prefix = "EG" + juce::String (k);
    set (p, prefix + " attack", attack);
    set (p, prefix + " decay", decay);
    set (p, prefix + " sustain", sustain);
    set (p, prefix + " release", release);
}

// Numbers the texts from LFO1 upwards. A list of two, such as 2.1 and 0.7, sets LFO1 and LFO2 and
// leaves the others alone.
void lfoRates (TavorineAudioProcessor& p, std::initializer_list<const char*> hz)
{
    int k = 1;
    for (const char* text : hz)
        setText (p, "LFO" + juce::String (k++) + " freq", text);
}

// A factory preset of the archive by its name, loaded as the preset browser loads it.
void factoryPreset (TavorineAudioProcessor& p, const juce::String& name)
{
    // The search goes into subfolders, and exactly one match is required: none would leave
    // getFirst with nothing to return, and two would make the choice depend on the order of the
    // search.
    const auto found = quarn::ContentFolders::getFactoryPresetsFolder().findChildFiles (juce::File::findFiles, true, name + ".lumivane2preset");
    ASSERT_EQ (found.size(), 1) << name;
    p.getPresetManager().loadPresetFile (found.getFirst());
    // Shows that the preset really became the current one, so that a failed load is not compared
    // as if it were the preset's sound.
    ASSERT_EQ (p.getPresetManager().getCurrentPresetName(), name);
}

// The cast picks the overload that takes a velocity from 0 to 127. JUCE has another that takes a
// float from 0 to 1, and a plain int would be ambiguous between the two.
juce::MidiMessage on (int channel, int note, int velocity = 100) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

// Turns on distortion, chorus, delay, reverb and shimmer together at fixed settings. The flag
// changes only the reverb type, so the two renders that use it differ in nothing else.
void allEffects (TavorineAudioProcessor& p, bool vuzo)
{
    const std::pair<const char*, float> settings[] = {
        { "MFX_DS enable", 1 },  { "MFX_DS mix", 0.4f },  { "MFX_DS overdrive", 0.4f },
        { "MFX_CHR enable", 1 }, { "MFX_CHR mix", 0.5f },
        { "MFX_DLY enable", 1 }, { "MFX_DLY mix", 0.3f }, { "MFX_DLY feedback", 40 },
        { "MFX_RVB enable", 1 }, { "MFX_RVB mix", 0.35f }, { "MFX_SHM enable", 1 }, { "MFX_SHM mix", 0.35f },
        { "MFX reverb type", vuzo ? 1.0f : 0.0f },
    };
    for (const auto& [id, value] : settings)
        set (p, id, value);
}

std::vector<Render> renders()
{
    std::vector<Render> list;

    list.push_back ({ "init_chord", 1.6,
                      [] (TavorineAudioProcessor& p) {
                          // The initial document is loaded before the sources are chosen, because
                          // loading a state afterwards would put the document's own models back.
                          // Unlike most setups here, this one leaves the effects as the document
                          // has them.
                          p.loadStateFromXml (*PresetDocument::parse (PresetDocument::initDocumentText()));
                          sources (p);
                      },
                      { { 0.0, on (1, 48) }, { 0.0, on (1, 55) }, { 0.0, on (1, 64) },
                        { 1.0, off (1, 48) }, { 1.0, off (1, 55) }, { 1.0, off (1, 64) } } });

    list.push_back ({ "morph_modulated", 1.8,
                      [] (TavorineAudioProcessor& p) {
                          switchEffectsOff (p);
                          sources (p);
                          set (p, "morph linear", 0.0f);
                          set (p, "vector x", 0.5f);
                          set (p, "vector y", 0.5f);
                          set (p, "FLT1 cutoff", 0.7f);
                          set (p, "FLT1 res", 0.3f);
                          lfoRates (p, { "5.3", "1.7", "2.9", "0.8" });
                          envelope (p, 1, 10, 300, 0.8f, 400);
                          envelope (p, 2, 300, 400, 0.5f, 300);
                          envelope (p, 3, 50, 800, 0.2f, 200);
                          envelope (p, 4, 600, 200, 0.7f, 500);
                          // Pitch, cutoff and morphVectorX each get two of these routes at once,
                          // one from an LFO and one from an envelope, so the summing of routes at
                          // a destination is exercised as well as each route alone.
                          routes (p, { { Sources::lfo1, to (Destinations::pitch, 0.03) },
                                       { Sources::lfo2, to (Destinations::morphVectorX, 0.5) },
                                       { Sources::lfo2, to (Destinations::vcaLevel, 0.2) },
                                       { Sources::lfo3, to (Destinations::morphVectorY, 0.5) },
                                       { Sources::lfo4, to (Destinations::filterCutoff, -0.3) },
                                       { Sources::eg2, to (Destinations::pitch, 0.02) },
                                       { Sources::eg3, to (Destinations::morphVectorX, -0.3) },
                                       { Sources::eg4, to (Destinations::filterCutoff, 0.4) },
                                       { Sources::lfo3, to (Destinations::vcaPan, 0.6) } });
                      },
                      { { 0.0, on (1, 45) }, { 0.25, on (1, 57, 80) }, { 1.0, off (1, 45) }, { 1.3, off (1, 57) } } });

    list.push_back ({ "filter_sweep_2pole", 1.3,
                      [] (TavorineAudioProcessor& p) {
                          switchEffectsOff (p);
                          sources (p);
                          set (p, "morph linear", 0.0f);
                          set (p, "vector x", 0.0f);
                          set (p, "vector y", 1.0f); // slot B alone: the odd series
                          set (p, "FLT1 cutoff", 0.5f);
                          set (p, "FLT1 res", 0.8f);
                          setText (p, "FLT1 bp", "On");
                          set (p, "FLT1 mode", 0.3f);
                          lfoRates (p, { "2.1", "0.7" });
                          envelope (p, 1, 5, 0, 1.0f, 250);
                          routes (p, { { Sources::lfo1, to (Destinations::filterCutoff, 0.5) },
                                       { Sources::lfo2, to (Destinations::filterMulti, 0.4) } });
                      },
                      { { 0.0, on (1, 45) }, { 1.0, off (1, 45) } } });

    list.push_back ({ "filter_sweep_ladder", 1.5,
                      [] (TavorineAudioProcessor& p) {
                          switchEffectsOff (p);
                          sources (p);
                          set (p, "morph linear", 0.0f);
                          set (p, "vector x", 1.0f);
                          set (p, "vector y", 0.0f); // slot D alone: the long series
                          setText (p, "FLT1 4pole", "On");
                          set (p, "FLT1 cutoff", 0.35f);
                          set (p, "FLT1 res", 0.9f);
                          set (p, "FLT1 mode", 0.2f);
                          lfoRates (p, { "0.9", "3.3" });
                          envelope (p, 1, 5, 0, 1.0f, 300);
                          envelope (p, 2, 400, 500, 0.3f, 300);
                          // Cutoff, mode and resonance all move during the notes, each from a
                          // source of its own, so the ladder's coefficients cannot settle while
                          // the resonance is high.
                          routes (p, { { Sources::eg2, to (Destinations::filterCutoff, 0.6) },
                                       { Sources::lfo1, to (Destinations::filterMulti, 0.3) },
                                       { Sources::lfo2, to (Destinations::filterResonance, -0.2) } });
                      },
                      { { 0.0, on (1, 36) }, { 0.05, on (1, 48, 70) }, { 1.1, off (1, 36) }, { 1.1, off (1, 48) } } });

    list.push_back ({ "arpeggiator", 1.8,
                      [] (TavorineAudioProcessor& p) {
                          switchEffectsOff (p);
                          sources (p);
                          set (p, "vector y", 0.4f);
                          envelope (p, 1, 3, 120, 0.4f, 80);
                          setText (p, "ARP enabled", "On");
                          setText (p, "ARP division", "1/16");
                          setText (p, "ARP octave", "2 OCT");
                          setText (p, "ARP direction", "Up");
                          // Each step gets its own velocity, from 0.5 at step 0 to 0.95 at step
                          // 15. A step skipped or taken out of turn therefore changes the level,
                          // not just the timing.
                          for (int step = 0; step < 16; ++step)
                              set (p, "ARP Velocity " + juce::String (step), 0.5f + 0.03f * (float) step);
                      },
                      { { 0.0, on (1, 48) }, { 0.0, on (1, 52) }, { 0.0, on (1, 55) },
                        { 1.5, off (1, 48) }, { 1.5, off (1, 52) }, { 1.5, off (1, 55) } } });

    {
        std::vector<Event> events;
        const int notes[] = { 50, 57, 62 };
        // Each note has a channel of its own, 2 to 4, as MPE requires for expression per note;
        // channel 1 is left free as the zone's master. The notes start 10 ms apart with velocities
        // 90, 100 and 110.
        for (int c = 0; c < 3; ++c)
            events.push_back ({ 0.01 * c, on (2 + c, notes[c], 90 + 10 * c) });
        // Expression comes every 10 ms from 0.01 to 1.19 s, ending before the note-offs at 1.25 s.
        // Channel 4's first bend arrives at 0.01 s, ahead of its note at 0.02 s, so a bend that
        // precedes its note is covered too.
        for (int step = 1; step < 120; ++step)
        {
            const double t = step * 0.01;
            for (int c = 0; c < 3; ++c)
            {
                // The bends swing at 0.7, 1.1 and 1.5 Hz on the three channels, so the voices do
                // not move together.
                const double phase = 2.0 * 3.14159265358979 * (0.7 + 0.4 * c) * t;
                // 8192 is the centre of the 14-bit wheel, and the swing stays within 5692 to
                // 10692. The limit is never reached with these numbers but keeps a larger swing
                // inside the legal range.
                const int bend = juce::jlimit (0, 16383, (int) (8192 + 2500 * std::sin (phase)));
                events.push_back ({ t, juce::MidiMessage::pitchWheel (2 + c, bend) });
                // Pressure climbs and wraps: on channel 2 it goes from 126 at step 42 to 1 at step
                // 43, so sudden falls are rendered as well as ramps. The 3 ms offset puts it 144
                // samples after the bend. It also means the list is not in time order, which
                // play's sort puts right.
                events.push_back ({ t + 0.003, juce::MidiMessage::channelPressureChange (2 + c, (step * (3 + c)) % 128) });
                // Controller 74 is MPE's third dimension. Each channel gets it on every fourth
                // step, one channel at a time, and the steps where step % 4 is 3 send none.
                if (step % 4 == c)
                    events.push_back ({ t + 0.005, juce::MidiMessage::controllerEvent (2 + c, 74, (step * 5 + 40 * c) % 128) });
            }
        }
        for (int c = 0; c < 3; ++c)
            events.push_back ({ 1.25, off (2 + c, notes[c]) });

        list.push_back ({ "mpe_bends_and_pressure", 1.6,
                          [] (TavorineAudioProcessor& p) {
                              switchEffectsOff (p);
                              sources (p);
                              setText (p, "midi mode", "MPE");
                              envelope (p, 1, 20, 200, 0.7f, 200);
                          },
                          std::move (events) });
    }

    // The flag is captured by value because the setup runs after the loop has ended. The chord
    // stops at 0.4 s, which leaves the tails alone until a short note enters at 1.6 s; that note's
    // own tail then fills the rest.
    for (const bool vuzo : { false, true })
        list.push_back ({ vuzo ? "effects_vuzo" : "effects_plate", 2.5,
                          [vuzo] (TavorineAudioProcessor& p) {
                              sources (p);
                              set (p, "vector x", 0.3f);
                              envelope (p, 1, 5, 300, 0.6f, 300);
                              allEffects (p, vuzo);
                          },
                          { { 0.0, on (1, 52) }, { 0.0, on (1, 59) }, { 0.4, off (1, 52) }, { 0.4, off (1, 59) }, { 1.6, on (1, 64, 60) },
                            { 1.7, off (1, 64) } } });

    // Covers the pedal's cases in one take: notes released under the pedal, a note struck and
    // released while it is down, and note 55 struck again while its first strike is still held.
    // The pedal goes down at 0.2 s, after the chord has begun.
    list.push_back ({ "sustain_pedal", 2.4,
                      [] (TavorineAudioProcessor& p) {
                          switchEffectsOff (p);
                          sources (p);
                          set (p, "vector x", 0.6f);
                          envelope (p, 1, 5, 200, 0.7f, 250);
                      },
                      { { 0.0, on (1, 48) }, { 0.0, on (1, 55) }, { 0.1, on (1, 64) },
                        { 0.2, juce::MidiMessage::controllerEvent (1, 64, 127) },
                        { 0.5, off (1, 48) }, { 0.5, off (1, 55) }, { 0.6, off (1, 64) }, // held by the pedal
                        { 0.8, on (1, 60, 80) }, { 0.9, off (1, 60) },
                        { 1.1, on (1, 55, 110) }, { 1.2, off (1, 55) },                    // struck again while held
                        { 1.5, juce::MidiMessage::controllerEvent (1, 64, 0) } } });       // all of them released

    // Sixteen notes C3-C6, held.
    std::vector<Event> sixteen;
    // Spreads the notes evenly over 36 semitones in whole numbers; the 7 rounds i * 36 / 15 to the
    // nearest. The notes run 48, 50, 53 and so on up to 84. Neighbours are at least two semitones
    // apart, so no note occurs twice. There are no note-offs, so all of them sound to the end.
    for (int i = 0; i < 16; ++i)
        sixteen.push_back ({ 0.0, on (1, 48 + (i * 36 + 7) / 15) });
    const std::pair<const char*, const char*> presets[] = { { "factory_4_way_vellor", "4 WAY VELLOR" }, { "factory_vowel_drift", "Vowel Drift" } };
    // A lambda in C++17 cannot capture a structured binding directly, hence the copy into a new
    // capture of the same name. It holds a pointer to a string literal, which stays valid.
    for (const auto& [file, preset] : presets)
        list.push_back ({ file, 4.0, [preset = preset] (TavorineAudioProcessor& p) { factoryPreset (p, preset); }, sixteen, 0.25f });

    return list;
}

// Renders through a fresh processor in host blocks of 512 samples, as a host would.
juce::AudioBuffer<float> play (const Render& r)
{
    // Must come before the processor is made and set up, since the setups choose models and
    // presets by name from the files written here.
    writeSources();
    // Process-wide random states, so that what ran before in this program changes nothing.
    quarn::ModulationMatrix::setRandomState (0);
    quarn::Arpeggiator::setRandomState (0x0021);

    lumivane::test::ProcessorHarness h (rate, block);
    r.setup (*h.processor);

    const int total = (int) std::lround (r.seconds * rate);
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> buffer (h.numChannels(), block);
    size_t next = 0;
    auto events = r.events;
    // The sort has to be stable. In the MPE render the note-on of channel 3 and its first bend
    // share the time 0.01 s, and the note must stay first.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.seconds < b.seconds; });
    for (int position = 0; position < total; position += block)
    {
        // The last block is shorter when the length is not a multiple of 512: 1.3 s is 62400
        // samples, or 121 full blocks and one of 448.
        const int n = std::min (block, total - position);
        // Keeps the memory already allocated when the size shrinks. The contents are not
        // preserved, so the buffer is cleared before each block.
        buffer.setSize (h.numChannels(), n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        // next carries on from block to block, so each event is sent once. The loop breaks at the
        // first event beyond this block, which is right only because the list is sorted.
        for (; next < events.size(); ++next)
        {
            const auto at = (int) std::lround (events[next].seconds * rate);
            if (at >= position + n)
                break;
            // Event times are turned into offsets within the block: 0.25 s is sample 12000, which
            // falls in the block starting at 11776, at offset 224.
            midi.addEvent (events[next].message, std::max (0, at - position));
        }
        h.process (buffer, midi);
        // The output is always stereo. If the processor has a single channel, it is copied to both
        // sides. The scale is applied here, so the file and the fingerprint both see the scaled
        // samples.
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, position, buffer.getReadPointer (std::min (c, buffer.getNumChannels() - 1)), n, r.scale);
    }
    return out;
}

// FNV-1a over the bits of every sample: equal exactly when the render is bit-identical.
std::uint64_t fingerprint (const juce::AudioBuffer<float>& audio)
{
    std::uint64_t h = 1469598103934665603ull;
    // The left channel goes in whole before the right one, so this order is part of the value
    // stored in fingerprints.txt.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float v = audio.getSample (c, i);
            // Hashes the bit pattern rather than the number, so 0.0 and -0.0 count as different
            // although their difference is zero.
            std::memcpy (&bits, &v, sizeof (bits));
            for (int b = 0; b < 4; ++b)
            {
                // Takes the bytes from the lowest up by shifting, which gives the same result
                // whatever the byte order of the machine.
                h ^= (bits >> (8 * b)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

bool writeFlac (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    // A JUCE file stream opens an existing file at its end, so without this a new render would be
    // appended to the old one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, 2, 24, {}, 8));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it has been created. Releasing it earlier would leak it
    // on failure, and not releasing it would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool readFlac (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    juce::FlacAudioFormat flac;
    // The flag makes the format delete the stream if opening fails, so ownership can be given up
    // at once, unlike in writeFlac.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return false;
    audio.setSize (2, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

// data/fingerprints.txt: one line per render, "name fingerprint".
std::map<std::string, std::string> readFingerprints()
{
    // A missing file gives an empty map, and every render then counts as not bit-identical. The
    // fingerprints are needed because the FLAC files hold samples rounded to 24 bits and cannot
    // show whether the float render kept every bit.
    std::map<std::string, std::string> result;
    juce::StringArray lines;
    dataFolder.getChildFile ("fingerprints.txt").readLines (lines);
    for (const auto& line : lines)
        if (const auto parts = juce::StringArray::fromTokens (line, " ", ""); parts.size() == 2)
            result[parts[0].toStdString()] = parts[1].toStdString();
    return result;
}

// Always 16 digits with leading zeros, so that 42 becomes 000000000000002a and the text can be
// compared directly with the one in the file.
std::string hex (std::uint64_t v)
{
    std::ostringstream s;
    s << std::hex << std::setw (16) << std::setfill ('0') << v;
    return s.str();
}
} // namespace

// Every render agrees with its reference to at least 80 dB below the reference's RMS, at every
// sample of both channels; where the arithmetic is the same as the reference's, bit for bit.
TEST (ReferenceRenders, SoundAsTheyDid)
{
    const auto writeTo = juce::SystemStats::getEnvironmentVariable ("LUMIVANE_WRITE_REFERENCE_RENDERS", {});
    // With the variable set, nothing is compared: each render is written out and the test ends as
    // skipped. A render that cannot be written stops the run before fingerprints.txt is replaced.
    if (writeTo.isNotEmpty())
    {
        const juce::File folder (writeTo);
        folder.createDirectory();
        juce::StringArray lines;
        for (const auto& r : renders())
        {
            const auto audio = play (r);
            ASSERT_TRUE (writeFlac (audio, folder.getChildFile (juce::String (r.name) + ".flac"))) << r.name;
            lines.add (juce::String (r.name) + " " + hex (fingerprint (audio)));
        }
        ASSERT_TRUE (folder.getChildFile ("fingerprints.txt").replaceWithText (lines.joinIntoString ("\n") + "\n"));
        GTEST_SKIP() << "reference renders written to " << writeTo;
    }

    const auto fingerprints = readFingerprints();
    for (const auto& r : renders())
    {
        SCOPED_TRACE (r.name);
        juce::AudioBuffer<float> reference;
        ASSERT_TRUE (readFlac (dataFolder.getChildFile (juce::String (r.name) + ".flac"), reference));
        const auto audio = play (r);
        // differenceOf looks only at the samples both buffers have, so a render of another length
        // has to be caught here.
        ASSERT_EQ (audio.getNumSamples(), reference.getNumSamples());

        const double level = renders_test::rmsOf (reference);
        // The limit is -60 dBFS. The difference is judged relative to this level, which would mean
        // nothing for a silent reference.
        ASSERT_GT (level, 1.0e-3) << "the reference is silent";
        const auto difference = renders_test::differenceOf (audio, reference);
        const double worst = difference.worst;
        const int worstAt = difference.at;
        // With an RMS of 0.1, a worst difference of 0.00001 gives exactly the 80 dB that is
        // required.
        const double below = difference.below (level);
        // The name is looked up with count first because at throws for a missing key. The hash is
        // taken from the fresh float render, not from the audio read back.
        const bool identical = fingerprints.count (r.name) != 0 && fingerprints.at (r.name) == hex (fingerprint (audio));
        std::cout << std::left << std::setw (24) << r.name << " rms " << std::fixed << std::setprecision (1) << 20.0 * std::log10 (level)
                  << " dBFS, worst difference " << below << " dB below it"
                  << (identical ? ", bit-identical" : "") << "\n";
        // These two checks do not end the test, so one changed render still lets the remaining
        // ones be compared and printed.
        EXPECT_GE (below, 80.0) << "worst difference " << worst << " at sample " << worstAt;
        EXPECT_TRUE (identical) << "the arithmetic is the reference's: the render should be bit-identical";
    }
}
