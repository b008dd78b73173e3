// Sixteen held voices on the interim spectral voice at 48 kHz in 512-sample blocks: the voices'
// own per-sample work (modulation ticks, glide, VCA, pan, scope) per voice-sample, and the
// real-time factor of whole processor blocks. Built as bench_voices; run it from the build folder.
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = 16;

void holdSixteenNotes (quarn::VoiceManager& voices)
{
    for (int i = 0; i < numVoices; ++i)
        voices.noteOn (i % 16, 36 + 3 * i, 100, 0);
}

void VoicesOnly (benchmark::State& state)
{
    VedudIzura::MorphKit kit ("/factory/", "/user/");
    kit.set_mix_freq (sampleRate);
    quarn::VoiceManager voices (nullptr, &kit, &kit.render_area);
    voices.setPolyphony (1);
    voices.prepare (sampleRate, blockSize);
    holdSixteenNotes (voices);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.clear();
        voices.renderVoices (buffer, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const double voiceSamples = (double) state.iterations() * numVoices * blockSize;
    state.counters["ns_per_voice_sample"] = benchmark::Counter (voiceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK (VoicesOnly)->Unit (benchmark::kMicrosecond);

void ProcessorBlock (benchmark::State& state)
{
    TavorineAudioProcessor processor;
    processor.setPlayConfigDetails (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + 3 * i, (juce::uint8) 100), 0);
    buffer.clear();
    processor.processBlock (buffer, midi);

    juce::MidiBuffer none;
    for (auto _ : state)
    {
        buffer.clear();
        processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["sounding_voices"] = processor.getSynth().getInstrument().getNumSoundingVoices();
    // Seconds of audio rendered per second of wall time.
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK (ProcessorBlock)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
