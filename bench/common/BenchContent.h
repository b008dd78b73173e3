#pragma once

// What the benchmarks share: a content root of their own with synthetic sources, checks that stop
// the program when that content did not load, and the CPU time of the calling thread.
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "support/SampleSetFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace bench
{
// CPU time of the calling thread, in seconds: other processes on a shared machine do not count.
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A benchmark whose content is missing measures something else: report it and end the program
// with a failure, whatever the other benchmarks do.
[[noreturn]] inline void fail (benchmark::State* state, const std::string& message)
{
    std::fprintf (stderr, "BENCHMARK CONTENT ERROR: %s\n", message.c_str());
    std::fflush (stderr);
    if (state != nullptr)
        state->SkipWithError (message.c_str());
    std::exit (1);
}

// A factory and a user root in a temporary folder, named in the environment before any processor
// or spectral host exists (the first host pins the engine's folders for the whole process).
// Removed when the program ends.
class ContentRoot
{
public:
    ContentRoot()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("lumivane-bench-" + juce::String (juce::Time::currentTimeMillis()), ""))
    {
        root.createDirectory();
        setenv ("LUMIVANE_FACTORY_ROOT", root.getChildFile ("factory").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMIVANE_USER_ROOT", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        if (! lumivane::fixtures::install_factory_sine())
            fail (nullptr, "could not write the default source under " + root.getFullPathName().toStdString());
    }

    ~ContentRoot() { root.deleteRecursively(); }

    static ContentRoot& get()
    {
        static ContentRoot instance;
        return instance;
    }

    std::string factorySources() const { return lumivane::fixtures::factory_sources_folder(); }
    std::string userSources() const { return lumivane::fixtures::user_sources_folder(); }

    // Four sources of `partials` harmonics with distinct roll-offs, as "/Bench/<partials>-<k>"
    // (k = 1..4); returns the four names the source slots show.
    std::vector<juce::String> fourSources (int partials)
    {
        const double rolloffs[4] { 0.999, 0.995, 0.99, 0.98 };
        std::vector<juce::String> names;
        for (int k = 1; k <= 4; ++k)
        {
            const auto name = std::to_string (partials) + "-" + std::to_string (k);
            const auto file = factorySources() + "Bench/" + name + ".smset";
            if (! juce::File (file).existsAsFile()
                && ! lumivane::fixtures::write_set (file, name, { lumivane::fixtures::harmonic_series (partials, rolloffs[k - 1], 220.0f, 0.05) }))
                fail (nullptr, "could not write " + file);
            names.push_back ("/Bench/" + juce::String (name));
        }
        return names;
    }

private:
    juce::File root;
};

inline void setPlain (TavorineAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    if (parameter == nullptr)
        fail (nullptr, "no parameter " + id.toStdString());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The held notes of the benchmarks' sixteen-note chords: C3 to C6.
inline int heldNote (int i) { return 48 + (i * 36 + 7) / 15; }

// The channels a processing buffer needs: the more of inputs and outputs.
inline int channelsOf (TavorineAudioProcessor& p) { return std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()); }

// A processor prepared as a host prepares it.
inline std::unique_ptr<TavorineAudioProcessor> makeProcessor (double rate, int block)
{
    ContentRoot::get();
    auto p = std::make_unique<TavorineAudioProcessor>();
    p->setPlayConfigDetails (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels(), rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

// The four sources in slots A to D, morphed at the grid's centre; stops the program unless every
// slot shows and plays its source.
inline void loadFourSources (benchmark::State* state, TavorineAudioProcessor& p, const std::vector<juce::String>& names)
{
    p.refreshSourceModels();
    for (int slot = 1; slot <= 4; ++slot)
    {
        auto* parameter = p.getValueTreeState().getParameter ("model" + juce::String (slot));
        if (parameter == nullptr)
            fail (state, "no source slot parameter");
        parameter->setValueNotifyingHost (parameter->getValueForText (names[(size_t) slot - 1]));
        if (parameter->getCurrentValueAsText() != names[(size_t) slot - 1])
            fail (state, "source slot " + std::to_string (slot) + " shows '" + parameter->getCurrentValueAsText().toStdString()
                             + "', not '" + names[(size_t) slot - 1].toStdString() + "'");
        const juce::String path = p.getSynth().getSourcePath (slot);
        if (! path.endsWith (names[(size_t) slot - 1].fromLastOccurrenceOf ("/", false, false) + ".smset"))
            fail (state, "source slot " + std::to_string (slot) + " plays '" + path.toStdString() + "'");
    }
    setPlain (p, "morph linear", 0.0f);
    setPlain (p, "vector x", 0.5f);
    setPlain (p, "vector y", 0.5f);
}

// Stops the program unless every sounding voice hears four different grid nodes and the block is
// loud: voices without spectral content (or four copies of the default source) cost far less than
// the real thing.
inline void requireFourSourcesSounding (benchmark::State* state, TavorineAudioProcessor& p, const juce::AudioBuffer<float>& lastBlock)
{
    auto& voices = p.getSynth().getInstrument().getVoiceManager();
    int sounding = 0;
    for (int v = 0; v < quarn::VoiceManager::numVoices; ++v)
    {
        auto& voice = voices.getVoice (v);
        if (! voice.isActive())
            continue;
        ++sounding;
        for (int k = 0; k < 4; ++k)
        {
            const float level = voice.getNodeLevel (k);
            if (! (level > 1.0e-4f))
                fail (state, "voice " + std::to_string (v) + " hears grid node " + std::to_string (k) + " at " + std::to_string (level)
                                 + ": the sources did not load");
            for (int j = 0; j < k; ++j)
                if (std::abs (voice.getNodeLevel (j) - level) <= 0.01f * level)
                    fail (state, "voice " + std::to_string (v) + " hears grid nodes " + std::to_string (j) + " and " + std::to_string (k)
                                     + " alike: the four sources did not load");
        }
    }
    if (sounding == 0)
        fail (state, "no voice sounds");
    if (! (lastBlock.getRMSLevel (0, 0, lastBlock.getNumSamples()) > 1.0e-3f))
        fail (state, "the output is silent: the sources did not load");
}

// The four effects of the rack, on and audible (plate or Vuzo reverb in the last slot).
inline void allEffectsOn (TavorineAudioProcessor& p, bool vuzo)
{
    const std::pair<const char*, float> settings[] = {
        { "MFX_DS enable", 1 },   { "MFX_DS mix", 0.5f },   { "MFX_DS overdrive", 0.3f },
        { "MFX_CHR enable", 1 },  { "MFX_CHR mix", 0.5f },
        { "MFX_DLY enable", 1 },  { "MFX_DLY mix", 0.3f },  { "MFX_DLY feedback", 30 },
        { "MFX_RVB enable", 1 },  { "MFX_RVB mix", 0.3f },  { "MFX_SHM enable", 1 }, { "MFX_SHM mix", 0.3f },
        { "MFX reverb type", vuzo ? 1.0f : 0.0f },
    };
    for (const auto& [id, value] : settings)
        setPlain (p, id, value);
}
} // namespace bench
