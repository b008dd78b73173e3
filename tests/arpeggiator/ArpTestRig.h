#pragma once

#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "modulation/Arpeggiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumivane::test
{
// One message of the arpeggiator's output, at its absolute sample position.
struct ArpEvent
{
    std::int64_t position;
    std::vector<std::uint8_t> bytes;

    int status() const { return bytes.empty() ? 0 : (bytes[0] & 0xf0); }
    int channel() const { return (bytes[0] & 0x0f) + 1; }
    bool isNoteOn() const { return bytes.size() == 3 && status() == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const { return bytes.size() == 3 && (status() == 0x80 || (status() == 0x90 && bytes[2] == 0)); }
    bool isController (int number) const { return bytes.size() == 3 && status() == 0xb0 && bytes[1] == number; }
    bool isMarker() const { return bytes.size() == 1 && bytes[0] == quarn::Arpeggiator::stepMarker; }
    int note() const { return bytes[1]; }
    int value() const { return bytes[2]; }

    bool operator== (const ArpEvent& other) const { return position == other.position && bytes == other.bytes; }
};

struct ArpInput
{
    std::int64_t position; // from the start of the run
    juce::MidiMessage message;
};

inline ArpInput press (std::int64_t at, int note, int velocity = 100, int channel = 1)
{
    return { at, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
}

inline ArpInput release (std::int64_t at, int note, int channel = 1)
{
    return { at, juce::MidiMessage::noteOff (channel, note) };
}

// The arpeggiator of a fresh engine hub with only "ARP enabled" On, driven block by block on the
// test thread. Parameters go through the parameter tree, as the panel and presets set them; the
// others keep their defaults (steps of velocity 63, "1/24" long, a 16-step pattern).
struct ArpRig
{
    static constexpr double rate = 48000.0;
    static constexpr double tickSamples = 250.0; // at 120 bpm and 48 kHz

    ArpRig() : arp (processor.getSynth().getArpeggiator())
    {
        arp.setSampleRate (rate);
        set ("ARP enabled", 1.0f);
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void setEveryStep (const juce::String& lane, float plainValue)
    {
        for (int step = 0; step < 16; ++step)
            set ("ARP " + lane + " " + juce::String (step), plainValue);
    }

    // Runs `samples` samples in host blocks of `block`, feeding `inputs` at their positions.
    std::vector<ArpEvent> run (std::int64_t samples, int block = 512, std::vector<ArpInput> inputs = {})
    {
        std::stable_sort (inputs.begin(), inputs.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
        std::vector<ArpEvent> out;
        size_t next = 0;
        std::int64_t done = 0;

        // A run of 0 samples still makes one empty block, which serves pending setting changes.
        do
        {
            const int n = (int) std::min<std::int64_t> (block, samples - done);
            juce::MidiBuffer midi;
            while (next < inputs.size() && inputs[next].position < done + n)
            {
                midi.addEvent (inputs[next].message, (int) (inputs[next].position - done));
                ++next;
            }
            arp.processBlock (n, midi);
            for (const auto event : midi)
                out.push_back ({ now + event.samplePosition, { event.data, event.data + event.numBytes } });
            now += n;
            done += n;
        } while (done < samples);

        return out;
    }

    TavorineAudioProcessor processor;
    quarn::Arpeggiator& arp;
    std::int64_t now = 0;
};

inline std::string describe (const ArpEvent& e)
{
    std::string text = std::to_string (e.position) + ":";
    for (auto byte : e.bytes)
        text += " " + std::to_string ((int) byte);
    return text;
}

inline std::vector<int> noteOnNumbers (const std::vector<ArpEvent>& events)
{
    std::vector<int> notes;
    for (const auto& e : events)
        if (e.isNoteOn())
            notes.push_back (e.note());
    return notes;
}

inline std::vector<std::int64_t> noteOnPositions (const std::vector<ArpEvent>& events)
{
    std::vector<std::int64_t> positions;
    for (const auto& e : events)
        if (e.isNoteOn())
            positions.push_back (e.position);
    return positions;
}

// Pairs every note-on with the next note-off of the same channel and note, first in first out.
// Answers (on position, off position) pairs; an unmatched note-on gets off position -1.
inline std::vector<std::pair<std::int64_t, std::int64_t>> notePairs (const std::vector<ArpEvent>& events)
{
    std::map<std::pair<int, int>, std::vector<size_t>> open;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const auto& e : events)
    {
        if (e.isNoteOn())
        {
            open[{ e.channel(), e.note() }].push_back (pairs.size());
            pairs.push_back ({ e.position, -1 });
        }
        else if (e.isNoteOff())
        {
            auto& waiting = open[{ e.channel(), e.note() }];
            if (! waiting.empty())
            {
                pairs[waiting.front()].second = e.position;
                waiting.erase (waiting.begin());
            }
        }
    }
    return pairs;
}
} // namespace lumivane::test
