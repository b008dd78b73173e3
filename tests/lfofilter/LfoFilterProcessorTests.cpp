#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"
#include "support/GoldenParameterIds.h"
#include "support/ProcessorHarness.h"
#include "support/SampleSetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using lumivane::test::ProcessorHarness;
using lumivane::test::switchEffectsOff;
using lumivane::test::setPlain;
using quarn::Destinations;
using quarn::ModulationMatrix;
using quarn::Sources;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
quarn::VoiceManager& voicesOf (ProcessorHarness& h) { return h.processor->getSynth().getInstrument().getVoiceManager(); }

// A harmonic source (eight partials of 220 Hz) in all four slots, so the morph position does not
// matter; the default plan's sine is installed too.
bool writeSources()
{
    namespace fixtures = lumivane::fixtures;
    static const bool written = [] {
        const auto folder = fixtures::factory_sources_folder();
        return ! folder.empty() && fixtures::install_factory_sine()
            && fixtures::write_set (folder + "LfoFilter/Series.smset", "Series", { fixtures::harmonic_series (8, 0.7) });
    }();
    return written;
}

void useHarmonicSource (TavorineAudioProcessor& p)
{
    ASSERT_TRUE (writeSources());
    p.refreshSourceModels();
    for (int slot = 1; slot <= 4; ++slot)
    {
        auto& model = lumivane::test::param (p, "model" + juce::String (slot));
        model.setValueNotifyingHost (model.getValueForText ("/LfoFilter/Series"));
        ASSERT_EQ (model.getCurrentValueAsText(), "/LfoFilter/Series");
    }
}

// Level (RMS) and brightness (the RMS frequency: rate / 2 pi x rms of the difference over rms)
// of consecutive frames.
struct Frames
{
    std::vector<double> level, brightness;
};

Frames analyse (const std::vector<float>& x, size_t from, int frame, double rate)
{
    Frames f;
    for (size_t start = from; start + (size_t) frame <= x.size(); start += (size_t) frame)
    {
        double energy = 0.0, slope = 0.0;
        for (size_t i = start; i < start + (size_t) frame; ++i)
        {
            energy += (double) x[i] * x[i];
            const double d = (double) x[i] - x[i - 1];
            slope += d * d;
        }
        f.level.push_back (std::sqrt (energy / frame));
        f.brightness.push_back (energy > 0.0 ? rate / (2.0 * juce::MathConstants<double>::pi) * std::sqrt (slope / energy) : 0.0);
    }
    return f;
}

// Normalised autocorrelation of a sequence at a lag.
double correlation (const std::vector<double>& v, size_t lag)
{
    const double mean = std::accumulate (v.begin(), v.end(), 0.0) / (double) v.size();
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        den += (v[i] - mean) * (v[i] - mean);
        if (i + lag < v.size())
            num += (v[i] - mean) * (v[i + lag] - mean);
    }
    return den > 0.0 ? num / den * (double) v.size() / (double) (v.size() - lag) : 0.0;
}

std::vector<double> decibels (const std::vector<double>& levels)
{
    std::vector<double> db;
    for (double l : levels)
        db.push_back (20.0 * std::log10 (std::max (l, 1e-9)));
    return db;
}
} // namespace

TEST (LfoFilterProcessor, ParametersSitInTheirHostPositions)
{
    ProcessorHarness h (48000.0, 512);
    std::vector<std::string> registered;
    for (auto* p : h.processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            registered.push_back (ranged->paramID.toStdString());

    const auto& golden = lumivane::test::goldenParameterIds();
    for (const auto& id : golden)
    {
        if (id.rfind ("LFO", 0) != 0 && id.rfind ("FLT1", 0) != 0)
            continue;
        SCOPED_TRACE (id);
        const auto at = std::find (registered.begin(), registered.end(), id);
        ASSERT_NE (at, registered.end());
        EXPECT_EQ (at - registered.begin(), std::find (golden.begin(), golden.end(), id) - golden.begin());
    }
}

TEST (LfoFilterProcessor, VoicesShareTheirShapesAndFollowTheParameters)
{
    ProcessorHarness h (48000.0, 512);
    auto& voices = voicesOf (h);

    for (int v = 1; v < quarn::VoiceManager::numVoices; ++v)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE (voices.getVoice (v).getLfo (k).sharesShapeWith (voices.getVoice (0).getLfo (k))) << v << " " << k;
    EXPECT_FALSE (voices.getVoice (3).getLfo (1).sharesShapeWith (voices.getVoice (3).getLfo (2)));

    const SegmentList ramp { { 0.0f, 1.0f, 0.0f, 10.0f } };
    h.processor->setLfoCurve (2, ramp);
    const auto fitted = h.processor->getLfoCurve (2);
    ASSERT_EQ (fitted.size(), 1u);
    EXPECT_EQ (fitted[0].lengthSamples, 48000.0f);
    EXPECT_EQ (voices.getVoice (11).getLfo (2).getSegments(), fitted);
    EXPECT_EQ (voices.getVoice (11).getLfo (1).getSegments().size(), 4u);

    setPlain (*h.processor, "FLT1 4pole", 1.0f);
    setPlain (*h.processor, "LFO3 sync", 1.0f);
    setPlain (*h.processor, "LFO3 freq sync", 16.0f); // "1/16"
    for (int v : { 0, 7, 15 })
    {
        EXPECT_TRUE (voices.getVoice (v).getFilter().isFourPole());
        EXPECT_DOUBLE_EQ (voices.getVoice (v).getLfo (2).getBaseRate(), 8.0); // 120 bpm
    }
}

// An LFO routed to the cutoff sweeps a held note at the LFO's rate. The note sits above the
// filter's resting cutoff, so the sweep shows in its level whether the voice sounds a sine or a
// harmonic source; with harmonics (the source used here) the brightness moves at the same rate.
TEST (LfoFilterProcessor, LfoOnTheCutoffSweepsAHeldNote)
{
    const double rate = 48000.0;
    const int frame = 2400;             // 50 ms: a whole number of the note's periods
    const size_t framesPerCycle = 10;   // "1/4" at 120 bpm: 2 Hz
    const int length = (int) (rate * 2.5);

    const auto render = [&] (bool routed, float cutoff) {
        writeSources();
        ProcessorHarness h (rate, 512);
        switchEffectsOff (*h.processor);
        useHarmonicSource (*h.processor);
        ModulationMatrix::SourceTable table;
        ModulationMatrix::makeDefaultSources (table);
        if (routed)
            table[Sources::lfo1].routes.push_back ({ Destinations::filterCutoff, 1.0, true, true });
        h.processor->setModulationSources (table);
        setPlain (*h.processor, "FLT1 cutoff", cutoff);
        setPlain (*h.processor, "LFO1 sync", 1.0f);
        setPlain (*h.processor, "LFO1 freq sync", 10.0f);
        return h.holdNote (57, length); // 220 Hz
    };

    const float cutoff = 0.3f; // about 160 Hz
    const auto swept = analyse (render (true, cutoff), (size_t) rate / 4, frame, rate);
    const auto still = analyse (render (false, cutoff), (size_t) rate / 4, frame, rate);
    const auto open = analyse (render (false, 1.0f), (size_t) rate / 4, frame, rate);

    const auto sweptDb = decibels (swept.level);
    const auto stillDb = decibels (still.level);
    ASSERT_GT (*std::max_element (stillDb.begin(), stillDb.end()), -60.0) << "the note must sound";

    const auto range = [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()) - *std::min_element (v.begin(), v.end()); };
    EXPECT_GT (range (sweptDb), 20.0);
    EXPECT_LT (range (stillDb), 1.0);

    // The level moves with the LFO: in step a cycle apart, out of step half a cycle apart.
    EXPECT_GT (correlation (sweptDb, framesPerCycle), 0.8);
    EXPECT_LT (correlation (sweptDb, framesPerCycle / 2), -0.5);

    // A harmonic source (brighter than its fundamental when unfiltered) also changes colour.
    const double openBrightness = std::accumulate (open.brightness.begin(), open.brightness.end(), 0.0) / (double) open.brightness.size();
    if (openBrightness > 1.5 * 220.0)
    {
        EXPECT_GT (correlation (swept.brightness, framesPerCycle), 0.6);
        EXPECT_LT (correlation (swept.brightness, framesPerCycle / 2), -0.3);
    }
}
