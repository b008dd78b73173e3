// An instance whose last note has died away, with every effect on, renders exact silence: the
// idle rack does not run. The CPU time of those blocks is printed for the record; the speed goal
// itself is a benchmark's (bench_voices, ProcessorIdle).

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <ctime>

#include "HostSupport.h"

using namespace lumivane::host;

namespace
{
// Plays one note through five enabled effects, renders until the tails are gone, then checks and
// times 20 more seconds of audio. The phases share one instance and one buffer, so their order
// matters: the silence means something only after the note has sounded and been released. A
// misspelt parameter name fails the test instead of quietly leaving an effect off.
void set (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
{
    for (auto* p : instance.getParameters())
        if (p->getName (256) == name)
        {
            p->setValueNotifyingHost (normalised);
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

// Counts CPU time of the calling thread only, so waiting and work on other threads stay out of the
// figure.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

TEST (Vst3Host, SilenceAfterANoteIsExactWithEveryEffectOn)
{
    Host host;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto instance = host.create (rate, block);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, block);

    for (const char* prefix : { "MFX_DS", "MFX_CHR", "MFX_DLY", "MFX_RVB", "MFX_SHM" })
    {
        set (*instance, juce::String (prefix) + " Enable", 1.0f);
        set (*instance, juce::String (prefix) + " Mix", 0.4f);
    }

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), block);
    const auto render = [&] (double seconds, const juce::MidiBuffer& first, float& peak) {
        peak = 0.0f;
        // Rounds down to whole blocks: 0.5 s is 46.875 blocks, so 46 are rendered, while 12 s and
        // 20 s give exactly 1125 and 1875.
        const int blocks = (int) (seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            // The events go into the first block only; repeating them would start or release the
            // note again in each block.
            juce::MidiBuffer midi (b == 0 ? first : juce::MidiBuffer());
            instance->processBlock (buffer, midi);
            for (int c = 0; c < instance->getTotalNumOutputChannels(); ++c)
                peak = juce::jmax (peak, buffer.getMagnitude (c, 0, block));
        }
    };

    float peak = 0.0f;
    juce::MidiBuffer on, off;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    render (0.5, on, peak);
    EXPECT_GT (peak, 1.0e-3f) << "the note sounds";
    render (12.0, off, peak); // release, echoes and reverb tails

    const double t0 = threadSeconds();
    render (20.0, {}, peak);
    // CPU seconds per second of audio: 0.1 s spent on the 20 s gives 0.005, printed as 0.500 %.
    const double share = (threadSeconds() - t0) / 20.0;
    // render resets peak on entry, so this covers the last 20 s alone, and even a tiny residue
    // fails it.
    EXPECT_EQ (peak, 0.0f) << "20 s after the tails, every sample is exactly 0";
    std::printf ("20 s of silence after a note, every effect on: %.3f %% of one core (CPU time of the rendering thread)\n", 100.0 * share);
    instance->releaseResources();
}
