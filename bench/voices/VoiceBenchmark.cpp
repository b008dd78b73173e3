// What the voices cost, measured as CPU time of the rendering thread (so other work on a shared
// machine does not count), each figure the median of several rounds:
// - VoicesOnly: sixteen held voices on four different sources at the grid's centre, voices alone;
// - ProcessorHeld: the whole processor as a song plays it: sixteen held notes C3-C6, velocity 100,
//   four sources at the grid's centre, all four effects on (reverb 0 plate, 1 Vuzo), 48 kHz,
//   512-sample blocks; core_percent is the share of one core, realtime_factor its inverse;
// - ProcessorIdle: an instance with its effects on whose last note has died away, and one that
//   never played a note: what ten of them in a song cost a tenth of;
// - Onsets: sixteen notes started in one 64-sample block on 1024-partial sources; the worst
//   block's time as a fraction of its duration, worst of 20 runs (CPU time and wall time).
// Every benchmark stops the program with an error when its sources do not load.
// Built as bench_voices; run it from the build folder.
#include "common/BenchContent.h"

#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = 16;

juce::MidiBuffer sixteenNotes (int firstNote, int step, int position = 0)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote < 0 ? bench::heldNote (i) : firstNote + i * step, (juce::uint8) 100), position);
    return midi;
}

// Renders seconds of audio in blocks; returns the thread's CPU seconds.
double renderFor (TavorineAudioProcessor& p, juce::AudioBuffer<float>& buffer, double seconds)
{
    const int blocks = (int) std::ceil (seconds * p.getSampleRate() / buffer.getNumSamples());
    juce::MidiBuffer none;
    const double t0 = bench::threadSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, none);
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    return bench::threadSeconds() - t0;
}

void reportShare (benchmark::State& state, double cpuSeconds, double audioSeconds)
{
    state.counters["core_percent"] = 100.0 * cpuSeconds / audioSeconds;
    state.counters["realtime_factor"] = audioSeconds / cpuSeconds;
}

void VoicesOnly (benchmark::State& state)
{
    const auto names = bench::ContentRoot::get().fourSources (64);
    VedudIzura::MorphKit kit (bench::ContentRoot::get().factorySources(), bench::ContentRoot::get().userSources());
    kit.set_mix_freq (sampleRate);
    for (int slot = 1; slot <= 4; ++slot)
        kit.set_source (slot, (names[(size_t) slot - 1] + ".smset").toStdString());
    kit.try_update();

    quarn::VoiceManager voices (nullptr, &kit, &kit.render_area);
    voices.setPolyphony (1);
    voices.prepare (sampleRate, blockSize);
    voices.setMorphMode (0.0);
    voices.setVectorX (0.5);
    voices.setVectorY (0.5);
    for (int i = 0; i < numVoices; ++i)
        voices.noteOn (0, bench::heldNote (i), 100, 0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 20; ++b)
        voices.renderVoices (buffer, 0, blockSize);
    for (int v = 0; v < numVoices; ++v)
        for (int k = 0; k < 4; ++k)
            if (! (voices.getVoice (v).getNodeLevel (k) > 1.0e-4f))
                bench::fail (&state, "voice " + std::to_string (v) + " hears no source at node " + std::to_string (k));

    double cpu = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        const double t0 = bench::threadSeconds();
        for (int b = 0; b < 100; ++b)
        {
            buffer.clear();
            voices.renderVoices (buffer, 0, blockSize);
        }
        cpu += bench::threadSeconds() - t0;
        blocks += 100;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_voice_sample"] = 1.0e9 * cpu / ((double) blocks * blockSize * numVoices);
    reportShare (state, cpu, (double) blocks * blockSize / sampleRate);
}
BENCHMARK (VoicesOnly)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ReportAggregatesOnly (true);

void ProcessorHeld (benchmark::State& state)
{
    const bool vuzo = state.range (0) != 0;
    const auto names = bench::ContentRoot::get().fourSources (64);
    auto p = bench::makeProcessor (sampleRate, blockSize);
    bench::loadFourSources (&state, *p, names);
    bench::allEffectsOn (*p, vuzo);

    juce::AudioBuffer<float> buffer (bench::channelsOf (*p), blockSize);
    buffer.clear();
    auto notes = sixteenNotes (-1, 0);
    p->processBlock (buffer, notes);
    renderFor (*p, buffer, 1.0);
    bench::requireFourSourcesSounding (&state, *p, buffer);
    if (p->getSynth().getInstrument().getNumSoundingVoices() != numVoices)
        bench::fail (&state, "not all sixteen voices sound");

    constexpr double seconds = 10.0;
    double cpu = 0.0;
    for (auto _ : state)
        cpu += renderFor (*p, buffer, seconds);
    reportShare (state, cpu, seconds * (double) state.iterations());
}
BENCHMARK (ProcessorHeld)->Arg (0)->Arg (1)->ArgName ("vuzo")->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true);

void ProcessorIdle (benchmark::State& state)
{
    const bool played = state.range (0) != 0;
    const auto names = bench::ContentRoot::get().fourSources (64);
    auto p = bench::makeProcessor (sampleRate, blockSize);
    bench::loadFourSources (&state, *p, names);
    bench::allEffectsOn (*p, false);

    juce::AudioBuffer<float> buffer (bench::channelsOf (*p), blockSize);
    if (played)
    {
        buffer.clear();
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        p->processBlock (buffer, on);
        renderFor (*p, buffer, 0.5);
        bench::requireFourSourcesSounding (&state, *p, buffer);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        p->processBlock (buffer, off);
        renderFor (*p, buffer, 30.0); // release, echoes and reverb tails die away
    }
    else
    {
        renderFor (*p, buffer, 1.0);
    }

    constexpr double seconds = 20.0;
    double cpu = 0.0;
    for (auto _ : state)
        cpu += renderFor (*p, buffer, seconds);
    reportShare (state, cpu, seconds * (double) state.iterations());
}
BENCHMARK (ProcessorIdle)->Arg (0)->Arg (1)->ArgName ("after_note")->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true);

void Onsets (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const bool effects = state.range (1) != 0;
    constexpr int block = 64;
    constexpr int runs = 20;
    const auto names = bench::ContentRoot::get().fourSources (1024);
    // Every partial of every note sounds: the highest one stays below 0.45 of the rate.
    const int firstNote = rate > 50000.0 ? 13 : 1;

    double worstCpu = 0.0, worstWall = 0.0;
    std::vector<double> runWorstCpu;
    for (auto _ : state)
    {
        for (int run = 0; run < runs; ++run)
        {
            auto p = bench::makeProcessor (rate, block);
            bench::loadFourSources (&state, *p, names);
            if (effects)
                bench::allEffectsOn (*p, false);
            juce::AudioBuffer<float> buffer (bench::channelsOf (*p), block);
            renderFor (*p, buffer, 0.1);

            double runWorst = 0.0;
            const int blocks = (int) (0.5 * rate / block);
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                auto midi = b == 0 ? sixteenNotes (firstNote, 1, 17) : juce::MidiBuffer();
                const auto w0 = std::chrono::steady_clock::now();
                const double t0 = bench::threadSeconds();
                p->processBlock (buffer, midi);
                const double cpu = bench::threadSeconds() - t0;
                const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - w0).count();
                runWorst = std::max (runWorst, cpu);
                worstWall = std::max (worstWall, wall);
            }
            bench::requireFourSourcesSounding (&state, *p, buffer);
            worstCpu = std::max (worstCpu, runWorst);
            runWorstCpu.push_back (runWorst);
        }
    }

    const double duration = block / rate;
    state.counters["worst_block_cpu_fraction"] = worstCpu / duration;
    state.counters["median_run_worst_cpu_fraction"] = bench::median (runWorstCpu) / duration;
    state.counters["worst_block_wall_fraction"] = worstWall / duration;
}
BENCHMARK (Onsets)->ArgsProduct ({ { 48000, 96000 }, { 0, 1 } })->ArgNames ({ "rate", "effects" })->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace

int main (int argc, char** argv)
{
    bench::ContentRoot::get();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
