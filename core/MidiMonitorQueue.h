#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

// Lock-free single-producer (audio thread), single-consumer (editor timer) queue of the MIDI
// the engine plays. When full, new messages are dropped.
class MidiMonitorQueue
{
public:
    static constexpr int capacity = 16384;

    MidiMonitorQueue() : fifo (capacity), ring ((size_t) capacity) {}

    // Audio thread. Never allocates for messages of up to eight bytes.
    void push (const juce::MidiBuffer& buffer)
    {
        for (const auto metadata : buffer)
        {
            const auto scope = fifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                return;

            const int slot = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
            ring[(size_t) slot] = juce::MidiMessage (metadata.data, metadata.numBytes, (double) metadata.samplePosition);
        }
    }

    // Consumer thread: hands every queued message to the callback in order.
    template <typename Callback>
    void drain (Callback&& callback)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            callback (ring[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            callback (ring[(size_t) (scope.startIndex2 + i)]);
    }

    int getNumReady() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo;
    std::vector<juce::MidiMessage> ring;
};
