// The LFO's per-sample read, the filter's per-sample cost on both paths, and what a new LFO shape
// costs when the processor hands it to sixteen voices that share one table (against sixteen
// voices that each render their own). Built as bench_lfofilter; run it from the build folder.
#include "modulation/Filter.h"
#include "modulation/Lfo.h"
#include "modulation/ModulationMatrix.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int chunk = 512;

using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

void LfoProcess (benchmark::State& state)
{
    quarn::ModulationMatrix matrix;
    quarn::Lfo lfo (0);
    lfo.setMatrix (&matrix);
    lfo.setTableLength (sampleRate);
    matrix.destinations[1] = state.range (0) != 0 ? 0.3 : 0.0; // with and without rate modulation
    for (auto _ : state)
    {
        for (int i = 0; i < chunk; ++i)
            lfo.process();
        benchmark::DoNotOptimize (matrix.sources[0]);
    }
    state.SetItemsProcessed (state.iterations() * chunk);
}
BENCHMARK (LfoProcess)->Arg (0)->Arg (1);

void FilterProcess (benchmark::State& state)
{
    quarn::ModulationMatrix matrix;
    quarn::Filter filter;
    filter.setMatrix (&matrix);
    filter.setFourPole (state.range (0) != 0);
    filter.setCutoffTarget (0.6);
    filter.setResonanceTarget (0.7);
    filter.prepare (sampleRate, chunk);
    std::vector<float> in (chunk), out (chunk);
    for (int i = 0; i < chunk; ++i)
        in[(size_t) i] = (float) std::sin (i * 0.05);
    int n = 0;
    for (auto _ : state)
    {
        matrix.destinations[quarn::Destinations::filterCutoff] = (n++ % 2) * 0.1; // keep the smoothers moving
        filter.process (in.data(), out.data(), chunk);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * chunk);
}
BENCHMARK (FilterProcess)->Arg (0)->Arg (1)->ArgNames ({ "fourPole" });

// A new shape for one LFO number of all sixteen voices, as the processor applies it.
void LfoShapeToSixteenVoices (benchmark::State& state)
{
    const bool shared = state.range (0) != 0;
    std::array<std::unique_ptr<quarn::Lfo>, 16> lfos;
    for (auto& lfo : lfos)
        lfo = std::make_unique<quarn::Lfo> (0);
    if (shared)
        for (size_t v = 1; v < lfos.size(); ++v)
            lfos[v]->shareShapeWith (*lfos[0]);
    for (auto& lfo : lfos)
        lfo->setTableLength (sampleRate);

    int round = 0;
    for (auto _ : state)
    {
        const SegmentList shape { { 0.0f, 1.0f, 2.0f, 100.0f + (float) (round++ % 50) }, { 1.0f, 0.0f, -2.0f, 100.0f } };
        for (auto& lfo : lfos)
            lfo->setSegments (shape);
    }
}
BENCHMARK (LfoShapeToSixteenVoices)->Arg (0)->Arg (1)->ArgNames ({ "shared" })->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
