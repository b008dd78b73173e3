// Cost of the decoder's synthesis primitives. "realtime" is the audio time made per second of
// CPU time (each block fills one hop of half a block at the rate); its inverse is the share of
// one core that one voice's stage takes at that partial count.

#include "spectral/NoiseSynth.h"
#include "spectral/PartialSynth.h"
#include "spectral/PolyphaseInterpolator.h"
#include "spectral/Utils.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

using namespace VedudIzura;

namespace
{
std::size_t block_size_for (double rate)
{
    std::size_t b = 1;
    while (2.0 * double (b) / rate < 0.04)
        b *= 2;
    return b;
}

void realtime_factor (benchmark::State& state, double hop_seconds)
{
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * hop_seconds, benchmark::Counter::kIsRate);
}

// One block: clear, render the partials, transform, window and add.
void BM_PartialSynthBlock (benchmark::State& state)
{
    const double rate = double (state.range (0));
    const auto partials = std::size_t (state.range (1));
    const std::size_t b = block_size_for (rate);
    PartialSynth synth (b, rate, true);

    std::mt19937 rng (1);
    std::uniform_real_distribution<double> freq (20.0, 0.45 * rate), amp (0.0, 0.01), phase (-3.0, 3.0);
    struct P
    {
        double f, a, p;
    };
    std::vector<P> list (partials);
    for (auto& p : list)
        p = { freq (rng), amp (rng), phase (rng) };
    std::vector<float> out (b, 0.0f);

    for (auto _ : state)
    {
        synth.clear_spectrum();
        for (const auto& p : list)
            synth.render_partial (p.f, p.a, p.p);
        synth.get_samples (out.data(), PartialSynth::Mode::Add);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * std::int64_t (partials));
    realtime_factor (state, double (b / 2) / rate);
}
BENCHMARK (BM_PartialSynthBlock)->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 256, 1024 } })->ArgNames ({ "rate", "partials" });

// The interpolating read path: one sample per call.
void BM_PolyphaseGetSample (benchmark::State& state)
{
    const auto& ip = PolyphaseInterpolator::instance();
    std::vector<float> x (4096);
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-1, 1);
    for (auto& v : x)
        v = dist (rng);
    double pos = 16;
    double sum = 0;
    for (auto _ : state)
    {
        sum += ip.get_sample (x.data(), pos);
        pos += 1.0013;
        if (pos > 4000)
            pos = 16.37;
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_PolyphaseGetSample);

// One noise spectrum (the stage the decoder keeps switched off).
void BM_NoiseSynthProcess (benchmark::State& state)
{
    init_tables();
    const double rate = double (state.range (0));
    const std::size_t b = block_size_for (rate);
    NoiseSynth noise (rate, b);
    std::array<std::uint16_t, 32> envelope {};
    envelope.fill (factor_to_idb (0.001));
    std::vector<float> out (b + 2);
    for (auto _ : state)
    {
        noise.process (envelope.data(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
    realtime_factor (state, double (b / 2) / rate);
}
BENCHMARK (BM_NoiseSynthProcess)->Arg (48000)->Arg (96000)->ArgName ("rate");
} // namespace

BENCHMARK_MAIN();
