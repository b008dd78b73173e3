#include "AudioThreadRun.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using lumivane::test::allocationsAfterFirstBlock;
using lumivane::test::CountAllocations;
using lumivane::test::ProcessorHarness;

namespace
{
// A fixed MIDI pattern per block: notes starting and ending at various offsets, controllers,
// pitch bend and pressure, so the render splits blocks and the instrument sees every kind.
void fillBlockMidi (juce::MidiBuffer& midi, int block, int blockSize)
{
    midi.clear();
    const int note = 48 + (block * 7) % 24;
    midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, note, (juce::uint8) 100), (block * 13) % blockSize);
    midi.addEvent (juce::MidiMessage::noteOff (1 + (block + 15) % 16, 48 + ((block - 1) * 7 + 24) % 24), (block * 29) % blockSize);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, (block * 512) % 16384), 40);
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, block % 128), 41);
}
struct ChangingTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (100.0 + (calls++ % 5));
        return info;
    }

    mutable int calls = 0;
};
} // namespace

// Blocks after the first never allocate: notes, controllers, keyboard MIDI and host tempo included.
TEST (RealTime, NoHeapAllocationOnTheAudioThreadAfterTheFirstBlock)
{
    for (const int blockSize : { 64, 512, 1024 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorHarness h (48000.0, blockSize);
        ChangingTempoPlayHead playHead;
        h.processor->setPlayHead (&playHead);
        auto& keyboard = h.processor->getSynth().getFretlessEngine();

        const auto allocationsAfterFirst = allocationsAfterFirstBlock (h, 200, blockSize, [&] (int block, juce::MidiBuffer& midi) {
            fillBlockMidi (midi, block, blockSize);
            const juce::SpinLock::ScopedLockType guard (keyboard.lock);
            keyboard.pendingMidi.addEvent (juce::MidiMessage::noteOn (5, 70, (juce::uint8) 80), 1);
        });
        h.processor->setPlayHead (nullptr);

        EXPECT_EQ (allocationsAfterFirst, 0u);
    }
}

TEST (RealTime, CounterSeesAllocations)
{
    volatile std::size_t size = 100;
    std::size_t counted = 0;
    {
        const CountAllocations counter;
        std::vector<int> v (size);
        v[0] = 1;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
        counted = counter.count();
    }
    EXPECT_GE (counted, 2u);
}

// Sixteen held voices with bends and pressure, a stolen voice every block, and engine rebuilds
// ("polyphony", "midi mode", bend ranges) asked for on another thread and run on the audio thread.
TEST (RealTime, HeldVoicesAndEngineRebuildsNeverAllocate)
{
    ProcessorHarness h (48000.0, 256);
    auto& synth = h.processor->getSynth();

    const auto allocationsAfterFirst = allocationsAfterFirstBlock (h, 300, 256, [&] (int block, juce::MidiBuffer& midi) {
        if (block == 0)
            for (int n = 0; n < 16; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1 + n % 16, 40 + n, (juce::uint8) 90), n);
        midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, 60 + block % 24, (juce::uint8) 100), 5);
        midi.addEvent (juce::MidiMessage::pitchWheel (1 + block % 16, (block * 331) % 16384), 64);
        midi.addEvent (juce::MidiMessage::channelPressureChange (1 + block % 16, block % 128), 100);
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + block % 16, 64, (block % 20) < 10 ? 127 : 0), 130);

        if (block % 50 == 25)
        {
            synth.setPolyphony ((float) ((block / 50) % 2));
            synth.setMidiMode ((float) ((block / 100) % 2));
            synth.setBendUp ((float) (2 + block % 7));
            synth.setBendDown ((float) (2 + block % 5));
        }

    });
    EXPECT_EQ (allocationsAfterFirst, 0u);
}
