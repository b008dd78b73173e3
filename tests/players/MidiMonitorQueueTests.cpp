/*
 * Pushes blocks of MIDI messages into a queue on one thread and drains them again to see what
 * survives. Messages come out in push order, with their sample position in the block as timestamp.
 * When there is no room, the newest message is lost and the older ones stay. Draining empties the
 * queue, so each test can count exactly what it pushed since the last drain.
 */
#include "core/MidiMonitorQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Copies each message out of the callback, so the result stays valid after the queue is used
// again.
std::vector<juce::MidiMessage> drainAll (MidiMonitorQueue& queue)
{
    std::vector<juce::MidiMessage> messages;
    queue.drain ([&] (const juce::MidiMessage& m) { messages.push_back (m); });
    return messages;
}
} // namespace

TEST (MidiMonitorQueue, AFullQueueKeepsTheFirst16383MessagesInOrder)
{
    MidiMonitorQueue queue;

    // Several blocks before the editor reads any, each message numbered by note and controller value.
    int pushed = 0;
    while (pushed < 16384)
    {
        juce::MidiBuffer block;
        // The running number is split over three fields: the low 7 bits are the value, the next 4
        // the channel, the rest the controller. Message 5000 has value 8, channel 8 and controller
        // 2.
        for (int i = 0; i < 512 && pushed < 16384; ++i, ++pushed)
            block.addEvent (juce::MidiMessage::controllerEvent (1 + (pushed >> 7) % 16, pushed >> 11, pushed & 127), i);
        queue.push (block);
    }

    const auto messages = drainAll (queue);
    ASSERT_EQ (messages.size(), 16383u);
    for (int k = 0; k < 16383; ++k)
    {
        const auto& m = messages[(size_t) k];
        ASSERT_TRUE (m.isController());
        ASSERT_EQ (m.getChannel(), 1 + (k >> 7) % 16) << k;
        ASSERT_EQ (m.getControllerNumber(), k >> 11) << k;
        ASSERT_EQ (m.getControllerValue(), k & 127) << k;
        // Blocks are 512 messages long with one message per sample, so the position restarts with
        // each block: message 5000 was at 392.
        ASSERT_EQ (m.getTimeStamp(), (double) (k % 512)) << k;
    }

    // Once read, the queue takes messages again.
    juce::MidiBuffer more;
    more.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90), 7);
    queue.push (more);
    const auto again = drainAll (queue);
    ASSERT_EQ (again.size(), 1u);
    EXPECT_TRUE (again[0].isNoteOn());
    EXPECT_EQ (again[0].getNoteNumber(), 64);
}

TEST (MidiMonitorQueue, SysExIsSkippedAndTakesNoSlot)
{
    MidiMonitorQueue queue;
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // createSysExMessage adds the 0xf0 and 0xf7 itself, so only the four bytes between them are
    // passed.
    block.addEvent (juce::MidiMessage::createSysExMessage (sysex + 1, 4), 5);
    block.addEvent (juce::MidiMessage::pitchWheel (2, 12000), 9);
    block.addEvent (juce::MidiMessage::channelPressureChange (4, 33), 10);
    block.addEvent (juce::MidiMessage::midiClock(), 11);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 12);
    queue.push (block);
    // Six events went in; the SysEx is not counted.
    EXPECT_EQ (queue.getNumReady(), 5);

    const auto messages = drainAll (queue);
    ASSERT_EQ (messages.size(), 5u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getVelocity(), 100);
    EXPECT_EQ (messages[1].getPitchWheelValue(), 12000);
    EXPECT_EQ (messages[1].getTimeStamp(), 9.0);
    EXPECT_EQ (messages[2].getChannelPressureValue(), 33);
    EXPECT_TRUE (messages[3].isMidiClock());
    EXPECT_TRUE (messages[4].isNoteOff());
    EXPECT_EQ (messages[4].getTimeStamp(), 12.0);
}
