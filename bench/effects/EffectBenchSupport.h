#pragma once

#include "core/MidiControllerMap.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace effects_bench
{
constexpr double sampleRate = 48000.0;

struct StereoNoise
{
    StereoNoise (int n, juce::int64 seed) : left ((size_t) n), right ((size_t) n)
    {
        juce::Random random (seed);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
            right[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        }
    }

    std::vector<float> left, right;
};

// Seconds of audio per second of wall time, and samples per second.
inline void report (benchmark::State& state, int block)
{
    const auto seconds = (double) state.iterations() * block / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * block);
}

// One effect registered without a tree, set up and prepared, on stereo noise in blocks of
// state.range (0), out of place.
template <typename Effect>
void runEffect (benchmark::State& state, const char* prefix, std::initializer_list<std::pair<const char*, float>> settings,
                juce::int64 noiseSeed)
{
    const int block = (int) state.range (0);
    quarn::MidiControllerMap map;
    auto fx = std::make_unique<Effect>(); // the reverbs are too large for the stack
    fx->init_parameters (nullptr, map, prefix);
    for (const auto& [suffix, value] : settings)
        fx->parameterChanged (juce::String (prefix) + suffix, value);
    fx->prepare (sampleRate, block);

    const StereoNoise input (block, noiseSeed);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (auto _ : state)
    {
        fx->processStereo (input.left.data(), input.right.data(), left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    report (state, block);
}
} // namespace effects_bench
