#pragma once

#include "keyboard/Fretless.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// The keyboard engine's MIDI as plain byte lists, for tests with and without the processor.
namespace keyboard_test
{
// One MIDI message as its bytes, and a stream of them; channel arguments are the status nibble.
using Message = std::vector<int>;
using Stream = std::vector<Message>;

inline Stream operator+ (Stream a, const Stream& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline Stream noteOn (int ch, int note, int velocity) { return { { 0x90 | ch, note, velocity } }; }
inline Stream noteOff (int ch, int note) { return { { 0x90 | ch, note, 0 } }; }
inline Stream bend (int ch, int value) { return { { 0xe0 | ch, value & 0x7f, (value >> 7) & 0x7f } }; }
inline Stream controller (int ch, int number, int value) { return { { 0xb0 | ch, number, value } }; }
inline Stream expression (int ch, int value) { return controller (ch, 74, value); }
inline Stream legatoMark (int ch, int note) { return controller (ch, 99, 9) + controller (ch, 98, 71) + controller (ch, 6, note); }

// RPN 0 with the range on each channel from first to last, each closed by the null RPN.
inline Stream bendRangeSetup (int first = 1, int last = 15, int range = 48)
{
    Stream s;
    for (int ch = first; ch <= last; ++ch)
        s = s + controller (ch, 101, 0) + controller (ch, 100, 0) + controller (ch, 6, range) + controller (ch, 101, 127)
            + controller (ch, 100, 127);
    return s;
}

inline Stream toStream (const juce::MidiBuffer& buffer)
{
    Stream s;
    for (const auto event : buffer)
        s.push_back (Message (event.data, event.data + event.numBytes));
    return s;
}

// Drains the ring and takes what the engine buffer holds, as one audio block would.
inline Stream take (Fretless_state& engine)
{
    Fretless_drainFifo (engine);
    juce::MidiBuffer block;
    Fretless_flush (engine, block, 0, 1 << 20);
    return toStream (block);
}

template <typename Action>
std::string printedBy (Action&& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Every counter, table and link of the engine, to tell whether an operation changed any.
inline std::vector<char> countersOf (const Fretless_state& e)
{
    std::vector<char> bytes;
    auto add = [&bytes] (const void* data, std::size_t size) {
        const auto* p = static_cast<const char*> (data);
        bytes.insert (bytes.end(), p, p + size);
    };
    add (e.fingers, sizeof (e.fingers));
    add (e.channels, sizeof (e.channels));
    add (e.polyGroupTop, sizeof (e.polyGroupTop));
    add (&e.booted, sizeof (e.booted));
    add (&e.lastAllocatedChannel, sizeof (e.lastAllocatedChannel));
    add (&e.fingersDownCount, sizeof (e.fingersDownCount));
    add (e.noteChannelDownCount, sizeof (e.noteChannelDownCount));
    add (e.noteChannelDownRawBalance, sizeof (e.noteChannelDownRawBalance));
    return bytes;
}

} // namespace keyboard_test
