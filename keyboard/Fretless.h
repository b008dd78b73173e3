#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The on-screen keyboard's per-finger MIDI engine: every sounding finger owns a MIDI channel, its
// note is the nearest whole note and the rest of its pitch travels as 14-bit pitch bend, so the
// synthesiser's MPE input glides each finger on its own. Free functions over one plain state
// record. Everything runs on the message thread except Fretless_flush (the audio thread, once per
// block); the two meet only in the engine's MIDI buffer, under its lock.

constexpr int CHANNELMAX = 16; // channels and finger slots
constexpr int NOBODY = -1;     // no finger

constexpr int Fretless_ringSize = 4096;

// Room a block's juce::MidiBuffer needs so that a panic burst (a note-off for each note on each
// channel, then the bend-range set-up of every channel) arrives without growing it on the audio
// thread; each event takes its bytes plus a 6-byte header. A margin covers the touches around it.
constexpr int Fretless_panicMessageCount = 128 * CHANNELMAX + 5 * CHANNELMAX;
constexpr int Fretless_blockMidiBytes = (Fretless_panicMessageCount + 512) * (3 + 6);

struct Fretless_fingerState
{
    int32_t isOn = 0;
    int32_t isSupressed = 0;     // a newer finger of the same poly group has the sound
    int32_t channel = 0;
    int32_t note = 0;
    int32_t bend = 8192;
    int32_t velocity = 0;
    int32_t expression = 0;      // controller 74
    int32_t polyGroup = NOBODY;
    int32_t suppressedBy = NOBODY; // the newer finger of the group that took over from this one
    int32_t suppressing = NOBODY;  // the older finger of the group that this one took over from
    int32_t nextFingerInChannel = NOBODY;
    int32_t prevFingerInChannel = NOBODY;
};

struct Fretless_channelState
{
    int32_t lastBend = 8192;       // -1 forces the next send
    int32_t lastExpression = 0;
    int32_t currentFingerInChannel = NOBODY; // only this finger's bend and expression go out
    int32_t useCount = 0;
};

struct Fretless_state
{
    Fretless_fingerState fingers[CHANNELMAX];
    Fretless_channelState channels[CHANNELMAX];
    int32_t polyGroupTop[CHANNELMAX] {};
    int32_t booted = 0;
    int32_t lastAllocatedChannel = 0;
    int32_t fingersDownCount = 0;
    // [note][channel]: down fingers (suppressed ones included) holding the note on the channel.
    int32_t noteChannelDownCount[128][CHANNELMAX] {};
    // [note][channel]: note-ons minus note-offs actually written.
    int32_t noteChannelDownRawBalance[128][CHANNELMAX] {};
    int32_t channelBase = 0;
    int32_t channelSpan = 8;
    int32_t bendRange = 48;

    // Whole messages wait here until the message thread parses them into midiBuffer.
    juce::AbstractFifo ring { Fretless_ringSize };
    uint8_t ringBytes[Fretless_ringSize] {};

    juce::MidiBuffer midiBuffer;
    juce::CriticalSection midiLock; // guards midiBuffer between the drain and the flush
};

void Fretless_init (Fretless_state& state);
void Fretless_destroy (Fretless_state& state);

void Fretless_setChannelBase (Fretless_state& state, int base);
void Fretless_setChannelSpan (Fretless_state& state, int span);
void Fretless_setBendRange (Fretless_state& state, int semitones);

// Clears fingers, channels, groups and tables and sends the bend-range set-up (RPN 0) to every
// channel of the span.
void Fretless_boot (Fretless_state& state);

void Fretless_beginDown (Fretless_state& state, int finger);
void Fretless_down (Fretless_state& state, int finger, float pitch, int polyGroup, float velocity, float expression, int legatoMode);
// Returns the pitch after clamping to the playable range.
float Fretless_move (Fretless_state& state, int finger, float pitch, float velocity, float expression, int restrike);
void Fretless_up (Fretless_state& state, int finger, int legato);

// Sends a note-off for every note and channel that has sounded more often than it was released,
// so a reset leaves no note hanging.
void Fretless_releaseSounding (Fretless_state& state);

// Consistency check once no finger is down; inconsistent counters silence every note on every
// channel and boot the engine again.
void Fretless_selfTest (Fretless_state& state);

// Parses the waiting ring bytes into messages at sample 0 of the engine's MIDI buffer.
void Fretless_drainFifo (Fretless_state& state);

// Audio thread: adds the engine buffer's events in [startSample, startSample + numSamples) to
// target, then empties the engine buffer.
void Fretless_flush (Fretless_state& state, juce::MidiBuffer& target, int startSample, int numSamples);

// Controller 123 on the first channel, drained at once so that it reaches the next block even
// when no keyboard view is draining the engine.
void Fretless_sendAllNotesOff (Fretless_state& state);
