// The modulation tick of sixteen voices at 48 kHz (two matrix passes and four envelopes per
// voice-sample), and the longest wait of the audio thread while the message thread keeps
// replacing envelope curves and matrix tables in all sixteen voices. Built as bench_modulation;
// it prints figures and checks nothing.
#include "modulation/Envelope_generator.h"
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

// The audio thread ticks sixteen voices block by block and records its longest single pass,
// envelope step or matrix pass (waits on the locks included); with range(0) = 1 the message
// thread meanwhile applies envelope curves and a matrix table to all voices in a loop.
void WorstAudioWait (benchmark::State& state)
{
    const bool withWriter = state.range (0) != 0;
    auto voices = makeVoices();
    double worstMicroseconds = 0.0;
    long writes = 0;
    std::vector<float> durations;
    durations.reserve ((size_t) 100 * numVoices * blockSize * 6 * 4);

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
                    ++writes;
                }
            });

        using Clock = std::chrono::steady_clock;
        const auto measure = [&] (auto&& work) {
            const auto t0 = Clock::now();
            work();
            const double us = std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
            worstMicroseconds = std::max (worstMicroseconds, us);
            durations.push_back ((float) us);
        };

        for (int block = 0; block < 100; ++block)
            for (auto& v : voices)
                for (int i = 0; i < blockSize; ++i)
                {
                    measure ([&] { v->matrix.process (0); });
                    for (auto& e : v->envelopes)
                        measure ([&] { e->process(); });
                    measure ([&] { v->matrix.process (1); });
                }

        done = true;
        if (writer.joinable())
            writer.join();
    }

    // On a shared machine the maximum includes the scheduler's preemptions; the high
    // percentiles and the count of calls over 50 us show what the locks themselves cost.
    std::sort (durations.begin(), durations.end());
    const auto at = [&durations] (double q) { return durations.empty() ? 0.0 : (double) durations[(size_t) (q * (double) (durations.size() - 1))]; };
    state.counters["worst_wait_us"] = worstMicroseconds;
    state.counters["p99_99_us"] = at (0.9999);
    state.counters["p99_9999_us"] = at (0.999999);
    state.counters["calls_over_50us"] = (double) (durations.end() - std::upper_bound (durations.begin(), durations.end(), 50.0f));
    state.counters["writer_rounds"] = (double) writes;
}
BENCHMARK (WorstAudioWait)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace

BENCHMARK_MAIN();
