// The reverbs alone and the whole rack (distortion, chorus, delay, reverb, output filters) on
// stereo noise at 48 kHz, once with each reverb type. "realtime_factor" is seconds of audio
// processed per second of wall time.
#include "core/MidiControllerMap.h"
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct StereoNoise
{
    explicit StereoNoise (int n) : left ((size_t) n), right ((size_t) n)
    {
        juce::Random random (11);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
            right[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        }
    }

    std::vector<float> left, right;
};

void report (benchmark::State& state, int block)
{
    const auto seconds = (double) state.iterations() * block / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * block);
}

template <typename Effect>
void reverbAlone (benchmark::State& state, const char* prefix, std::initializer_list<std::pair<const char*, float>> settings)
{
    const int block = (int) state.range (0);
    quarn::MidiControllerMap map;
    auto fx = std::make_unique<Effect>();
    fx->init_parameters (nullptr, map, prefix);
    for (const auto& [suffix, value] : settings)
        fx->parameterChanged (juce::String (prefix) + suffix, value);
    fx->prepare (sampleRate, block);

    const StereoNoise input (block);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (auto _ : state)
    {
        fx->processStereo (input.left.data(), input.right.data(), left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    report (state, block);
}

void plateReverb (benchmark::State& state)
{
    reverbAlone<quarn::Reverb_processor> (state, "MFX_RVB", { { " mix", 0.5f }, { " lowcut", 0.1f }, { " decay", 0.8f }, { " predelay", 0.2f } });
}

void vuzoReverb (benchmark::State& state)
{
    reverbAlone<quarn::Shimmer_processor> (state, "MFX_SHM", { { " enable", 1.0f }, { " mix", 0.5f }, { " texture", 0.9f }, { " spread", 0.5f } });
}

// Argument 0: host block size; argument 1: 0 for the plate reverb, 1 for the Vuzo reverb.
void wholeRack (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool vuzo = state.range (1) != 0;

    TavorineAudioProcessor processor;
    processor.setPlayConfigDetails (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    auto setPlain = [&] (const char* id, float value) {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    setPlain ("MFX_DS enable", 1.0f);
    setPlain ("MFX_DS mix", 0.5f);
    setPlain ("MFX_DS overdrive", 0.4f);
    setPlain ("MFX_CHR enable", 1.0f);
    setPlain ("MFX_CHR mix", 0.4f);
    setPlain ("MFX_DLY enable", 1.0f);
    setPlain ("MFX_DLY mix", 0.3f);
    setPlain ("MFX_DLY feedback", 50.0f);
    setPlain ("MFX_RVB enable", 1.0f);
    setPlain ("MFX_RVB mix", 0.4f);
    setPlain ("MFX_RVB lowcut", 0.1f);
    setPlain ("MFX_SHM mix", 0.4f);
    setPlain ("MFX reverb type", vuzo ? 1.0f : 0.0f);

    auto& synth = processor.getSynth();
    const StereoNoise input (block);
    juce::AudioBuffer<float> buffer (2, block);
    const juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, input.left.data(), block);
        buffer.copyFrom (1, 0, input.right.data(), block);
        synth.render (buffer, midi, 0, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    report (state, block);
}
} // namespace

BENCHMARK (plateReverb)->Arg (64)->Arg (512);
BENCHMARK (vuzoReverb)->Arg (64)->Arg (512);
BENCHMARK (wholeRack)->Args ({ 64, 0 })->Args ({ 64, 1 })->Args ({ 512, 0 })->Args ({ 512, 1 });
