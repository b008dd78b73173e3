#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// Interim form of the keyboard engine's state: the MIDI it hands to the engine hub and the
// byte queue that the keyboard view drains into it.
struct Fretless_state
{
    juce::SpinLock lock;
    juce::MidiBuffer pendingMidi;
    std::array<uint8_t, 1024> byteQueue {};
    int byteQueueLength = 0;
    int channelBase = 1;
    int channelSpan = 15;
    int bendRange = 48;

    Fretless_state() { pendingMidi.ensureSize (4096); }
};

void Fretless_setChannelBase (Fretless_state& engine, int channel);
void Fretless_setChannelSpan (Fretless_state& engine, int span);
void Fretless_setBendRange (Fretless_state& engine, int semitones);

// Appends the engine's pending MIDI within [start, start + count) to the buffer, under the
// engine's lock, and empties the pending list.
void Fretless_flush (Fretless_state& engine, juce::MidiBuffer& buffer, int start, int count);

// Queues controller 123 with value 0 in the byte queue.
void Fretless_sendAllNotesOff (Fretless_state& engine);

// Moves the queued bytes into the pending MIDI at sample 0 (the keyboard view's refresh).
void Fretless_drainByteQueue (Fretless_state& engine);
