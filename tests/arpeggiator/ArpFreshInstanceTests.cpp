// A fresh instance, as a host or the render tool creates it: the arpeggiator must play what its
// parameters show without anyone setting the parameters it does not care about.

#include "ArpTestRig.h"

#include "core/ParameterChoices.h"
#include "core/PresetDocument.h"
#include "support/Onsets.h"
#include "support/ProcessorHarness.h"

#include <cmath>

using namespace lumivane::test;
using quarn::Arpeggiator;
namespace choices = quarn::ParameterChoices;

namespace
{
constexpr double rate = 48000.0;
constexpr int chordSamples = 168000; // 3.5 s
// Listed from low to high, so index k % 3 is also the pitch order of an upward walk over one
// octave. The render presses these notes and the checks read their expected pitches from the same
// list.
const std::vector<int> chord { 60, 64, 67 };

// Renders channel 0 of the processor with the C-E-G chord held from the first sample.
std::vector<float> renderChord (ProcessorHarness& h, int samples = chordSamples)
{
    std::vector<float> out;
    out.reserve ((size_t) samples);
    juce::AudioBuffer<float> buffer (h.numChannels(), h.blockSize);
    for (int done = 0; done < samples; done += h.blockSize)
    {
        // The last block is cut to what is left: 168000 samples in blocks of 512 make 328 full
        // blocks and one of 64. The resize below does not wipe old audio, hence the clear before
        // every call.
        const int n = std::min (h.blockSize, samples - done);
        buffer.setSize (h.numChannels(), n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        // The keys go down in the first block and no note-off follows, so the chord stays held to
        // the end.
        if (done == 0)
            for (int note : chord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        h.process (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

// "ARP division" 1/4 at 120 bpm and 48 kHz: a note every 6000 samples, 28 in 3.5 s, walking up
// the held chord.
void expectQuarterNotesUpTheChord (const std::vector<float>& audio)
{
    const auto onsets = findOnsets (audio.data(), (int) audio.size());
    // A wrong count ends this helper here, before onsets[0] is read from a list that may be empty.
    ASSERT_EQ (onsets.size(), 28u);
    EXPECT_LT (onsets[0], 512); // the pattern starts with the block that brought the chord

    const auto notes = notesAtOnsets (audio.data(), (int) audio.size(), onsets, rate);
    // Note 27, for instance, is due 27 x 6000 = 162000 samples after the first, and 27 % 3 = 0
    // makes it 60 again. Going back to 60 after 67 needs the Up direction over one octave.
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        SCOPED_TRACE (testing::Message() << "note " << k << " at " << onsets[k]);
        // The threshold meets each pitch at its own point of its first cycle.
        EXPECT_NEAR (onsets[k] - onsets[0], 6000 * (int) k, 64);
        EXPECT_EQ (notes[k], chord[k % chord.size()]);
    }
}

juce::String textOf (TavorineAudioProcessor& p, const juce::String& id) { return param (p, id).getCurrentValueAsText(); }

float valueOf (TavorineAudioProcessor& p, const juce::String& id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// An index outside the list becomes a text such as "index -1", which fails the comparison with a
// readable message instead of reading past the list.
juce::String entry (const quarn::ChoiceList& list, int index)
{
    return index >= 0 && index < (int) list.size() ? juce::String (list[(size_t) index]) : juce::String ("index " + juce::String (index));
}

// Cuts the fraction instead of rounding: 0.5 x 127 = 63.5 gives 63. The limit comes before the
// cast, so values outside 0 to 1 end at 0 or 127.
int laneByte (float value) { return (int) std::clamp (value * 127.0f, 0.0f, 127.0f); }

// The engine's settings and step table against what every "ARP" parameter shows.
void expectEngineShowsTheParameters (TavorineAudioProcessor& p)
{
    const auto& arp = p.getSynth().getArpeggiator();
    const auto s = arp.getSettings();

    EXPECT_EQ (s.enabled ? "On" : "Off", textOf (p, "ARP enabled"));
    // The engine counts direction and octaves from 1 but the division from 0, so the first two
    // need the - 1 to index their choice lists.
    EXPECT_EQ (entry (choices::arpDirectionChoices, s.directionMode - 1), textOf (p, "ARP direction"));
    EXPECT_EQ (entry (choices::arpOctaveChoices, s.octaveCount - 1), textOf (p, "ARP octave"));
    EXPECT_EQ (entry (choices::arpDivisionChoices, s.divisionIndex), textOf (p, "ARP division"));
    EXPECT_EQ (s.latched ? "Lat On" : "Lat Off", textOf (p, "ARP latch"));
    EXPECT_EQ (s.ratchetCount == 0 ? juce::String ("0") : juce::String (s.ratchetCount), textOf (p, "ARP ratchet"));
    // The table holds 16 steps: a length of 17 plays 16.
    EXPECT_EQ (s.lengthSteps, std::min ((int) valueOf (p, "ARP length"), 16));
    EXPECT_EQ (s.lengthTicks, s.lengthSteps * Arpeggiator::ticksPerBeat);
    EXPECT_EQ (s.track, (int) valueOf (p, "ARP track"));
    EXPECT_FLOAT_EQ ((float) s.swing, valueOf (p, "ARP swing"));
    EXPECT_FLOAT_EQ ((float) s.chance, valueOf (p, "ARP chance"));

    for (int step = 0; step < Arpeggiator::numSteps; ++step)
    {
        SCOPED_TRACE (testing::Message() << "step " << step);
        const auto id = [step] (const char* lane) { return juce::String ("ARP ") + lane + " " + juce::String (step); };
        const auto lanes = arp.getStep (step);
        EXPECT_EQ (lanes.state ? "On" : "Off", textOf (p, id ("State")));
        EXPECT_EQ (entry (choices::arpDivisionChoices, lanes.duration), textOf (p, id ("Duration")));
        EXPECT_EQ (lanes.velocity, laneByte (valueOf (p, id ("Velocity"))));
        EXPECT_EQ (lanes.expression, laneByte (valueOf (p, id ("Expr"))));
        EXPECT_EQ (lanes.cc1, laneByte (valueOf (p, id ("CC1"))));
        EXPECT_EQ (lanes.cc2, laneByte (valueOf (p, id ("CC2"))));
        // Rounds to the nearest semitone, also below zero: -12.0 + 0.5 = -11.5, and floor gives
        // -12 where a plain cast would give -11.
        EXPECT_EQ (lanes.pitch, (int) std::floor (valueOf (p, id ("Pitch")) + 0.5f));
    }
}

// A text that does not parse fails the test and leaves the processor as it was.
void load (TavorineAudioProcessor& p, const juce::String& text)
{
    auto document = PresetDocument::parse (text);
    ASSERT_NE (document, nullptr);
    p.loadStateFromXml (*document);
}

// Values are the texts a parameter shows, such as "1/4" or "On". They go into the XML unescaped,
// so ids and values must hold no quotes, ampersands or angle brackets.
juce::String documentWith (std::initializer_list<std::pair<const char*, const char*>> params)
{
    juce::String text ("<lumivane2_preset version=\"1.0\">");
    for (const auto& [id, value] : params)
        text << "<param id=\"" << id << "\" value=\"" << value << "\"/>";
    return text + "</lumivane2_preset>";
}
} // namespace

TEST (ArpFreshInstance, PlaysTheHeldChordAtItsDivisionInEveryBlockSize)
{
    // A step of 6000 samples is exactly 6 blocks of 1000, but 11.7 blocks of 512 and 93.75 of 64,
    // so notes start both on block edges and inside blocks.
    for (const int block : { 512, 64, 1000 })
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        ProcessorHarness h (rate, block);
        // Direction, octave, length and the step lanes stay untouched, so the expected walk also
        // depends on their defaults.
        setPlain (*h.processor, "ARP enabled", 1);
        setPlain (*h.processor, "ARP division", 6); // 1/4
        expectQuarterNotesUpTheChord (renderChord (h));
    }
}

TEST (ArpFreshInstance, TheRenderToolPlaysATwoLinePreset)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("arp-render");
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("arp.lumivane2preset");
    const auto wav = folder.getChildFile ("arp.wav");
    ASSERT_TRUE (preset.replaceWithText (documentWith ({ { "ARP enabled", "On" }, { "ARP division", "1/4" } })));

    // 3.5 seconds at 48000 Hz are the 168000 samples that the shared check expects. Each key adds
    // an argument such as 0:3.5:60:100, which holds it for the whole render.
    juce::StringArray command { LUMIVANE_RENDER_TOOL, "--out", wav.getFullPathName(), "--seconds", "3.5", "--rate", "48000",
                                "--state", preset.getFullPathName() };
    for (int note : chord)
        command.addArray ({ "--note", "0:3.5:" + juce::String (note) + ":100" });

    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (command));
    // The output is drained before waiting, so the tool cannot stall on a full pipe, and the text
    // is at hand for the failure messages below.
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (120000)) << output;
    ASSERT_EQ (tool.getExitCode(), 0u) << output;

    juce::WavAudioFormat format;
    // The reader owns the stream; the true has the stream deleted as well when no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, rate);
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, false));
    const auto* x = audio.getReadPointer (0);
    expectQuarterNotesUpTheChord (std::vector<float> (x, x + audio.getNumSamples()));
}

TEST (ArpFreshInstance, TheEngineHoldsWhatTheParametersShow)
{
    const auto partial = documentWith ({ { "ARP direction", "Down" }, { "ARP length", "7" }, { "ARP Velocity 3", "0.25" },
                                         { "ARP Duration 5", "1/8" }, { "ARP Pitch 9", "-12.00" }, { "ARP State 15", "Off" } });

    // A document of every parameter, written by an instance whose every "ARP" parameter was moved.
    juce::String full;
    {
        TavorineAudioProcessor edited;
        // Spreads the normalised values: k = 0, 1, 2, 3 give 0.00, 0.37, 0.74, 0.10. As 37 and 101
        // share no factor, 101 parameters in a row get different values.
        int k = 0;
        for (auto* each : edited.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (each); ranged != nullptr && ranged->paramID.startsWith ("ARP"))
                ranged->setValueNotifyingHost ((float) ((k++ * 37) % 101) / 100.0f);
        auto document = PresetDocument::create (edited, "edited", "Synth");
        ASSERT_NE (document, nullptr);
        full = document->toString();
    }

    struct Case
    {
        const char* name;
        std::vector<juce::String> documents;
    };
    // Documents load in the listed order into one new processor per case. The last case puts a few
    // values over a fully edited state, where engine and parameters could drift apart.
    const Case cases[] = {
        { "fresh", {} },
        { "partial document", { partial } },
        { "INIT", { PresetDocument::initDocumentText() } },
        { "full document", { full } },
        { "partial after a full document", { full, partial } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TavorineAudioProcessor p;
        for (const auto& text : c.documents)
            load (p, text);
        expectEngineShowsTheParameters (p);
    }

    // The step defaults a fresh instance shows (and so plays).
    TavorineAudioProcessor fresh;
    EXPECT_EQ (textOf (fresh, "ARP Duration 0"), "1/24");
    EXPECT_EQ (fresh.getSynth().getArpeggiator().getStep (0), (quarn::ArpStep { 1, 63, 0, 1, 63, 0, 0 }));
    EXPECT_EQ (fresh.getSynth().getArpeggiator().getSettings().lengthSteps, 16);
}

TEST (ArpFreshInstance, AFreshStateLoadedIntoAnotherFreshInstanceRendersTheSame)
{
    ProcessorHarness saved (rate, 512);
    setPlain (*saved.processor, "ARP enabled", 1);
    juce::MemoryBlock state;
    // The state is taken before either instance renders, so both renders start from an arpeggiator
    // that has not run yet.
    saved.processor->getStateInformation (state);

    ProcessorHarness loaded (rate, 512);
    loaded.processor->setStateInformation (state.getData(), (int) state.getSize());
    // Nothing sets "ARP enabled" on this instance directly, so the flag can come only from the
    // loaded state.
    ASSERT_TRUE (loaded.processor->getSynth().getArpeggiator().isEnabled());

    const auto first = renderChord (saved, 96000);
    const auto second = renderChord (loaded, 96000);
    // Two silent renders would also be equal. At the default 1/2 division, 96000 samples hold 8
    // steps of 12000, so more than 4 onsets shows that the pattern really played.
    ASSERT_GT (findOnsets (first.data(), (int) first.size()).size(), 4u);
    // Compares sample by sample with no tolerance.
    EXPECT_TRUE (first == second);
}
