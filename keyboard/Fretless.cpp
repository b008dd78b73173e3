#include "keyboard/Fretless.h"

void Fretless_setChannelBase (Fretless_state& engine, int channel) { engine.channelBase = channel; }
void Fretless_setChannelSpan (Fretless_state& engine, int span) { engine.channelSpan = span; }
void Fretless_setBendRange (Fretless_state& engine, int semitones) { engine.bendRange = semitones; }

void Fretless_flush (Fretless_state& engine, juce::MidiBuffer& buffer, int start, int count)
{
    const juce::SpinLock::ScopedLockType guard (engine.lock);

    for (const auto metadata : engine.pendingMidi)
    {
        const int position = juce::jlimit (start, start + juce::jmax (0, count - 1), start + metadata.samplePosition);
        buffer.addEvent (metadata.data, metadata.numBytes, position);
    }

    engine.pendingMidi.clear();
}

void Fretless_sendAllNotesOff (Fretless_state& engine)
{
    const juce::SpinLock::ScopedLockType guard (engine.lock);

    const int channel = juce::jlimit (1, 16, engine.channelBase);
    const uint8_t message[] = { (uint8_t) (0xB0 | (channel - 1)), 123, 0 };

    if (engine.byteQueueLength + 3 <= (int) engine.byteQueue.size())
    {
        std::copy (std::begin (message), std::end (message), engine.byteQueue.begin() + engine.byteQueueLength);
        engine.byteQueueLength += 3;
    }
}

void Fretless_drainByteQueue (Fretless_state& engine)
{
    const juce::SpinLock::ScopedLockType guard (engine.lock);

    for (int i = 0; i + 3 <= engine.byteQueueLength; i += 3)
        engine.pendingMidi.addEvent (engine.byteQueue.data() + i, 3, 0);

    engine.byteQueueLength = 0;
}
