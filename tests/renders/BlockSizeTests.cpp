// The same notes sound the same at every host block size: modulation, the arpeggiator and the
// effect rack follow the stream, not the host's blocks.
#include "RenderSupport.h"

#include "support/SampleSetFixtures.h"

#include "modulation/Arpeggiator.h"
#include "modulation/ModulationMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace fixtures = lumivane::fixtures;
using quarn::Destinations;
using quarn::Sources;

using renders_test::set;
using renders_test::setText;

void writeSources()
{
    static const bool written = [] {
        const auto folder = fixtures::factory_sources_folder() + "Blocks/";
        return fixtures::write_set (folder + "A.smset", "A", { fixtures::harmonic_series (16, 0.8, 220.0f, 0.25) })
            && fixtures::write_set (folder + "B.smset", "B", { fixtures::harmonic_series (40, 0.95, 220.0f, 0.1) })
            && fixtures::write_set (folder + "C.smset", "C", { fixtures::harmonic_series (8, 0.6, 220.0f, 0.3) })
            && fixtures::write_set (folder + "D.smset", "D", { fixtures::harmonic_series (24, 0.9, 220.0f, 0.15) });
    }();
    ASSERT_TRUE (written);
}

// A chord under the arpeggiator, three LFOs on pitch, morph position and cutoff, an
// envelope on level, every effect on.
void modulatedSound (TavorineAudioProcessor& p)
{
    writeSources();
    p.refreshSourceModels();
    const char* names[] = { "/Blocks/A", "/Blocks/B", "/Blocks/C", "/Blocks/D" };
    for (int slot = 1; slot <= 4; ++slot)
        setText (p, "model" + juce::String (slot), names[slot - 1]);
    set (p, "morph linear", 0.0f);
    set (p, "vector x", 0.5f);
    set (p, "vector y", 0.5f);
    set (p, "FLT1 cutoff", 0.6f);
    set (p, "FLT1 res", 0.4f);
    setText (p, "LFO1 freq", "5.5");
    setText (p, "LFO2 freq", "1.3");
    setText (p, "LFO3 freq", "2.2");
    set (p, "EG2 attack", 400.0f);
    set (p, "EG2 decay", 600.0f);
    set (p, "EG2 sustain", 0.5f);

    quarn::ModulationMatrix::SourceTable table;
    quarn::ModulationMatrix::makeDefaultSources (table);
    table[Sources::lfo1].routes.push_back ({ Destinations::pitch, 0.04, true, true });
    table[Sources::lfo2].routes.push_back ({ Destinations::morphVectorX, 0.6, true, true });
    table[Sources::lfo3].routes.push_back ({ Destinations::filterCutoff, 0.3, true, true });
    table[Sources::eg2].routes.push_back ({ Destinations::vcaLevel, 0.5, true, true });
    p.setModulationSources (table);

    setText (p, "ARP enabled", "On");
    setText (p, "ARP division", "1/16");
    setText (p, "ARP octave", "2 OCT");
    for (int step = 0; step < 16; ++step)
        set (p, "ARP Velocity " + juce::String (step), 0.6f + 0.02f * (float) step);

    const std::pair<const char*, float> rack[] = {
        { "MFX_DS enable", 1 },  { "MFX_DS mix", 0.3f },  { "MFX_DS overdrive", 0.3f }, { "MFX_CHR enable", 1 },
        { "MFX_CHR mix", 0.5f }, { "MFX_DLY enable", 1 }, { "MFX_DLY mix", 0.3f },      { "MFX_DLY feedback", 35 },
        { "MFX_RVB enable", 1 }, { "MFX_RVB mix", 0.3f }, { "MFX_SHM enable", 1 },      { "MFX_SHM mix", 0.3f },
    };
    for (const auto& [id, value] : rack)
        set (p, id, value);
}

// The sound over seconds, through a processor prepared for host blocks of `block` samples.
juce::AudioBuffer<float> renderAt (double rate, int block, double seconds, const std::function<void (TavorineAudioProcessor&)>& setup,
                                   const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    quarn::ModulationMatrix::setRandomState (0);
    quarn::Arpeggiator::setRandomState (0x0021);
    lumivane::test::ProcessorHarness h (rate, block);
    setup (*h.processor);

    const int total = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> out (2, total), buffer (h.numChannels(), block);
    for (int position = 0; position < total; position += block)
    {
        const int n = std::min (block, total - position);
        buffer.setSize (h.numChannels(), n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const auto& [at, message] : events)
            if (const auto sample = (int) std::lround (at * rate); sample >= position && sample < position + n)
                midi.addEvent (message, sample - position);
        h.process (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, position, buffer, std::min (c, buffer.getNumChannels() - 1), 0, n);
    }
    return out;
}

} // namespace

// Every host block size renders what 64-sample blocks render, to at least 100 dB below the
// render's RMS at every sample, for ten seconds at 44.1 and 48 kHz.
TEST (HostBlockSizes, RenderTheSameSound)
{
    // Held throughout: the arpeggiator takes a block's notes at the block's start, so a release
    // would act where the host's block begins.
    const std::vector<std::pair<double, juce::MidiMessage>> chord {
        { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) }, { 0.0, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100) },
        { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
    };

    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto reference = renderAt (rate, 64, 10.0, modulatedSound, chord);
        const double level = renders_test::rmsOf (reference);
        ASSERT_GT (level, 1.0e-3) << rate;

        for (const int block : { 16, 333, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block));
            const auto audio = renderAt (rate, block, 10.0, modulatedSound, chord);
            const auto difference = renders_test::differenceOf (audio, reference);
            const double below = difference.below (level);
            std::printf ("%.0f Hz, blocks of %d: worst difference %.1f dB below the RMS\n", rate, block, below);
            EXPECT_GE (below, 100.0) << "worst difference " << difference.worst << " at sample " << difference.at;
        }
    }
}

// A vibrato of 6 Hz and one semitone at 1024-sample blocks: the pitch measured period by period
// from the audio moves smoothly, never by more than 0.2 semitone from one period to the next.
TEST (HostBlockSizes, VibratoHasNoSteps)
{
    const auto vibrato = [] (TavorineAudioProcessor& p) {
        lumivane::test::switchEffectsOff (p, false);
        // One partial at the note's pitch in every slot.
        p.refreshSourceModels();
        for (int slot = 1; slot <= 4; ++slot)
            setText (p, "model" + juce::String (slot), "/Synth/Sine");
        setText (p, "LFO1 freq", "6");
        quarn::ModulationMatrix::SourceTable table;
        quarn::ModulationMatrix::makeDefaultSources (table);
        // The LFO row's curve maps -1..1 to -1..1; intensity 1/12 gives one semitone each way.
        table[Sources::lfo1].routes.push_back ({ Destinations::pitch, 1.0 / 12.0, true, true });
        p.setModulationSources (table);
    };

    const double rate = 48000.0;
    const auto audio = renderAt (rate, 1024, 1.5, vibrato, { { 0.0, juce::MidiMessage::noteOn (1, 84, (juce::uint8) 100) } });

    std::vector<double> crossings;
    const float* x = audio.getReadPointer (0);
    for (int i = (int) (0.3 * rate); i < audio.getNumSamples(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back ((i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]));
    ASSERT_GT (crossings.size(), 1000u);

    double largestStep = 0.0, lowest = 1e9, highest = 0.0;
    double previous = 0.0;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        const double semitones = 12.0 * std::log2 (rate / (crossings[k] - crossings[k - 1]) / 440.0);
        if (k > 1)
            largestStep = std::max (largestStep, std::abs (semitones - previous));
        lowest = std::min (lowest, semitones);
        highest = std::max (highest, semitones);
        previous = semitones;
    }
    EXPECT_LT (largestStep, 0.2);
    EXPECT_GT (highest - lowest, 1.5) << "the vibrato spans about two semitones";
}
