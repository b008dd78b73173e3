// Loads the built "Lumivane Studio.vst3" through JUCE's VST3 host and checks what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include "support/GoldenParameterIds.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include "HostSupport.h"

using namespace lumivane::host;

// Each test builds its own Host and fresh instances, so none depends on what another left behind.
// The checks start with the scanned description, then go through the live instance: buses,
// parameters, saved state and rendered blocks. The state test passes blocks between two instances
// through componentState and setComponentState, which strip and add the host's XML wrapping.
TEST (Vst3Host, DescriptionIsWhatTheHostLists)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    Host host;
    // When the scan finds nothing, the count is 0 and the description stays default, so this has
    // to hold before the fields mean anything.
    ASSERT_EQ (host.descriptionCount, 1);
    const auto& d = host.description;
    EXPECT_EQ (d.name, "Lumivane Studio");
    EXPECT_EQ (d.manufacturerName, "Sarvik");
    EXPECT_EQ (d.version, "1.1.4");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
}

TEST (Vst3Host, BusesTailAndMidi)
{
    Host host;
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getBusCount (false), 1);
    ASSERT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The sidechain is an auxiliary bus, not a main input.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (instance->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::BusInfo info {};
    // The bus type is read from the VST3 component itself, whose BusInfo carries it.
    ASSERT_EQ (component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ (info.busType, Steinberg::Vst::kAux);
    // info still holds the input bus's answer here, so the call must succeed before the type is
    // read again.
    ASSERT_EQ (component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, info), Steinberg::kResultOk);
    EXPECT_EQ (info.busType, Steinberg::Vst::kMain);
    // Notes travel on event buses, which the instance's getBusCount leaves out because it counts
    // audio buses.
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput), 1);

    EXPECT_NEAR (instance->getTailLengthSeconds(), 2.0, 1e-9);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getNumPrograms(), 0);
}

TEST (Vst3Host, ParameterListEndsWithBypassThenMidiControllers)
{
    Host host;
    auto instance = host.create();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    // -1 stands for not found, and the checks for a negative index below keep the first match when
    // a name occurs again.
    int bypass = -1, firstController = -1;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName (64);
        if (name == "Bypass" && bypass < 0)
            bypass = i;
        if (name.startsWith ("MIDI CC") && firstController < 0)
            firstController = i;
    }

    // Indices start at 0, so Bypass sits at the number of parameters before it: three ids would
    // fill 0 to 2 and put it at 3.
    ASSERT_GE (bypass, 0);
    EXPECT_TRUE (instance->getBypassParameter() != nullptr);
    // The synthesiser's own parameters come first, in their registration order.
    EXPECT_EQ (bypass, (int) lumivane::test::goldenParameterIds().size());
    EXPECT_EQ (parameters[0]->getName (64), "MM Row");
    // A list without controller parameters is accepted; only their place after Bypass is checked.
    if (firstController >= 0)
        EXPECT_GT (firstController, bypass);
}

TEST (Vst3Host, StateRoundTripsBetweenInstancesAndCorruptBlocksChangeNothing)
{
    Host host;
    auto first = host.create();
    auto second = host.create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto state = componentState (*first);
    // Eight bytes are just the header, a four-character mark and a 32-bit length, so a block with
    // a document is longer.
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (state.getData()), 4), "VC2!");
    auto document = documentOf (state);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("lumivane2_preset"));

    // Loaded into another instance and saved from there, the state loads back to the same document.
    setComponentState (*second, state);
    const auto loaded = componentState (*second);
    auto restored = documentOf (loaded);
    ASSERT_NE (restored, nullptr);
    setComponentState (*first, loaded);
    auto again = documentOf (componentState (*first));
    ASSERT_NE (again, nullptr);
    // Both documents were saved after a load, so the first save may differ from them. Passing
    // false makes attribute order count too.
    EXPECT_TRUE (again->isEquivalentTo (restored.get(), false));

    const auto before = componentState (*second);
    // The front half keeps the mark, but its document breaks off before the closing tag.
    juce::MemoryBlock corrupt (state.getData(), state.getSize() / 2);
    setComponentState (*second, corrupt);
    const char garbage[] = "VC2!\x10\x00\x00\x00<lumivane2_pre";
    // The length field says 16, but only 15 bytes follow it, the final zero included. sizeof gives
    // all 23 bytes, where a string length would stop at the first embedded zero.
    setComponentState (*second, juce::MemoryBlock (garbage, sizeof (garbage)));
    EXPECT_EQ (componentState (*second), before);
}

TEST (Vst3Host, RendersBlocksWithMidi)
{
    Host host;
    auto instance = host.create (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 256);
    for (int block = 0; block < 20; ++block)
    {
        // processBlock works in place, so without this the last block's output would come back as
        // sidechain input.
        buffer.clear();
        juce::MidiBuffer midi;
        // Offsets count samples within the block: the note starts at 256 + 17 = 273 and ends at
        // 2560 + 3 = 2563 of the 5120 rendered.
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17);
        if (block == 10)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 3);
        instance->processBlock (buffer, midi);

        for (int c = 0; c < instance->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }
    instance->releaseResources();
}
