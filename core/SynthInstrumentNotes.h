#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace quarn
{
// juce::MPEInstrument with its note list in fixed storage. The framework's own list is a growing
// array that reallocates on the audio thread whenever the number of sounding notes crosses its
// capacity (both ways), so this class keeps the notes itself and answers every note and
// expression entry point; zone layout, legacy mode and the pressure and timbre LSB handling stay
// the framework's. Notes are tracked in the framework's default mode (last note on the channel)
// for all three dimensions. Used on one thread only.
class RealtimeMpeInstrument : public juce::MPEInstrument
{
public:
    static constexpr int maxNotes = 16 * 128;

    RealtimeMpeInstrument();

    // The one listener: it gets every note callback.
    void setNoteListener (Listener* l) { listener = l; }

    // The framework's layout changes release all notes first, as the framework does.
    void changeZoneLayout (const juce::MPEZoneLayout& layout);
    void changeToLegacyMode();
    void changeLegacyModePitchbendRange (int range);
    void releaseAllHeldNotes();

    int getNumHeldNotes() const noexcept { return numNotes; }

    void processNextMidiEvent (const juce::MidiMessage& message) override;
    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;
    void pressure (int midiChannel, juce::MPEValue value) override;
    void timbre (int midiChannel, juce::MPEValue value) override;
    void polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value) override;
    void sustainPedal (int midiChannel, bool isDown) override;
    void sostenutoPedal (int midiChannel, bool isDown) override;

private:
    enum Dimension
    {
        pitchbendDimension,
        pressureDimension,
        timbreDimension
    };

    static juce::MPEValue& valueOf (juce::MPENote& note, Dimension d);
    void updateDimension (int midiChannel, Dimension d, juce::MPEValue value);
    void changed (const juce::MPENote& note, Dimension d);
    juce::MPEValue initialValue (int midiChannel, Dimension d) const;
    int findNote (int midiChannel, int midiNoteNumber) const;
    int lastNotePlayed (int midiChannel) const;
    void removeNote (int index);
    void handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto);
    void resetAllControllers (int midiChannel);

    Listener* listener = nullptr;
    std::array<juce::MPENote, maxNotes> notes {};
    int numNotes = 0;
    std::array<std::array<juce::MPEValue, 16>, 3> lastValueReceived {};
    std::array<bool, 16> memberChannelSustained {};
};
} // namespace quarn
