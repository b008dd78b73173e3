// The modulation tick of sixteen voices at 48 kHz (two matrix passes and four envelopes per
// voice-sample), and how long the audio thread's ticks take while another thread keeps
// replacing envelope curves, matrix tables, transform curves and LFO shapes in all sixteen
// voices. Built as bench_modulation; it prints figures and checks nothing.
#include "modulation/Envelope_generator.h"
#include "modulation/Lfo.h"
#include "modulation/ModulationMatrix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = 16;

using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

quarn::ModulationMatrix::SourceTable busyTable (int variant)
{
    quarn::ModulationMatrix::SourceTable t;
    quarn::ModulationMatrix::makeDefaultSources (t);
    // A few routes into both passes on top of the default amplitude, pitch and morph routes.
    t[quarn::Sources::lfo1].routes = { { quarn::Destinations::eg1Attack, 0.3, true, true }, { quarn::Destinations::filterCutoff, 0.5, true, true } };
    t[quarn::Sources::eg2].routes = { { quarn::Destinations::pitch, 0.1, true, true } };
    t[quarn::Sources::random].routes = { { quarn::Destinations::vcaPan, 0.2, true, true } };
    t[quarn::Sources::modWheel].segments = { { 0, 1, 2.0f + (float) (variant % 3), 64 }, { 1, 0, -2, 63 } };
    return t;
}

SegmentList curveNumber (int i)
{
    const float c = (float) (i % 5) - 2.0f;
    return { { 0, 1, c, 4800 }, { 1, 0.5f, -c, 9600 }, { 0.5f, 0.5f, 0, -1 }, { 0.5f, 0, c, 24000 } };
}

struct Voice
{
    Voice()
    {
        matrix.prepare (sampleRate, blockSize);
        matrix.setSources (busyTable (0));
        for (int k = 0; k < 4; ++k)
        {
            auto& e = envelopes[(size_t) k];
            e = std::make_unique<quarn::Envelope_generator> (k);
            e->setMatrix (&matrix);
            e->setSourceSlot (4 + k);
            e->setDestinations (13 + 4 * k, 14 + 4 * k, 15 + 4 * k, 16 + 4 * k);
            e->prepare (sampleRate, blockSize);
            e->setSegments (curveNumber (k), 0, sampleRate);
            e->setAttack (50.0 + 20.0 * k);
            e->setDecay (300.0);
            e->setSustain (0.6);
            e->setRelease (800.0);
            bool restarted = false;
            e->noteOn (false, restarted);
        }
        matrix.sources[quarn::Sources::velocity] = 0.8;
        matrix.sources[quarn::Sources::lfo1] = 0.25;
    }

    void tick()
    {
        matrix.process (0);
        for (auto& e : envelopes)
            e->process();
        matrix.process (1);
    }

    quarn::ModulationMatrix matrix;
    std::array<std::unique_ptr<quarn::Envelope_generator>, 4> envelopes;
};

std::vector<std::unique_ptr<Voice>> makeVoices()
{
    std::vector<std::unique_ptr<Voice>> voices;
    for (int v = 0; v < numVoices; ++v)
        voices.push_back (std::make_unique<Voice>());
    return voices;
}

void ModulationTick (benchmark::State& state)
{
    auto voices = makeVoices();
    for (auto _ : state)
    {
        for (auto& v : voices)
            for (int i = 0; i < blockSize; ++i)
                v->tick();
        benchmark::DoNotOptimize (voices[0]->matrix.destinations.data());
        benchmark::ClobberMemory();
    }
    const double voiceSamples = (double) state.iterations() * numVoices * blockSize;
    state.counters["ns_per_voice_sample"] = benchmark::Counter (voiceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (ModulationTick)->Unit (benchmark::kMicrosecond);

// The audio thread ticks sixteen voices block by block, as a voice ticks (matrix, envelopes and
// LFOs), and times every tick; with range(0) = 1 another thread meanwhile replaces, every
// millisecond, an envelope curve, the matrix table, a transform curve and an LFO shape in all
// sixteen voices. The times are wall time: on a shared machine they include what the scheduler
// takes from the thread, which the run without a writer shows on its own.
void WorstAudioWait (benchmark::State& state)
{
    const bool withWriter = state.range (0) != 0;
    auto voices = makeVoices();
    std::array<std::unique_ptr<quarn::Lfo>, 4> shapes; // the instrument's voices share one shape per LFO
    std::vector<std::array<std::unique_ptr<quarn::Lfo>, 4>> lfos (voices.size());
    for (size_t v = 0; v < voices.size(); ++v)
        for (int k = 0; k < 4; ++k)
        {
            auto& lfo = lfos[v][(size_t) k];
            lfo = std::make_unique<quarn::Lfo> (k);
            lfo->setMatrix (&voices[v]->matrix);
            lfo->setRateDestination (1 + 3 * k);
            if (v == 0)
                lfo->setTableLength (sampleRate);
            else
                lfo->shareShapeWith (*lfos[0][(size_t) k]);
        }

    long writes = 0;
    std::vector<float> wall;
    wall.reserve ((size_t) 3 * 100 * numVoices * blockSize);

    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        std::thread writer;
        if (withWriter)
            writer = std::thread ([&] {
                for (int i = 0; ! done.load(); ++i)
                {
                    const auto curve = curveNumber (i);
                    const auto table = busyTable (i);
                    for (auto& v : voices)
                    {
                        v->envelopes[(size_t) (i % 4)]->setSegments (curve, 0, sampleRate);
                        v->matrix.setSources (table);
                        v->matrix.setTransformCurve (i % 23, curve);
                    }
                    for (auto& l : lfos)
                        l[(size_t) (i % 4)]->setSegments ({ { 0.5f, 1.0f, (float) (i % 3), 100.0f }, { 1.0f, 0.0f, 0.0f, 200.0f }, { 0.0f, 0.5f, 0.0f, 100.0f } });
                    ++writes;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        using Clock = std::chrono::steady_clock;
        for (int block = 0; block < 100; ++block)
            for (size_t v = 0; v < voices.size(); ++v)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto t0 = Clock::now();
                    auto& voice = *voices[v];
                    voice.matrix.beginTick();
                    for (int k = 0; k < 4; ++k)
                    {
                        voice.envelopes[(size_t) k]->process();
                        lfos[v][(size_t) k]->process();
                    }
                    voice.matrix.endTick();
                    wall.push_back ((float) std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
                }

        done = true;
        if (writer.joinable())
            writer.join();
    }

    const auto percentile = [] (std::vector<float>& d, double q) {
        if (d.empty())
            return 0.0;
        const auto k = (size_t) (q * (double) (d.size() - 1));
        std::nth_element (d.begin(), d.begin() + (std::ptrdiff_t) k, d.end());
        return (double) d[k];
    };
    const double period = 64.0 / sampleRate * 1.0e6;
    state.counters["wall_p99_99_us"] = percentile (wall, 0.9999);
    state.counters["wall_p99_9999_us"] = percentile (wall, 0.999999);
    state.counters["wall_worst_us"] = wall.empty() ? 0.0 : (double) *std::max_element (wall.begin(), wall.end());
    state.counters["ticks_over_64_samples"] = (double) std::count_if (wall.begin(), wall.end(), [period] (float us) { return us > period; });
    state.counters["writer_rounds"] = (double) writes;
}
BENCHMARK (WorstAudioWait)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

BENCHMARK_MAIN();
