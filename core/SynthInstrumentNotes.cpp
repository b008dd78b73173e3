/*
 * Keeps the notes being played, in MPE and legacy mode alike, in an array ordered from oldest to
 * newest, and reports changes to one listener on the calling thread. The framework's base class
 * interprets the MIDI and the zone layout, then calls the note, expression and pedal overrides
 * here. lastValueReceived holds each channel's latest bend, pressure and timbre, from which later
 * notes can start, and memberChannelSustained tells noteOn whether the sustain pedal is down.
 */
#include "core/SynthInstrumentNotes.h"

namespace quarn
{
RealtimeMpeInstrument::RealtimeMpeInstrument()
{
    for (auto& v : lastValueReceived[pitchbendDimension])
        v = juce::MPEValue::centreValue();
    for (auto& v : lastValueReceived[pressureDimension])
        v = juce::MPEValue::minValue();
    for (auto& v : lastValueReceived[timbreDimension])
        v = juce::MPEValue::centreValue();
}

juce::MPEValue& RealtimeMpeInstrument::valueOf (juce::MPENote& note, Dimension d)
{
    return d == pitchbendDimension ? note.pitchbend : (d == pressureDimension ? note.pressure : note.timbre);
}

void RealtimeMpeInstrument::changed (const juce::MPENote& note, Dimension d)
{
    if (listener == nullptr)
        return;

    switch (d)
    {
        case pitchbendDimension: listener->notePitchbendChanged (note); break;
        case pressureDimension: listener->notePressureChanged (note); break;
        case timbreDimension: listener->noteTimbreChanged (note); break;
    }
}

void RealtimeMpeInstrument::changeZoneLayout (const juce::MPEZoneLayout& layout)
{
    // The release has to come first: noteOff ignores channels the layout does not use, so a note
    // on a channel missing from the new layout would stay in the array.
    releaseAllHeldNotes();
    setZoneLayout (layout);
}

void RealtimeMpeInstrument::changeToLegacyMode()
{
    if (isLegacyModeEnabled())
        return;

    releaseAllHeldNotes();
    enableLegacyMode();
}

void RealtimeMpeInstrument::changeLegacyModePitchbendRange (int range)
{
    releaseAllHeldNotes();
    setLegacyModePitchbendRange (range);
}

void RealtimeMpeInstrument::releaseAllHeldNotes()
{
    // numNotes keeps its old value until the loop ends, so the notes are still in the array during
    // the callbacks. No key gave a release velocity, so the middle value 64 stands in.
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        if (listener != nullptr)
            listener->noteReleased (note);
    }
    numNotes = 0;
}

void RealtimeMpeInstrument::processNextMidiEvent (const juce::MidiMessage& message)
{
    // The framework keeps the zone layout and dispatches to the overrides below.
    juce::MPEInstrument::processNextMidiEvent (message);

    // Controllers 121 and 123 both end notes, and they do so here because the notes live in this
    // class's own array.
    if (message.isResetAllControllers() || message.isAllNotesOff())
        resetAllControllers (message.getChannel());
}

int RealtimeMpeInstrument::findNote (int midiChannel, int midiNoteNumber) const
{
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i].midiChannel == midiChannel && notes[(size_t) i].initialNote == midiNoteNumber)
            return i;
    return -1;
}

// Searches from the newest note back and skips notes held by the pedal alone. With 60 held down
// and a later 64 merely sustained, the result is the index of 60.
int RealtimeMpeInstrument::lastNotePlayed (int midiChannel) const
{
    for (int i = numNotes; --i >= 0;)
    {
        const auto& note = notes[(size_t) i];
        if (note.midiChannel == midiChannel
            && (note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained))
            return i;
    }
    return -1;
}

// Shifts the later notes down, because lastNotePlayed relies on the order of play: removing index
// 1 from A, B, C leaves A, C. A reference to the slot then names the next note, so a caller that
// still needs the removed one copies it first.
void RealtimeMpeInstrument::removeNote (int index)
{
    for (int i = index; i + 1 < numNotes; ++i)
        notes[(size_t) i] = notes[(size_t) i + 1];
    --numNotes;
}

juce::MPEValue RealtimeMpeInstrument::initialValue (int midiChannel, Dimension d) const
{
    // In MPE mode the channel's last values belong to the key already held on it, so a further
    // note starts neutral. Otherwise the note takes what the channel last received, including
    // expression sent ahead of the note-on.
    if (! isLegacyModeEnabled() && lastNotePlayed (midiChannel) >= 0)
        return d == pressureDimension ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();

    return lastValueReceived[(size_t) d][(size_t) midiChannel - 1];
}

void RealtimeMpeInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    if (! isUsingChannel (midiChannel))
        return;

    // Built before the old note is removed: in MPE mode, restarting a key that is still down finds
    // that key on the channel and so starts with neutral expression.
    const juce::MPENote newNote (midiChannel, midiNoteNumber, velocity, initialValue (midiChannel, pitchbendDimension),
                                 initialValue (midiChannel, pressureDimension), initialValue (midiChannel, timbreDimension),
                                 memberChannelSustained[(size_t) midiChannel - 1] ? juce::MPENote::keyDownAndSustained
                                                                                   : juce::MPENote::keyDown);

    if (const int existing = findNote (midiChannel, midiNoteNumber); existing >= 0)
    {
        // A second note-on for a sounding note restarts it.
        auto& note = notes[(size_t) existing];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        if (listener != nullptr)
            listener->noteReleased (note);
        removeNote (existing);
    }

    // Tested after the removal above, so a restart fits even in a full array. A new note beyond
    // maxNotes is dropped and the listener hears nothing of it.
    if (numNotes == maxNotes)
        return;

    notes[(size_t) numNotes++] = newNote;
    if (listener != nullptr)
        listener->noteAdded (newNote);
}

void RealtimeMpeInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    if (numNotes == 0 || ! isUsingChannel (midiChannel))
        return;

    const int index = findNote (midiChannel, midiNoteNumber);
    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    // Under the pedal the note lives on as sustained. The state changes before the test below, so
    // that lastNotePlayed no longer counts this key.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    // In MPE mode a channel without notes forgets its expression.
    if (! isLegacyModeEnabled() && lastNotePlayed (midiChannel) < 0)
    {
        lastValueReceived[pressureDimension][(size_t) midiChannel - 1] = juce::MPEValue::minValue();
        lastValueReceived[pitchbendDimension][(size_t) midiChannel - 1] = juce::MPEValue::centreValue();
        lastValueReceived[timbreDimension][(size_t) midiChannel - 1] = juce::MPEValue::centreValue();
    }

    if (note.keyState == juce::MPENote::off)
    {
        const auto released = note;
        removeNote (index);
        if (listener != nullptr)
            listener->noteReleased (released);
    }
    else if (listener != nullptr)
    {
        listener->noteKeyStateChanged (note);
    }
}

void RealtimeMpeInstrument::pitchbend (int midiChannel, juce::MPEValue value) { updateDimension (midiChannel, pitchbendDimension, value); }
void RealtimeMpeInstrument::pressure (int midiChannel, juce::MPEValue value) { updateDimension (midiChannel, pressureDimension, value); }
void RealtimeMpeInstrument::timbre (int midiChannel, juce::MPEValue value) { updateDimension (midiChannel, timbreDimension, value); }

void RealtimeMpeInstrument::updateDimension (int midiChannel, Dimension d, juce::MPEValue value)
{
    if (midiChannel < 1 || midiChannel > 16)
        return;

    // Remembered even when no note sounds, so that expression sent just before a note-on reaches
    // the note through initialValue.
    lastValueReceived[(size_t) d][(size_t) midiChannel - 1] = value;

    if (numNotes == 0)
        return;

    if (isMemberChannel (midiChannel))
    {
        // Of several notes on one channel, the newest with its key down follows the change and the
        // others keep their values. An equal value makes no callback.
        if (const int index = lastNotePlayed (midiChannel); index >= 0)
        {
            auto& note = notes[(size_t) index];
            if (valueOf (note, d) != value)
            {
                valueOf (note, d) = value;
                changed (note, d);
            }
        }
        return;
    }

    if (! isMasterChannel (midiChannel))
        return;

    const auto layout = getZoneLayout();
    const auto zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();
    if (! zone.isActive())
        return;

    // Pressure and timbre from a master channel are written into the notes of its whole zone,
    // sustained ones included.
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (! zone.isUsing (note.midiChannel))
            continue;

        // A master bend leaves the notes' own bends alone; the listener combines the two.
        if (d == pitchbendDimension)
            changed (note, d);
        else if (valueOf (note, d) != value)
        {
            valueOf (note, d) = value;
            changed (note, d);
        }
    }
}

void RealtimeMpeInstrument::polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value)
{
    // lastValueReceived stays as it is, so later notes on the channel do not inherit this note's
    // pressure.
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (note.midiChannel == midiChannel && note.initialNote == midiNoteNumber && note.pressure != value)
        {
            note.pressure = value;
            changed (note, pressureDimension);
        }
    }
}

void RealtimeMpeInstrument::sustainPedal (int midiChannel, bool isDown) { handleSustainOrSostenuto (midiChannel, isDown, false); }
void RealtimeMpeInstrument::sostenutoPedal (int midiChannel, bool isDown) { handleSustainOrSostenuto (midiChannel, isDown, true); }

// Legacy mode applies the pedal to the notes of its own channel; MPE mode accepts it from a zone
// master and applies it to the whole zone.
void RealtimeMpeInstrument::handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto)
{
    const bool legacy = isLegacyModeEnabled();
    if (legacy ? ! getLegacyModeChannelRange().contains (midiChannel) : ! isMasterChannel (midiChannel))
        return;

    const auto layout = getZoneLayout();
    const auto zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();

    // Counting down matters because removeNote shifts the later notes: they have been visited
    // already, so none is skipped.
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (! (legacy ? note.midiChannel == midiChannel : zone.isUsing (note.midiChannel)))
            continue;

        // Pedal down turns keyDown into keyDownAndSustained. Pedal up turns that back into
        // keyDown, and ends a note whose key was lifted earlier, which goes out with the velocity
        // of that note-off.
        if (note.keyState == juce::MPENote::keyDown && isDown)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! isDown)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! isDown)
            note.keyState = juce::MPENote::keyDown;

        if (note.keyState == juce::MPENote::off)
        {
            const auto released = note;
            removeNote (i);
            if (listener != nullptr)
                listener->noteReleased (released);
        }
        else if (listener != nullptr)
        {
            listener->noteKeyStateChanged (note);
        }
    }

    // Sostenuto holds the keys that are down when it is pressed. Sustain also holds later ones, so
    // it alone is recorded for noteOn.
    if (isSostenuto)
        return;

    memberChannelSustained[(size_t) midiChannel - 1] = isDown;
    if (legacy || ! zone.isActive())
        return;

    // Members count up from channel 2 in the lower zone and down from 15 in the upper: an upper
    // zone with 5 members covers 15 to 11.
    if (zone.isLowerZone())
        for (int c = zone.getFirstMemberChannel(); c <= zone.getLastMemberChannel(); ++c)
            memberChannelSustained[(size_t) c - 1] = isDown;
    else
        for (int c = zone.getFirstMemberChannel(); c >= zone.getLastMemberChannel(); --c)
            memberChannelSustained[(size_t) c - 1] = isDown;
}

// Releases notes whatever their key or pedal state, and leaves lastValueReceived and
// memberChannelSustained as they are. In MPE mode a message on a member channel is ignored, while
// one on a master ends the notes of its whole zone.
void RealtimeMpeInstrument::resetAllControllers (int midiChannel)
{
    const bool legacy = isLegacyModeEnabled();
    juce::MPEZoneLayout::Zone zone;

    if (legacy)
    {
        if (! getLegacyModeChannelRange().contains (midiChannel))
            return;
    }
    else if (isMasterChannel (midiChannel))
    {
        const auto layout = getZoneLayout();
        zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();
    }
    else
    {
        return;
    }

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (! (legacy ? note.midiChannel == midiChannel : zone.isUsing (note.midiChannel)))
            continue;

        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        const auto released = note;
        removeNote (i);
        if (listener != nullptr)
            listener->noteReleased (released);
    }
}
} // namespace quarn
