// The first three rack effects on stereo noise at 48 kHz, in host-sized blocks. The figure
// "realtime_factor" is seconds of audio processed per second of wall time.
#include "EffectBenchSupport.h"
#include "effects/ChorusProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DistortionProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace
{
using namespace effects_bench;

constexpr juce::int64 noiseSeed = 7;

void distortion (benchmark::State& state)
{
    runEffect<quarn::DistortionProcessor> (state, "MFX_DS", { { " mode", 3.0f }, { " overdrive", 0.6f }, { " mix", 0.7f }, { " gain", 6.0f } }, noiseSeed);
}

void distortionWaveshaper (benchmark::State& state)
{
    runEffect<quarn::DistortionProcessor> (state, "MFX_DS", { { " mode", 20.0f }, { " overdrive", 0.6f }, { " mix", 0.7f } }, noiseSeed);
}

void chorus (benchmark::State& state)
{
    runEffect<quarn::ChorusProcessor> (state, "MFX_CHR", { { " mix", 0.5f }, { " depth", 50.0f }, { " level", 60.0f }, { " hicut", 4000.0f } }, noiseSeed);
}

void delay (benchmark::State& state)
{
    runEffect<quarn::DelayProcessor> (state, "MFX_DLY", { { " mix", 0.4f }, { " feedback", 60.0f }, { " delay left", 350.0f }, { " delay right", 500.0f } }, noiseSeed);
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
