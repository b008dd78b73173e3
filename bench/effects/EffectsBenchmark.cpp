// The first three rack effects on stereo noise at 48 kHz, in host-sized blocks. The figure
// "realtime_factor" is seconds of audio processed per second of wall time.
#include "core/MidiControllerMap.h"
#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct Noise
{
    explicit Noise (int n) : left ((size_t) n), right ((size_t) n)
    {
        juce::Random random (7);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
            right[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        }
    }

    std::vector<float> left, right;
};

template <typename Effect>
void run (benchmark::State& state, const char* prefix, std::initializer_list<std::pair<const char*, float>> settings)
{
    const int block = (int) state.range (0);
    quarn::MidiControllerMap map;
    Effect fx;
    fx.init_parameters (nullptr, map, prefix);
    for (const auto& [suffix, value] : settings)
        fx.parameterChanged (juce::String (prefix) + suffix, value);
    fx.prepare (sampleRate, block);

    const Noise input (block);
    std::vector<float> left ((size_t) block), right ((size_t) block);

    for (auto _ : state)
    {
        fx.processStereo (input.left.data(), input.right.data(), left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    const auto seconds = (double) state.iterations() * block / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * block);
}

void distortion (benchmark::State& state)
{
    run<quarn::DistortionProcessor> (state, "MFX_DS", { { " mode", 3.0f }, { " overdrive", 0.6f }, { " mix", 0.7f }, { " gain", 6.0f } });
}

void distortionWaveshaper (benchmark::State& state)
{
    run<quarn::DistortionProcessor> (state, "MFX_DS", { { " mode", 20.0f }, { " overdrive", 0.6f }, { " mix", 0.7f } });
}

void chorus (benchmark::State& state)
{
    run<quarn::ChorusProcessor> (state, "MFX_CHR", { { " mix", 0.5f }, { " depth", 50.0f }, { " level", 60.0f }, { " hicut", 4000.0f } });
}

void delay (benchmark::State& state)
{
    run<quarn::DelayProcessor> (state, "MFX_DLY", { { " mix", 0.4f }, { " feedback", 60.0f }, { " delay left", 350.0f }, { " delay right", 500.0f } });
}
} // namespace

BENCHMARK (distortion)->Arg (64)->Arg (512);
BENCHMARK (distortionWaveshaper)->Arg (512);
BENCHMARK (chorus)->Arg (64)->Arg (512);
BENCHMARK (delay)->Arg (64)->Arg (512);

// The rack benchmarks build a whole processor, which wants the framework's message manager.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
