// The arpeggiator of a freshly inserted plug-in, heard through the host: it plays what its
// parameters show, and a saved and reloaded instance plays the same.

#include "HostSupport.h"

#include "support/Onsets.h"

#include <chrono>
#include <thread>

using namespace lumivane::host;
using namespace lumivane::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
const std::vector<int> chord { 60, 64, 67 };

// Sets a choice parameter to an entry, as a host's generic editor does.
void choose (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& entry)
{
    if (auto* parameter = parameterNamed (instance, name))
    {
        parameter->setValueNotifyingHost (parameter->getValueForText (entry));
        EXPECT_EQ (parameter->getCurrentValueAsText(), entry) << name;
    }
}

std::unique_ptr<juce::AudioPluginInstance> prepared (Host& host)
{
    auto instance = host.create (rate, block);
    if (instance != nullptr)
        instance->prepareToPlay (rate, block);
    return instance;
}

// Channel 0 of `samples` samples; the C-E-G chord is held from the first one when asked.
std::vector<float> render (juce::AudioPluginInstance& instance, int samples, bool chordHeld)
{
    std::vector<float> out;
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    for (int done = 0; done < samples; done += block)
    {
        const int n = std::min (block, samples - done);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        if (chordHeld && done == 0)
            for (int note : chord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}
// The sources that the slots name reach the voices some time after they are chosen: an instance
// idles a second before it plays, as a host does between loading a project and playing it, so
// that every note sounds with the same source.
void settle (juce::AudioPluginInstance& instance)
{
    for (int i = 0; i < 94; ++i)
    {
        render (instance, block, false);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
} // namespace

TEST (Vst3HostArpeggiator, AFreshInstancePlaysTheHeldChordAtItsDivision)
{
    Host host;
    auto instance = prepared (host);
    ASSERT_NE (instance, nullptr);
    choose (*instance, "ARP Enable", "On");
    choose (*instance, "ARP Division", "1/4");
    settle (*instance);

    // 120 bpm: a note every 6000 samples, 28 in 3.5 s, walking up the chord.
    const auto audio = render (*instance, 168000, true);
    const auto onsets = findOnsets (audio.data(), (int) audio.size());
    ASSERT_EQ (onsets.size(), 28u);
    const auto notes = notesAtOnsets (audio.data(), (int) audio.size(), onsets, rate);
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        SCOPED_TRACE (testing::Message() << "note " << k << " at " << onsets[k]);
        EXPECT_NEAR (onsets[k] - onsets[0], 6000 * (int) k, 64);
        EXPECT_EQ (notes[k], chord[k % chord.size()]);
    }
    instance->releaseResources();
}

TEST (Vst3HostArpeggiator, AFreshStateLoadedIntoAnotherFreshInstanceRendersTheSame)
{
    Host host;
    auto saved = prepared (host);
    auto loaded = prepared (host);
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (loaded, nullptr);

    // The host hands a parameter change to the processor with the next block, so the saved
    // instance runs a silent block before its state is taken.
    choose (*saved, "ARP Enable", "On");
    render (*saved, block, false);
    setComponentState (*loaded, componentState (*saved));
    EXPECT_EQ (parameterNamed (*loaded, "ARP Enable")->getCurrentValueAsText(), "On");

    settle (*saved);
    settle (*loaded);

    const auto first = render (*saved, 96000, true);
    const auto second = render (*loaded, 96000, true);
    ASSERT_GT (findOnsets (first.data(), (int) first.size()).size(), 4u);
    EXPECT_TRUE (first == second);
    saved->releaseResources();
    loaded->releaseResources();
}
