#include "AudioThreadRun.h"
#include "support/ProcessorHarness.h"

#include "keyboard/TouchDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
// Plays the on-screen keyboard on the message thread as a user would: three fingers down, moving,
// resting through refreshes and lifting, and now and then a self-test panic (2048 note-offs and a
// new set-up) that the next block carries whole.
struct KeyboardPlayer
{
    explicit KeyboardPlayer (quarn::Synth& synth) : engine (synth.getFretlessEngine()), dispatcher (synth.getFretlessController()) {}

    void step()
    {
        if (panicInFlight)
        {
            const juce::ScopedLock guard (engine.midiLock);
            if (engine.midiBuffer.isEmpty())
            {
                panicInFlight = false;
                ++panicsDelivered; // a block took the whole burst
            }
        }

        const int phase = calls.fetch_add (1) % 40;
        if (phase == 0)
            for (int i = 0; i < 3; ++i)
                dispatcher.touchesDown (&pointers[i], 0, 0.1f + 0.3f * (float) i, 0.5f);
        else if (phase < 30)
            dispatcher.touchesDown (&pointers[phase % 3], 1, 0.1f + 0.3f * (float) (phase % 3) + 0.002f * (float) phase, 0.3f);
        else if (phase == 30)
            for (int i = 0; i < 3; ++i)
                dispatcher.touchesUp (&pointers[i]);
        else if (phase == 35)
        {
            engine.fingersDownCount = -1; // inconsistent: the self test answers with the panic
            Fretless_selfTest (engine);
            panicInFlight = true;
        }

        if (phase % 4 == 1)
            dispatcher.refresh();
        dispatcher.drainMidi();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    Fretless_state& engine;
    TouchDispatcher dispatcher;
    int pointers[3] {};
    std::atomic<int> calls { 0 };
    bool panicInFlight = false;
    int panicsDelivered = 0;
};

// Holds the audio thread back until the keyboard has taken a step for every second block, so a
// fast render cannot finish before the keyboard has played its panic and seen a block take it.
void keepPaceWith (const KeyboardPlayer& keyboard, int block)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (keyboard.calls.load() < block / 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (100));
}
} // namespace

// Blocks after the first never allocate: notes, controllers, keyboard MIDI with panic bursts
// and host tempo included.
TEST (RealTime, NoHeapAllocationOnTheAudioThreadAfterTheFirstBlock)
{
    for (const int blockSize : { 64, 512, 1024 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorHarness h (48000.0, blockSize);
        ChangingTempoPlayHead playHead;
        h.processor->setPlayHead (&playHead);
        KeyboardPlayer keyboard (h.processor->getSynth());

        const auto allocationsAfterFirst = allocationsAfterFirstBlock (
            h, 200, blockSize,
            [&] (int block, juce::MidiBuffer& midi) {
                keepPaceWith (keyboard, block);
                fillBlockMidi (midi, block, blockSize);
            },
            [] (int, const juce::AudioBuffer<float>&) {}, [&] { keyboard.step(); });
        h.processor->setPlayHead (nullptr);

        EXPECT_EQ (allocationsAfterFirst, 0u);
        EXPECT_GT (keyboard.panicsDelivered, 0);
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
