#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

// Lock-free queue from the audio thread (one producer) to the editor's timer (one consumer) of
// the MIDI the engine plays. Records have a fixed size, so pushing never allocates; SysEx and
// anything longer than a channel message is skipped. When full, new messages are dropped and
// the oldest are kept.
class MidiMonitorQueue
{
public:
    static constexpr int capacity = 16384;

    struct Record
    {
        std::array<juce::uint8, 3> bytes {};
        juce::uint8 numBytes = 0;
        int samplePosition = 0;

        juce::MidiMessage toMidiMessage() const { return juce::MidiMessage (bytes.data(), (int) numBytes, (double) samplePosition); }
    };

    MidiMonitorQueue() : fifo (capacity), ring ((size_t) capacity) {}

    // Audio thread: every message of the buffer, in order, stamped with its sample position.
    void push (const juce::MidiBuffer& buffer) noexcept
    {
        for (const auto metadata : buffer)
        {
            if (! isMonitored (metadata.data, metadata.numBytes))
                continue;

            const auto scope = fifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                return; // full: this and every later message of the block is dropped

            auto& record = ring[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            std::copy (metadata.data, metadata.data + metadata.numBytes, record.bytes.begin());
            record.numBytes = (juce::uint8) metadata.numBytes;
            record.samplePosition = metadata.samplePosition;
        }
    }

    // Consumer: hands every ready message to the callback, in order, as a juce::MidiMessage
    // time-stamped with its sample position.
    template <typename Callback>
    void drain (Callback&& callback)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            callback (ring[(size_t) (scope.startIndex1 + i)].toMidiMessage());
        for (int i = 0; i < scope.blockSize2; ++i)
            callback (ring[(size_t) (scope.startIndex2 + i)].toMidiMessage());
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    // Channel, system common and real-time messages fit a record; SysEx never does.
    static bool isMonitored (const juce::uint8* data, int numBytes) noexcept
    {
        return numBytes >= 1 && numBytes <= 3 && data[0] != 0xf0 && data[0] != 0xf7;
    }

    juce::AbstractFifo fifo;
    std::vector<Record> ring;
};
