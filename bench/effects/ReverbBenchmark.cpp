// The reverbs alone and the whole rack (distortion, chorus, delay, reverb, output filters) on
// stereo noise at 48 kHz, once with each reverb type. "realtime_factor" is seconds of audio
// processed per second of wall time.
#include "EffectBenchSupport.h"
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
using namespace effects_bench;

// A fixed seed gives the same noise in each run, so the plate, the Vuzo reverb and the rack hear
// identical samples at equal block sizes.
constexpr juce::int64 noiseSeed = 11;

void plateReverb (benchmark::State& state)
{
    // Each suffix keeps its leading space because runEffect appends it directly to the prefix:
    // "MFX_RVB" and " mix" give "MFX_RVB mix".
    runEffect<quarn::Reverb_processor> (state, "MFX_RVB", { { " mix", 0.5f }, { " lowcut", 0.1f }, { " decay", 0.8f }, { " predelay", 0.2f } }, noiseSeed);
}

void vuzoReverb (benchmark::State& state)
{
    runEffect<quarn::Shimmer_processor> (state, "MFX_SHM", { { " enable", 1.0f }, { " mix", 0.5f }, { " texture", 0.9f }, { " spread", 0.5f } }, noiseSeed);
}

// Argument 0: host block size; argument 1: 0 for the plate reverb, 1 for the Vuzo reverb.
void wholeRack (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool vuzo = state.range (1) != 0;

    TavorineAudioProcessor processor;
    // Keeps the processor's own channel counts and sets only the rate and block size, the same
    // pair that prepareToPlay then receives.
    processor.setPlayConfigDetails (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    // Takes values in the parameter's own units, such as 50 for the delay feedback, and maps them
    // to the 0 to 1 range that setValueNotifyingHost expects.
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
    const StereoNoise input (block, noiseSeed);
    juce::AudioBuffer<float> buffer (2, block);
    // Stays empty: no notes are sent, so the noise is the only signal handed to render.
    const juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // render works in place, so the noise is copied in afresh each time; otherwise the rack
        // would process its own previous output. Both copies count towards the measured time.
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
// Each pair is block size, then reverb type. At 48 kHz, 64 samples last about 1.33 ms and 512
// about 10.67 ms.
BENCHMARK (wholeRack)->Args ({ 64, 0 })->Args ({ 64, 1 })->Args ({ 512, 0 })->Args ({ 512, 1 });
