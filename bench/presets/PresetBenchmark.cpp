// What the factory presets cost, as users play them: every preset of the built factory archive,
// installed as a first run installs it, sixteen held notes C3-C6 at velocity 100, 48 kHz, through
// the whole processor (its effects as the preset sets them). For each preset, and for the initial
// sound ("INIT"), it reports the share of one core at 512- and 64-sample host blocks (CPU time of
// the rendering thread, the median of five rounds that alternate between the two sizes) and their
// ratio, beside the share measured before the voices' modulation was made cheaper. Then, on the
// heaviest preset, sixteen notes started in one 64-sample block: the worst block's CPU time as a
// fraction of its duration, worst of 20 runs. A summary table ends the output.
// The program stops with an error when the archive is missing, a preset does not load, or a
// preset stays silent. LUMIVANE_BENCH_ROUND_SECONDS shortens the rounds (6 s of audio each) and
// LUMIVANE_BENCH_BLOCKS chooses the block sizes ("512" alone for an instruction counter).
// Built as bench_presets; run it from the build folder.
#include "common/BenchContent.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "core/PresetDocument.h"
#include "core/SynthInstrument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numNotes = 16;

// Shares of one core at 512-sample blocks before the voices' modulation was made cheaper: this
// program on the shared development machine (15 cores, others building beside it).
const std::map<std::string, double> shareBefore {
    { "INIT", 6.74 },
    { "Slide Bass", 2.40 },
    { "Breath Brass", 5.35 },
    { "Air Theremin", 4.69 },
    { "Pressure Tines", 2.13 },
    { "Bend Lead", 5.93 },
    { "Pressure Violin", 6.09 },
    { "Struck Glass", 3.59 },
    { "Touch Choir", 7.63 },
    { "Bowed Pressure", 5.33 },
    { "Slide Saws", 7.76 },
    { "Pulse Arp Bass", 3.28 },
    { "Distant Horns", 18.16 },
    { "Deep Space", 19.28 },
    { "Granular Rain", 7.37 },
    { "Dream Piano", 3.32 },
    { "Echo Flute", 1.43 },
    { "Bell Sequence", 4.64 },
    { "Pluck Arp", 7.41 },
    { "Breathing Glass", 10.95 },
    { "Wind Choir", 9.92 },
    { "Frozen Strings", 3.17 },
    { "Sparkle Arp", 3.10 },
    { "Round Bass", 0.33 },
    { "Saw Bass", 1.59 },
    { "Sine Pluck Bass", 0.39 },
    { "Brass Section", 4.73 },
    { "Soft Horns", 4.86 },
    { "Glass Rain", 6.11 },
    { "Wind Tunnel", 11.51 },
    { "Drawbar Organ", 3.41 },
    { "Marimba Hall", 2.40 },
    { "Tine Piano", 2.49 },
    { "Flute Lead", 1.45 },
    { "Saw Lead", 1.45 },
    { "Concert Harp", 3.12 },
    { "Tubular Bells", 2.76 },
    { "Choir Pad", 18.35 },
    { "Vowel Drift", 16.41 },
    { "Cello Solo", 5.93 },
    { "String Section", 7.27 },
    { "4 WAY VELLOR", 20.68 },
    { "Hollow Pulse", 18.62 },
    { "Saw Stack", 7.78 },
};

struct Preset
{
    std::string name;
    juce::File file;
};

std::vector<Preset>& presets()
{
    static std::vector<Preset> list;
    return list;
}

// Figures measured so far: preset name -> block size -> share of one core.
std::map<std::string, std::map<int, double>>& shares()
{
    static std::map<std::string, std::map<int, double>> figures;
    return figures;
}

// Preset name -> the median over rounds of the 64-sample round's share over the 512-sample one's.
std::map<std::string, double>& ratio64()
{
    static std::map<std::string, double> figures;
    return figures;
}

double onsetsWorstFraction = -1.0;
std::string onsetsPreset;

// Installs the built archive into the benchmark's content root as a first run does, and lists
// its presets as installed.
void installArchive()
{
    const juce::File archive (LUMIVANE_FACTORY_ARCHIVE);
    if (! archive.existsAsFile())
        bench::fail (nullptr, "no factory archive at " + archive.getFullPathName().toStdString());

    bench::ContentRoot::get();
    const auto place = quarn::ContentFolders::getFactoryRoot().getParentDirectory().getChildFile ("Lumivane Studio.zip");
    place.getParentDirectory().createDirectory();
    if (! archive.copyFileTo (place))
        bench::fail (nullptr, "could not copy the archive to " + place.getFullPathName().toStdString());
    {
        TavorineAudioProcessor installer;
        installer.getPresetManager().createDefaults (true); // over the default source the content root holds
    }
    place.deleteFile();

    juce::ZipFile zip (archive);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* e = zip.getEntry (i); e != nullptr && e->filename.startsWith ("presets/") && e->filename.endsWith (".lumivane2preset"))
        {
            const auto file = quarn::ContentFolders::getFactoryRoot().getChildFile (e->filename);
            if (! file.existsAsFile())
                bench::fail (nullptr, "the archive's preset " + e->filename.toStdString() + " was not installed");
            presets().push_back ({ file.getFileNameWithoutExtension().toStdString(), file });
        }
    if (presets().empty())
        bench::fail (nullptr, "the factory archive holds no presets");
    presets().push_back ({ "INIT", {} }); // the initial sound, as a new instance plays it
}

// A processor with the preset loaded; stops the program unless the preset and its sources loaded.
std::unique_ptr<TavorineAudioProcessor> load (benchmark::State* state, const Preset& preset, int block)
{
    auto p = bench::makeProcessor (sampleRate, block);
    if (preset.file == juce::File())
        p->loadStateFromXml (*PresetDocument::parse (PresetDocument::initDocumentText()));
    else
        p->getPresetManager().loadPresetFile (preset.file);
    if (preset.file != juce::File() && p->getPresetManager().getCurrentPresetName() != juce::String (preset.name))
        bench::fail (state, "preset '" + preset.name + "' did not load (current: '"
                                + p->getPresetManager().getCurrentPresetName().toStdString() + "')");
    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto shown = p->getValueTreeState().getParameter ("model" + juce::String (slot))->getCurrentValueAsText();
        if (shown == "empty")
            continue;
        const auto path = juce::String (p->getSynth().getSourcePath (slot));
        if (! path.endsWith (shown.fromLastOccurrenceOf ("/", false, false) + ".smset"))
            bench::fail (state, "preset '" + preset.name + "': source slot " + std::to_string (slot) + " shows '" + shown.toStdString()
                             + "' but plays '" + path.toStdString() + "'");
    }
    return p;
}

juce::MidiBuffer sixteenNotes (int position = 0)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < numNotes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, bench::heldNote (i), (juce::uint8) 100), position);
    return midi;
}

// Renders blocks for seconds of audio and returns the thread's CPU seconds. With energy, the
// output's squares are added to it and only the processor's calls are timed; without, the whole
// run is timed at once, so that a clock read per block does not weigh on small blocks.
double renderFor (TavorineAudioProcessor& p, juce::AudioBuffer<float>& buffer, double seconds, double* energy = nullptr)
{
    const int blocks = (int) std::ceil (seconds * sampleRate / buffer.getNumSamples());
    juce::MidiBuffer none;
    double cpu = 0.0;
    const double start = bench::threadSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (energy == nullptr)
        {
            p.processBlock (buffer, none);
            continue;
        }
        const double t0 = bench::threadSeconds();
        p.processBlock (buffer, none);
        cpu += bench::threadSeconds() - t0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                *energy += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    return energy == nullptr ? bench::threadSeconds() - start : cpu;
}

// The block sizes measured: 512 and 64 samples, or what LUMIVANE_BENCH_BLOCKS lists ("512" for
// runs under an instruction counter).
std::vector<int> blockSizes()
{
    std::vector<int> sizes;
    for (const auto& token : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_BENCH_BLOCKS", "512,64"), ",", ""))
        if (const int size = token.trim().getIntValue(); size > 0)
            sizes.push_back (size);
    if (sizes.empty())
        bench::fail (nullptr, "LUMIVANE_BENCH_BLOCKS names no block size");
    return sizes;
}

// Both block sizes render in alternating rounds, so that a change in the machine's load between
// rounds falls on both and their ratio (the median of each round's ratio) stays what it is.
void PresetHeld (benchmark::State& state, const Preset& preset)
{
    constexpr int rounds = 5;
    // Shorter rounds for runs under an instruction counter.
    const double seconds = std::max (0.1, juce::SystemStats::getEnvironmentVariable ("LUMIVANE_BENCH_ROUND_SECONDS", "6").getDoubleValue());
    const auto sizes = blockSizes();

    struct Instance
    {
        int block;
        std::unique_ptr<TavorineAudioProcessor> processor;
        juce::AudioBuffer<float> buffer;
        std::vector<double> roundShares;
    };
    std::vector<Instance> instances;
    for (const int block : sizes)
    {
        Instance x { block, load (&state, preset, block), {}, {} };
        auto& p = *x.processor;
        x.buffer.setSize (bench::channelsOf (p), block);
        x.buffer.clear();
        auto notes = sixteenNotes();
        p.processBlock (x.buffer, notes);
        double energy = 0.0;
        renderFor (p, x.buffer, 1.0, &energy);
        const double rms = std::sqrt (energy / (sampleRate * x.buffer.getNumChannels()));
        if (! (rms > 1.0e-4))
            bench::fail (&state, "preset '" + preset.name + "' is silent with sixteen held notes (RMS " + std::to_string (rms) + ")");
        if (p.getSynth().getInstrument().getNumSoundingVoices() == 0)
            bench::fail (&state, "preset '" + preset.name + "': no voice sounds");
        instances.push_back (std::move (x));
    }

    for (auto _ : state)
        for (int r = 0; r < rounds; ++r)
            for (auto& x : instances)
                x.roundShares.push_back (100.0 * renderFor (*x.processor, x.buffer, seconds) / seconds);

    for (auto& x : instances)
    {
        const double share = bench::median (x.roundShares);
        shares()[preset.name][x.block] = share;
        state.counters[x.block == 512 ? "core_percent" : "core_percent_" + std::to_string (x.block)] = share;
    }
    const auto at512 = std::find_if (instances.begin(), instances.end(), [] (const Instance& x) { return x.block == 512; });
    const auto at64 = std::find_if (instances.begin(), instances.end(), [] (const Instance& x) { return x.block == 64; });
    if (at512 != instances.end() && at64 != instances.end())
    {
        std::vector<double> ratios;
        for (size_t r = 0; r < at512->roundShares.size(); ++r)
            ratios.push_back (at64->roundShares[r] / at512->roundShares[r]);
        ratio64()[preset.name] = bench::median (ratios);
        state.counters["ratio_64_to_512"] = ratio64()[preset.name];
    }
    if (const auto before = shareBefore.find (preset.name); before != shareBefore.end() && at512 != instances.end())
        state.counters["before_core_percent"] = before->second;
}

std::string heaviestAt512()
{
    std::string heaviest;
    double most = -1.0;
    for (const auto& [name, byBlock] : shares())
        if (const auto at = byBlock.find (512); at != byBlock.end() && at->second > most)
        {
            most = at->second;
            heaviest = name;
        }
    return heaviest;
}

// Sixteen notes started together in one 64-sample block on the heaviest preset measured so far
// ("4 WAY VELLOR" when no held case ran).
void HeaviestOnsets (benchmark::State& state)
{
    constexpr int block = 64;
    constexpr int runs = 20;
    auto name = heaviestAt512();
    if (name.empty())
        name = "4 WAY VELLOR";
    const auto preset = std::find_if (presets().begin(), presets().end(), [&] (const Preset& x) { return x.name == name; });
    if (preset == presets().end())
        bench::fail (&state, "no preset '" + name + "'");

    double worst = 0.0;
    std::vector<double> runWorst;
    for (auto _ : state)
        for (int run = 0; run < runs; ++run)
        {
            auto p = load (&state, *preset, block);
            juce::AudioBuffer<float> buffer (bench::channelsOf (*p), block);
            double energy = 0.0;
            renderFor (*p, buffer, 0.1, &energy);

            double most = 0.0;
            energy = 0.0;
            for (int b = 0; b < (int) (0.5 * sampleRate / block); ++b)
            {
                buffer.clear();
                auto midi = b == 0 ? sixteenNotes (17) : juce::MidiBuffer();
                const double t0 = bench::threadSeconds();
                p->processBlock (buffer, midi);
                most = std::max (most, bench::threadSeconds() - t0);
                energy += buffer.getRMSLevel (0, 0, block);
            }
            if (! (energy > 0.0))
                bench::fail (&state, "preset '" + name + "' is silent after its onsets");
            worst = std::max (worst, most);
            runWorst.push_back (most);
        }

    const double duration = block / sampleRate;
    onsetsPreset = name;
    onsetsWorstFraction = worst / duration;
    state.counters["worst_block_cpu_fraction"] = worst / duration;
    state.counters["median_run_worst_cpu_fraction"] = bench::median (runWorst) / duration;
    state.SetLabel (name);
}

void printSummary()
{
    if (shares().empty())
        return;
    std::printf ("\n%-28s %10s %10s %10s %8s\n", "preset (16 held notes)", "before %", "512 %", "64 %", "64/512");
    for (const auto& [name, byBlock] : shares())
    {
        const auto before = shareBefore.find (name);
        const auto at512 = byBlock.find (512), at64 = byBlock.find (64);
        std::printf ("%-28s %10s %10s %10s %8s\n", name.c_str(),
                     before != shareBefore.end() ? juce::String (before->second, 2).toRawUTF8() : "-",
                     at512 != byBlock.end() ? juce::String (at512->second, 2).toRawUTF8() : "-",
                     at64 != byBlock.end() ? juce::String (at64->second, 2).toRawUTF8() : "-",
                     ratio64().count (name) != 0 ? juce::String (ratio64()[name], 2).toRawUTF8() : "-");
    }
    if (const auto heaviest = heaviestAt512(); ! heaviest.empty())
    {
        const auto before = shareBefore.find (heaviest);
        std::printf ("heaviest at 512: %s, %.2f %% of one core (before: %s)\n", heaviest.c_str(), shares()[heaviest][512],
                     before != shareBefore.end() ? juce::String (before->second, 2).toRawUTF8() : "-");
    }
    if (onsetsWorstFraction >= 0.0)
        std::printf ("16 onsets in one 64-sample block on %s: worst block %.3f of its duration (worst of 20 runs)\n", onsetsPreset.c_str(),
                     onsetsWorstFraction);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    installArchive();
    for (const auto& preset : presets())
        benchmark::RegisterBenchmark (("PresetHeld/" + preset.name).c_str(), PresetHeld, preset)
            ->Unit (benchmark::kMillisecond)
            ->Iterations (1);
    benchmark::RegisterBenchmark ("HeaviestOnsets", HeaviestOnsets)->Unit (benchmark::kMillisecond)->Iterations (1);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
