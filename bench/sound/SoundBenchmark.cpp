// The spectral voice path alone: sixteen held voices on a 2 x 2 grid of four sources (harmonic
// series of distinct timbres), morphing at a point where all four nodes count, decoded and
// resynthesised. For each partial count, rate and host block size it prints the worst block's
// time as a fraction of the block's duration and the load (compute time over audio time; its
// inverse is how many times faster than real time the engine runs). Every partial sounds: the
// notes lie low enough that the highest partial stays below 0.4 of the rate. "staggered" 0 starts
// all notes together (their frame steps fall in one host block: the worst case for small blocks),
// 1 spreads the starts over one hop.
// Built as bench_sound; run it from the build folder.
#include "spectral/LiveDecoder.h"
#include "spectral/MorphKit.h"
#include "support/SampleSetFixtures.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
constexpr int numVoices = 16;

const juce::File& benchRoot()
{
    static const juce::File root = [] {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("lumivane-bench-sound-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        return folder;
    }();
    return root;
}

std::string factoryFolder() { return benchRoot().getChildFile ("factory").getFullPathName().toStdString() + "/"; }
std::string userFolder() { return benchRoot().getChildFile ("user").getFullPathName().toStdString() + "/"; }

// Four sets of `partials` harmonics each; their timbres differ by the roll-off. Detuned sets move
// every partial by up to 0.02 of a harmonic, differently per source, as analysed sounds do: the
// frequency codes of the low harmonics then differ between the sources, so the morph pairs them
// by its search.
void writeSources (int partials, bool detuned = false)
{
    const auto sine = factoryFolder() + "Synth/Sine.smset";   // the default plan's source
    if (! juce::File (sine).existsAsFile())
        lumivane::fixtures::write_set (sine, "Sine", { lumivane::fixtures::one_partial() });

    const double rolloffs[4] { 0.999, 0.995, 0.99, 0.98 };
    for (int k = 0; k < 4; ++k)
    {
        const auto file = factoryFolder() + "Bench/" + std::to_string (partials) + (detuned ? "d-" : "-") + std::to_string (k + 1) + ".smset";
        if (juce::File (file).existsAsFile())
            continue;
        auto wave = lumivane::fixtures::harmonic_series (partials, rolloffs[k], 55.0f, 0.05);
        if (detuned)
            for (std::size_t n = 0; n < wave.partials.size(); ++n)
                wave.partials[n].harmonic += 0.01 * ((double) ((n * 7 + (std::size_t) k * 3) % 5) - 2.0);
        lumivane::fixtures::write_set (file, "Bench", { wave });
    }
}

void SpectralVoices (benchmark::State& state)
{
    const int partials = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    const bool staggered = state.range (3) != 0;
    const bool detuned = state.range (4) != 0;
    writeSources (partials, detuned);

    VedudIzura::MorphKit kit (factoryFolder(), userFolder());
    for (int slot = 1; slot <= 4; ++slot)
        kit.set_source (slot, "/Bench/" + std::to_string (partials) + (detuned ? "d-" : "-") + std::to_string (slot) + ".smset");
    kit.set_mix_freq (rate);
    kit.try_update();

    std::vector<std::unique_ptr<MorphVoiceControl>> voices;
    std::vector<double> freqs;
    const double highest = 0.4 * rate / partials;   // the top note's frequency
    for (int v = 0; v < numVoices; ++v)
    {
        auto control = std::make_unique<MorphVoiceControl> (&kit, &kit.render_area);
        control->attach (v);
        const double f = highest * std::pow (2.0, -(double) v / numVoices);   // one octave down
        control->note_on ((float) f, 100, 1);
        voices.push_back (std::move (control));
        freqs.push_back (f);
    }

    std::vector<float> buffer ((size_t) block);
    auto renderBlock = [&] {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int v = 0; v < numVoices; ++v)
        {
            voices[(size_t) v]->set_controls (0.3, -0.2, 0, 0, 0, 0);
            voices[(size_t) v]->render_add_float (freqs[(size_t) v], buffer.data(), block);
        }
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    };

    // Notes started together keep their frame steps in the same host block; staggered ones spread
    // them over the hop, as notes played one after another do.
    if (staggered)
    {
        const int hop = (int) VedudIzura::LiveDecoder::block_size_for (rate) / 2;
        std::vector<float> lead ((size_t) hop);
        for (int v = 0; v < numVoices; ++v)
        {
            voices[(size_t) v]->set_controls (0.3, -0.2, 0, 0, 0, 0);
            voices[(size_t) v]->render_add_float (freqs[(size_t) v], lead.data(), v * hop / numVoices);
        }
    }

    // Warm up past the first frames.
    for (int i = 0; i < (int) (0.2 * rate) / block; ++i)
        renderBlock();

    const int blocksPerIteration = std::max (1, (int) rate / block);   // about one second of audio
    const double blockSeconds = block / rate;
    double worst = 0, total = 0;
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerIteration; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            renderBlock();
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            worst = std::max (worst, seconds);
            total += seconds;
            ++blocks;
        }
    }

    const double audioSeconds = (double) blocks * blockSeconds;
    state.counters["worst_block_fraction"] = worst / blockSeconds;
    state.counters["load"] = total / audioSeconds;
    state.counters["realtime_factor"] = audioSeconds / total;
    state.counters["overflow_blocks"] = (double) kit.render_area.overflow_count;
}

void Arguments (benchmark::internal::Benchmark* b)
{
    for (const int partials : { 64, 256, 1024 })
        for (const int rate : { 44100, 48000, 96000 })
            for (const int block : { 64, 512 })
                for (const int staggered : { 0, 1 })
                    b->Args ({ partials, rate, block, staggered, 0 });
    // Detuned sources at 48 kHz: the morph's general pairing path.
    for (const int partials : { 256, 1024 })
        for (const int block : { 64, 512 })
            b->Args ({ partials, 48000, block, 0, 1 });
    b->ArgNames ({ "partials", "rate", "block", "staggered", "detuned" });
}
BENCHMARK (SpectralVoices)->Apply (Arguments)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchRoot().deleteRecursively();
    return 0;
}
