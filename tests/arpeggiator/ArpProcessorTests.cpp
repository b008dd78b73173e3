#include "ArpTestRig.h"

#include "support/ProcessorHarness.h"

#include <atomic>
#include <thread>

using namespace lumivane::test;

namespace
{
void set (TavorineAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The MIDI the engine played this block (what the instrument received), at absolute positions.
void drainPlayed (TavorineAudioProcessor& p, std::int64_t blockStart, std::vector<ArpEvent>& into)
{
    p.getMidiMonitorQueue().drain ([&] (const juce::MidiMessage& m) {
        const auto* data = m.getRawData();
        into.push_back ({ blockStart + (std::int64_t) m.getTimeStamp(), { data, data + m.getRawDataSize() } });
    });
}
} // namespace

// The pattern in the MIDI that the processor hands the instrument (its MIDI monitor), to the
// sample; ArpFreshInstanceTests hears it in the audio.
TEST (ArpThroughTheProcessor, AHeldChordPlaysThePatternAtItsTimes)
{
    ProcessorHarness h (48000.0, 512);
    auto& p = *h.processor;
    set (p, "ARP enabled", 1);
    set (p, "ARP division", 6); // 1/4 at 120 bpm: 6000 samples
    set (p, "ARP octave", 1);

    std::vector<ArpEvent> played;
    for (int block = 0; block < 80; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (int note : { 64, 60, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 100);
        h.process (512, midi);
        drainPlayed (p, block * 512, played);
    }

    std::vector<std::pair<std::int64_t, int>> ons;
    int markers = 0;
    for (const auto& e : played)
    {
        if (e.isNoteOn())
            ons.push_back ({ e.position, e.note() });
        markers += e.isMarker() ? 1 : 0;
    }
    // The pattern starts at the first sample of the block that brought the chord.
    const std::vector<std::pair<std::int64_t, int>> expected { { 0, 60 }, { 6000, 64 }, { 12000, 67 }, { 18000, 72 },
                                                               { 24000, 76 }, { 30000, 79 }, { 36000, 60 } };
    EXPECT_EQ (ons, expected);
    EXPECT_EQ (markers, 7);
}

TEST (ArpThroughTheProcessor, HostTempoRetimesThePattern)
{
    struct FixedTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (90.0);
            return info;
        }
    } playHead;

    ProcessorHarness h (48000.0, 512);
    auto& p = *h.processor;
    p.setPlayHead (&playHead);
    set (p, "ARP enabled", 1);
    set (p, "ARP division", 12); // one beat: 32000 samples at 90 bpm

    std::vector<ArpEvent> played;
    for (int block = 0; block < 200; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        h.process (512, midi);
        drainPlayed (p, block * 512, played);
    }
    p.setPlayHead (nullptr);
    EXPECT_EQ (noteOnPositions (played), (std::vector<std::int64_t> { 512, 512 + 32000, 512 + 64000, 512 + 96000 }));
}

// "ARP enabled" flips on another thread while the audio thread plays a chord that comes and goes.
TEST (ArpConcurrency, TogglingEnabledDuringPlaybackLeavesNoHangingNote)
{
    ProcessorHarness h (48000.0, 256);
    auto& p = *h.processor;
    set (p, "ARP enabled", 1);
    set (p, "ARP division", 0); // 1/32: busy
    set (p, "ARP ratchet", 2);
    set (p, "ARP chance", 0.5f);
    set (p, "ARP octave", 2);

    auto* enabled = p.getValueTreeState().getParameter ("ARP enabled");
    std::atomic<bool> togglesDone { false };
    std::vector<ArpEvent> played;
    played.reserve (1 << 20);
    size_t tailStart = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (h.numChannels(), 256);
        juce::MidiBuffer midi;
        std::int64_t now = 0;
        const auto block = [&] {
            buffer.clear();
            p.processBlock (buffer, midi);
            drainPlayed (p, now, played);
            midi.clear();
            now += 256;
        };

        for (int i = 0; ! togglesDone.load(); ++i)
        {
            if (i % 24 == 0)
                for (int note : { 48, 55, 60, 63 })
                    midi.addEvent (juce::MidiMessage::noteOn (1 + (note % 3), note, (juce::uint8) 90), (i * 7) % 256);
            if (i % 24 == 17)
                for (int note : { 48, 55, 60, 63 })
                    midi.addEvent (juce::MidiMessage::noteOff (1 + (note % 3), note), (i * 11) % 256);
            block();
        }

        // The last toggle is served at the start of this block: what sounded before it is
        // released with the voices. From here on every note must end.
        tailStart = played.size();
        for (int note : { 48, 55, 60, 63 })
            midi.addEvent (juce::MidiMessage::noteOff (1 + (note % 3), note), 0);
        for (int i = 0; i < 400; ++i)
            block();
    });

    std::thread toggler ([&] {
        for (int i = 0; i < 1000; ++i)
        {
            enabled->setValueNotifyingHost (i % 2 == 0 ? 0.0f : 1.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
        togglesDone.store (true);
    });

    toggler.join();
    audio.join();

    ASSERT_TRUE (p.getSynth().getArpeggiator().isEnabled());
    const std::vector<ArpEvent> tail (played.begin() + (std::ptrdiff_t) tailStart, played.end());
    for (const auto& [on, off] : notePairs (tail))
        EXPECT_NE (off, -1) << "note-on at " << on << " never ends";
    EXPECT_EQ (p.getSynth().getArpeggiator().getNumPendingEvents(), 0);
    EXPECT_EQ (p.getSynth().getArpeggiator().getHeldNotes().activeCount, 0);
    EXPECT_FALSE (p.getSynth().getArpeggiator().isRunning());
}
