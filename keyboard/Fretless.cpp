/*
 * Plays fingers of continuous pitch as MIDI: each finger gets a channel, and its pitch becomes the
 * nearest note plus a pitch bend. Fretless_beginDown reserves the channel, Fretless_down sounds
 * the note, Fretless_move bends it or strikes a new one, and Fretless_up ends it. Fingers sharing
 * a channel form a linked list, and those of a poly group form another in which only the newest
 * sounds. Messages go byte by byte into a ring, Fretless_drainFifo turns them into events under
 * midiLock, and Fretless_flush hands those over. When the last finger lifts, a self-test checks
 * the counters and resets everything if they disagree.
 */
#include "keyboard/Fretless.h"

#include <cstdio>

namespace
{
// Serves both finger and poly group numbers, as both index arrays of CHANNELMAX entries.
bool validIndex (int index) { return index >= 0 && index < CHANNELMAX; }

// 0..1 to a MIDI data value that is never 0, so a note-on never turns into a note-off.
int clampToMidi (float value)
{
    const int v = (int) (value * 127.0f);
    if (v <= 0)
        return 1;
    return v >= 127 ? 127 : v;
}

// The centre is 8192 and the range spreads 8192 steps to each side: with range 48, pitch 60.5 on
// note 60 gives 8277. The result is not clamped, because Fretless_move uses a value outside 0 to
// 16383 as the sign that the note must change.
int bendFor (const Fretless_state& state, float pitch, int note)
{
    return (int) ((pitch - (float) note) * 8192.0f / (float) state.bendRange + 8192.0f);
}

void nearestNote (const Fretless_state& state, float pitch, int& note, int& bend)
{
    // Pitch 60.5 rounds up to note 61 and is bent down to 8106. The distance is at most half a
    // semitone, so even with range 1 the bend stays well inside 14 bits.
    note = (int) ((double) pitch + 0.5);
    bend = bendFor (state, pitch, note);
}

// Keeps the rounded note within 0 to 127, since it indexes the count tables: 127.5 would already
// round to 128. The limits match the range FretboardModel folds its lead finger into.
float checkedPitch (float pitch)
{
    if (pitch < -0.5f || pitch >= 127.5f)
    {
        std::printf ("fnote %f\n", (double) pitch);
        return pitch < -0.5f ? -0.5f : 127.4999f;
    }
    return pitch;
}

void resetFinger (Fretless_fingerState& finger) { finger = Fretless_fingerState {}; }

// Forgets all fingers and counts but sends nothing, so notes still sounding have to be ended
// first. Channel base, span, bend range and the ring are kept.
void clearEverything (Fretless_state& state)
{
    for (auto& finger : state.fingers)
        resetFinger (finger);
    for (auto& channel : state.channels)
        channel = Fretless_channelState {};
    for (auto& top : state.polyGroupTop)
        top = NOBODY;
    for (int note = 0; note < 128; ++note)
        for (int channel = 0; channel < CHANNELMAX; ++channel)
        {
            state.noteChannelDownCount[note][channel] = 0;
            state.noteChannelDownRawBalance[note][channel] = 0;
        }
    state.lastAllocatedChannel = 0;
    state.fingersDownCount = 0;
}
} // namespace

// Writes one byte into the ring; only putMessage calls it, once the whole message has room.
static void Fretless_putByte (Fretless_state& state, uint8_t byte)
{
    // The byte becomes readable only when this scoped handle is destroyed, after the store below.
    // One byte lies in either the first or the second block, depending on where the ring wraps.
    const auto write = state.ring.write (1);
    if (write.blockSize1 > 0)
        state.ringBytes[write.startIndex1] = byte;
    else if (write.blockSize2 > 0)
        state.ringBytes[write.startIndex2] = byte;
}

// A message never goes in cut short: when it does not fit, the waiting bytes are parsed first
// (writer and drain both run on the message thread).
static void putMessage (Fretless_state& state, std::initializer_list<uint8_t> bytes)
{
    if (state.ring.getFreeSpace() < (int) bytes.size())
        Fretless_drainFifo (state);

    for (const auto byte : bytes)
        Fretless_putByte (state, byte);
}

static uint8_t status (int base, int channel) { return (uint8_t) (base | (channel & 0x0f)); }

static void sendNoteOn (Fretless_state& state, int channel, int note, int velocity)
{
    putMessage (state, { status (0x90, channel), (uint8_t) (note & 0x7f), (uint8_t) (velocity & 0x7f) });
}

// A note-on with velocity 0 is a note-off in MIDI, which is why the velocities of real notes are
// kept at 1 or more.
static void sendNoteOff (Fretless_state& state, int channel, int note)
{
    putMessage (state, { status (0x90, channel), (uint8_t) (note & 0x7f), 0 });
}

static void sendController (Fretless_state& state, int channel, int controller, int value)
{
    putMessage (state, { status (0xb0, channel), (uint8_t) (controller & 0x7f), (uint8_t) (value & 0x7f) });
}

// The low seven bits go first: 8277 is sent as 85 and then 64, since 64 x 128 + 85 = 8277.
static void sendBend (Fretless_state& state, int channel, int bend)
{
    putMessage (state, { status (0xe0, channel), (uint8_t) (bend & 0x7f), (uint8_t) ((bend >> 7) & 0x7f) });
}

static void sendExpression (Fretless_state& state, int channel, int expression) { sendController (state, channel, 74, expression); }

// NRPN 1223 (9 x 128 + 71): the next note on the channel is a legato transition from `note`.
static void sendLegatoMark (Fretless_state& state, int channel, int note)
{
    sendController (state, channel, 99, 9);
    sendController (state, channel, 98, 71);
    sendController (state, channel, 6, note);
}

// Selects registered parameter 0, the pitch bend range, and writes the semitones. The closing
// 127/127 deselects it, so that a later controller 6 cannot change the range by accident.
static void sendBendRangeSetup (Fretless_state& state, int channel)
{
    sendController (state, channel, 101, 0);
    sendController (state, channel, 100, 0);
    sendController (state, channel, 6, state.bendRange);
    sendController (state, channel, 101, 127);
    sendController (state, channel, 100, 127);
}

// Bend and expression of a moving finger go out only when they changed and the finger is the
// one its channel follows.
static void sendBendIfChanged (Fretless_state& state, int finger)
{
    auto& f = state.fingers[finger];
    auto& channel = state.channels[f.channel];
    if (f.bend != channel.lastBend && channel.currentFingerInChannel == finger && f.isOn)
    {
        channel.lastBend = f.bend;
        sendBend (state, f.channel, f.bend);
    }
}

static void sendExpressionIfChanged (Fretless_state& state, int finger)
{
    auto& f = state.fingers[finger];
    auto& channel = state.channels[f.channel];
    if (f.expression != channel.lastExpression && channel.currentFingerInChannel == finger && f.isOn)
    {
        channel.lastExpression = f.expression;
        sendExpression (state, f.channel, f.expression);
    }
}

// Sends without comparing but still records the value, so the next sendBendIfChanged compares with
// what the channel really got.
static void sendBendNow (Fretless_state& state, int finger)
{
    auto& f = state.fingers[finger];
    state.channels[f.channel].lastBend = f.bend;
    sendBend (state, f.channel, f.bend);
}

static void sendExpressionNow (Fretless_state& state, int finger)
{
    auto& f = state.fingers[finger];
    state.channels[f.channel].lastExpression = f.expression;
    sendExpression (state, f.channel, f.expression);
}

// The least-used channel of the span, ties going to the first in cyclic order after the last
// allocation.
static int allocateChannel (Fretless_state& state, int finger)
{
    const int base = state.channelBase;
    const int span = state.channelSpan;
    int found = NOBODY;

    // Looks for a channel with no fingers, then for one with a single finger, and so on, so
    // fingers share a channel only when the whole span is taken.
    for (int wanted = 0; found == NOBODY; ++wanted)
        for (int k = 0; k < span; ++k)
        {
            // The second modulo keeps the index positive when the last channel lies below a base
            // that has since moved: with base 8, span 8 and last channel 0, the first candidate is
            // -7, which becomes 1 and so channel 9.
            const int channel = base + (((state.lastAllocatedChannel - base + 1 + k) % span) + span) % span;
            const int useCount = state.channels[channel].useCount;
            if (useCount < 0)
            {
                std::printf ("Fretless_state.channels[channel].useCount < 0 on alloc\n");
                return 0;
            }
            if (useCount == wanted)
            {
                found = channel;
                break;
            }
        }

    auto& channel = state.channels[found];
    ++channel.useCount;

    // The new finger becomes the head of the channel's list: prev leads to the older finger, next
    // to the newer one.
    auto& f = state.fingers[finger];
    f.nextFingerInChannel = NOBODY;
    f.prevFingerInChannel = channel.currentFingerInChannel;
    if (channel.currentFingerInChannel != NOBODY)
    {
        auto& current = state.fingers[channel.currentFingerInChannel];
        if (current.nextFingerInChannel != NOBODY)
            std::printf ("fingers[currentFingerInChannel].nextFingerInChannel != NOBODY when allocating\n");
        current.nextFingerInChannel = finger;
    }
    channel.currentFingerInChannel = finger;
    state.lastAllocatedChannel = found;
    return found;
}

static void releaseChannel (Fretless_state& state, int finger)
{
    auto& f = state.fingers[finger];
    auto& channel = state.channels[f.channel];

    if (channel.useCount <= 0)
        std::printf ("Fretless_state.channels[%d].useCount < 0 on free\n", f.channel);
    --channel.useCount;

    // The finger may sit anywhere in the list, so both neighbours are joined across it. If it was
    // the head, the older finger becomes the one whose bend the channel follows.
    if (f.prevFingerInChannel != NOBODY)
        state.fingers[f.prevFingerInChannel].nextFingerInChannel = f.nextFingerInChannel;
    if (f.nextFingerInChannel != NOBODY)
        state.fingers[f.nextFingerInChannel].prevFingerInChannel = f.prevFingerInChannel;
    if (channel.currentFingerInChannel == finger)
        channel.currentFingerInChannel = f.prevFingerInChannel;

    f.nextFingerInChannel = NOBODY;
    f.prevFingerInChannel = NOBODY;
}

// The newest finger of a group sounds; the one it takes over from is suppressed.
static int pushPolyGroup (Fretless_state& state, int finger, int group)
{
    const int top = state.polyGroupTop[group];
    if (top != NOBODY)
    {
        state.fingers[top].isSupressed = 1;
        state.fingers[top].suppressedBy = finger;
        state.fingers[finger].suppressing = top;
    }
    state.polyGroupTop[group] = finger;
    return top;
}

// Returns the finger that sounds again, if the lifted one was its group's top.
static int popPolyGroup (Fretless_state& state, int finger)
{
    auto& f = state.fingers[finger];
    const int older = f.suppressing;
    const int newer = f.suppressedBy;

    // A finger lifted from the middle of the stack is cut out without a sound: its neighbours are
    // joined, and the top goes on playing.
    if (older != NOBODY)
        state.fingers[older].suppressedBy = newer;
    if (newer != NOBODY)
        state.fingers[newer].suppressing = older;

    int result = NOBODY;
    // The group is checked first because a finger that was reserved but never sounded belongs to
    // none.
    if (validIndex (f.polyGroup) && state.polyGroupTop[f.polyGroup] == finger)
    {
        state.polyGroupTop[f.polyGroup] = older;
        if (older != NOBODY)
        {
            state.fingers[older].isSupressed = 0;
            result = older;
        }
    }

    f.suppressing = NOBODY;
    f.suppressedBy = NOBODY;
    f.polyGroup = NOBODY;
    return result;
}

// The note-offs go to every note and channel, whatever the counters say, since this runs when they
// are known to be wrong. They have to come before the boot, which then announces the bend range
// again.
static void panic (Fretless_state& state)
{
    // The whole burst (6144 bytes) would not fit the ring: drain after each note.
    for (int note = 0; note < 128; ++note)
    {
        for (int channel = 0; channel < CHANNELMAX; ++channel)
            sendNoteOff (state, channel, note);
        Fretless_drainFifo (state);
    }
    Fretless_boot (state);
}

// Leaves the state unbooted, so a bend range set before Fretless_boot is stored without being
// sent.
void Fretless_init (Fretless_state& state)
{
    clearEverything (state);
    state.booted = 0;
    state.channelBase = 0;
    state.channelSpan = 8;
    state.bendRange = 48;
    state.ring.reset();

    const juce::ScopedLock guard (state.midiLock);
    state.midiBuffer.clear();
    // Reserves the storage up front, so that adding events need not allocate until it is used up.
    state.midiBuffer.ensureSize (Fretless_blockMidiBytes);
}

void Fretless_destroy (Fretless_state& state)
{
    const juce::ScopedLock guard (state.midiLock);
    state.midiBuffer = juce::MidiBuffer();
    state.ring.reset();
}

void Fretless_setChannelBase (Fretless_state& state, int base)
{
    state.channelBase = juce::jlimit (0, CHANNELMAX - 1, base);
    // The span shrinks so that it ends at the last channel: base 12 cuts a span of 8 down to 4.
    // Going back to a lower base does not widen it again.
    state.channelSpan = juce::jlimit (1, CHANNELMAX - state.channelBase, (int) state.channelSpan);
}

void Fretless_setChannelSpan (Fretless_state& state, int span)
{
    state.channelSpan = juce::jlimit (1, CHANNELMAX - state.channelBase, span);
}

void Fretless_setBendRange (Fretless_state& state, int semitones)
{
    // The bend arithmetic divides by the range, and the set-up carries it in one data byte.
    state.bendRange = juce::jlimit (1, 127, semitones);

    // Only the channels of the current span are told the new range.
    if (state.booted)
        for (int channel = state.channelBase; channel < state.channelBase + state.channelSpan; ++channel)
            sendBendRangeSetup (state, channel);
}

void Fretless_boot (Fretless_state& state)
{
    clearEverything (state);
    // The flag has to be set before the call below, which sends the bend range only on a booted
    // state.
    state.booted = 1;
    Fretless_setBendRange (state, state.bendRange);
}

// First half of a touch: it reserves a channel but sends nothing. The finger enters
// fingersDownCount only in Fretless_down, which should therefore follow at once: a self-test in
// between would find the channel in use and reset everything.
void Fretless_beginDown (Fretless_state& state, int finger)
{
    if (! state.booted)
        std::printf ("context is not booted yet\n");
    if (! validIndex (finger))
    {
        std::printf ("finger out of range %d\n", finger);
        return;
    }
    auto& f = state.fingers[finger];
    if (f.isOn)
    {
        std::printf ("finger %d: Fretless_down && fsPtr->isOn == true\n", finger);
        return;
    }

    f.isOn = 1;
    f.channel = allocateChannel (state, finger);
}

void Fretless_down (Fretless_state& state, int finger, float pitch, int polyGroup, float velocity, float expression, int legatoMode)
{
    if (! state.booted)
        std::printf ("context is not booted yet\n");
    if (! validIndex (finger))
    {
        std::printf ("finger out of range %d\n", finger);
        return;
    }
    if (! validIndex (polyGroup))
    {
        std::printf ("poly group out of range %d\n", polyGroup);
        return;
    }
    pitch = checkedPitch (pitch);

    auto& f = state.fingers[finger];
    if (! f.isOn)
    {
        std::printf ("finger %d: Fretless_down && fsPtr->isOn == false\n", finger);
        return;
    }

    f.velocity = clampToMidi (velocity);
    f.expression = clampToMidi (expression);
    f.polyGroup = polyGroup;
    int note = 0, bend = 0;
    nearestNote (state, pitch, note, bend);
    f.note = note;
    f.bend = bend;

    ++state.fingersDownCount;
    // Counts the fingers holding this note on this channel, this one included.
    // noteChannelDownRawBalance beside it counts the note-ons sent minus the note-offs, so a
    // suppressed finger stays in the first table but not in the second.
    const int count = ++state.noteChannelDownCount[f.note][f.channel];

    // Another finger already holds this note on this channel: end it so the new one restarts it.
    if (! f.isSupressed && count >= 2)
    {
        sendNoteOff (state, f.channel, f.note);
        --state.noteChannelDownRawBalance[f.note][f.channel];
    }

    const int suppressed = pushPolyGroup (state, finger, polyGroup);

    // Bend and expression go out before the note-on, so that the note starts at its pitch instead
    // of sliding there from the channel's last bend.
    sendBendNow (state, finger);
    sendExpressionNow (state, finger);

    if (state.channels[f.channel].currentFingerInChannel != finger)
        std::printf ("finger %d should be current in channel because it's note down\n", finger);

    if (suppressed != NOBODY)
    {
        auto& s = state.fingers[suppressed];
        if (! s.isOn)
            std::printf ("turningOffPtr->isOn should be on\n");
        if (! s.isSupressed)
            std::printf ("turningOffPtr->isSupressed should be supressed\n");
        // Only mode 2 marks the handover here. Fretless_move passes 1, because it has already sent
        // a mark of its own when the note changed.
        if (legatoMode == 2)
            sendLegatoMark (state, s.channel, s.note);
        sendNoteOff (state, s.channel, s.note);
        --state.noteChannelDownRawBalance[s.note][s.channel];
    }

    sendNoteOn (state, f.channel, f.note, f.velocity);
    if (++state.noteChannelDownRawBalance[f.note][f.channel] >= 2)
        std::printf ("we sent out a doubled note on down ch%d n%d\n", f.channel, f.note);
}

// Returns the pitch after limiting, which is also what is played. A move within bend reach sends
// only bend and expression; the velocity matters only when the note is struck again.
float Fretless_move (Fretless_state& state, int finger, float pitch, float velocity, float expression, int restrike)
{
    if (! validIndex (finger))
    {
        std::printf ("finger out of range %d\n", finger);
        return pitch;
    }
    pitch = checkedPitch (pitch);

    auto& f = state.fingers[finger];
    if (! f.isOn)
    {
        std::printf ("finger %d: Fretless_move && fsPtr->isOn == false\n", finger);
        return pitch;
    }

    // The finger keeps its note until the bend can no longer reach the pitch.
    int note = f.note;
    // With range 48, a finger that started on note 60 bends up to just below pitch 108. At 108 the
    // bend would be 16384, one too many, so a new note is struck.
    int bend = bendFor (state, pitch, note);
    if (bend < 0 || bend > 16383)
        nearestNote (state, pitch, note, bend);

    if (note != f.note || restrike != 0)
    {
        if (note != f.note)
            sendLegatoMark (state, f.channel, f.note);

        // Saved first, because Fretless_up resets the finger's whole record. A finger suppressed
        // by this one sounds again in Fretless_up and is silenced again by Fretless_down.
        const int group = f.polyGroup;
        Fretless_up (state, finger, 1);
        Fretless_beginDown (state, finger);
        Fretless_down (state, finger, pitch, group, velocity, expression, 1);
        return pitch;
    }

    f.bend = bend;
    f.expression = clampToMidi (expression);
    sendExpressionIfChanged (state, finger);
    sendBendIfChanged (state, finger);
    return pitch;
}

void Fretless_up (Fretless_state& state, int finger, int legato)
{
    if (! validIndex (finger))
    {
        std::printf ("finger out of range %d\n", finger);
        return;
    }
    auto& f = state.fingers[finger];
    if (! f.isOn)
    {
        std::printf ("finger %d: Fretless_up && fsPtr->isOn == false\n", finger);
        return;
    }

    const int resumed = popPolyGroup (state, finger);
    const int count = --state.noteChannelDownCount[f.note][f.channel];

    // While another finger still holds the same note on the same channel, the note stays on.
    if (! f.isSupressed && count == 0)
    {
        if (resumed != NOBODY && legato >= 1)
            sendLegatoMark (state, f.channel, f.note);
        sendNoteOff (state, f.channel, f.note);
        --state.noteChannelDownRawBalance[f.note][f.channel];
    }

    if (resumed != NOBODY)
    {
        auto& r = state.fingers[resumed];
        if (! r.isOn)
            std::printf ("turningOnPtr->isOn should be on\n");
        if (r.isSupressed)
            std::printf ("turningOffPtr->isSupressed should not be supressed\n");

        // No bend is ever -1, so this forces the bend out even if it equals the last one sent,
        // provided the finger is the one its channel follows.
        state.channels[r.channel].lastBend = -1;
        sendBendIfChanged (state, resumed);
        sendNoteOn (state, r.channel, r.note, r.velocity);
        if (++state.noteChannelDownRawBalance[r.note][r.channel] >= 2)
            std::printf ("we sent out a doubled note on up ch%d n%d\n", r.channel, r.note);
        sendExpressionNow (state, resumed);
        r.velocity = f.velocity;
    }

    if (count < 0)
        std::printf ("Fretless_state.noteChannelDownCount[%d][%d]== %d\n", f.note, f.channel, count);
    if (state.fingersDownCount-- <= 0)
        std::printf ("Fretless_state.fingersDownCount == %d\n", state.fingersDownCount);

    f.isOn = 0;
    // Needs the finger's channel and links, so it must come before the reset wipes them. The
    // self-test comes last, or it would still find this finger on.
    releaseChannel (state, finger);
    resetFinger (f);

    if (state.fingersDownCount <= 0)
        Fretless_selfTest (state);
}

// Silences what sounds but leaves the fingers down. Lifting such a finger later sends one more
// note-off and takes the balance to -1, which the self-test sets back to 0 without a panic.
void Fretless_releaseSounding (Fretless_state& state)
{
    for (int note = 0; note < 128; ++note)
        for (int channel = 0; channel < CHANNELMAX; ++channel)
            if (state.noteChannelDownRawBalance[note][channel] > 0)
            {
                sendNoteOff (state, channel, note);
                state.noteChannelDownRawBalance[note][channel] = 0;
            }
}

// Does nothing while fingers are down, since the counters may then rightly be above zero. With
// none down, each must be back at its empty value.
void Fretless_selfTest (Fretless_state& state)
{
    if (state.fingersDownCount > 0)
        return;

    if (state.fingersDownCount < 0)
    {
        std::printf ("less than zero fingers count!\n");
        panic (state);
        return;
    }

    // Collected rather than acted on at once, so that each mismatch is printed before the panic
    // clears the evidence.
    bool failed = false;

    for (const auto& channel : state.channels)
        if (channel.useCount != 0)
        {
            std::printf ("%d: Fretless_selfTest() Fretless_state.fingersDownCount==0 && useCount != 0\n", channel.useCount);
            failed = true;
        }

    for (int note = 0; note < 128; ++note)
        for (int channel = 0; channel < CHANNELMAX; ++channel)
        {
            if (const int count = state.noteChannelDownCount[note][channel]; count != 0)
            {
                std::printf ("Fretless_state.noteChannelDownCount[0x%d][0x%d] == %d\n", note, channel, count);
                failed = true;
            }

            auto& balance = state.noteChannelDownRawBalance[note][channel];
            if (balance < 0)
            {
                std::printf ("noteChannelDownRawBalance[%2x][%2x] == %d\n", note, channel, balance);
                balance = 0;
            }
            else if (balance > 0)
            {
                std::printf ("Fretless_state.noteChannelDownRawBalance[0x%2x][0x%2x] == %d\n", note, channel, balance);
                failed = true;
            }
        }

    for (int channel = 0; channel < CHANNELMAX; ++channel)
        if (state.channels[channel].currentFingerInChannel != NOBODY)
        {
            std::printf ("channels[0x%2x].currentFingerInChannel != NOBODY\n", channel);
            failed = true;
        }

    for (const auto top : state.polyGroupTop)
        if (top != NOBODY)
        {
            std::printf ("poly group useCount is wrong\n");
            failed = true;
        }

    for (int finger = 0; finger < CHANNELMAX; ++finger)
    {
        const auto& f = state.fingers[finger];
        if (f.isOn)
        {
            std::printf ("Fretless_selfTest() Fretless_state.fingers[%d].isOn\n", finger);
            failed = true;
        }
        if (f.nextFingerInChannel != NOBODY)
        {
            std::printf ("fingers[%d].nextFingerInChannel != NOBODY\n", finger);
            failed = true;
        }
        if (f.prevFingerInChannel != NOBODY)
        {
            std::printf ("fingers[%d].prevFingerInChannel != NOBODY\n", finger);
            failed = true;
        }
    }

    if (failed)
        panic (state);
}

void Fretless_drainFifo (Fretless_state& state)
{
    auto readByte = [&state]() -> uint8_t {
        const auto read = state.ring.read (1);
        return read.blockSize1 > 0 ? state.ringBytes[read.startIndex1] : state.ringBytes[read.startIndex2];
    };

    while (state.ring.getNumReady() > 0)
    {
        uint8_t message[3] {};
        message[0] = readByte();
        // The status byte tells the length, so parsing relies on putMessage storing whole
        // messages. The limit keeps the count within the three-byte array.
        const int length = juce::jlimit (1, 3, juce::MidiMessage::getMessageLengthFromFirstByte (message[0]));
        int have = 1;
        while (have < length && state.ring.getNumReady() > 0)
            message[have++] = readByte();

        // Held for one message at a time, so a concurrent Fretless_flush waits only briefly.
        const juce::ScopedLock guard (state.midiLock);
        state.midiBuffer.addEvent (message, have, 0);
    }
}

// Hands over only what has been drained; bytes still in the ring wait for the next drain. Events
// are stored at sample 0, so the range has to start there to include them, and the buffer is
// emptied whatever was copied.
void Fretless_flush (Fretless_state& state, juce::MidiBuffer& target, int startSample, int numSamples)
{
    const juce::ScopedLock guard (state.midiLock);
    target.addEvents (state.midiBuffer, startSample, numSamples, 0);
    state.midiBuffer.clear();
}

void Fretless_sendAllNotesOff (Fretless_state& state)
{
    sendController (state, 0, 123, 0);
    // Drained at once, so the next flush carries the message. Fingers and counters are left as
    // they are.
    Fretless_drainFifo (state);
}
