#pragma once

#include <functional>

// Interim form of the keyboard's touch-to-pitch model: the settings the engine hub drives.
class FretboardModel
{
public:
    using OctaveCallback = std::function<void (int)>;

    explicit FretboardModel (OctaveCallback callback) : octaveCallback (std::move (callback)) {}

    int getBaseNote() const { return baseNote; }

    // Also makes the next touch re-anchor the automatic octave.
    void setBaseNote (int note)
    {
        baseNote = note;
        reanchorOctave = true;
    }

    // Stores the base note without re-anchoring the automatic octave.
    void storeBaseNote (int note) { baseNote = note; }

    void setSnap (float value) { snap = value; }
    float getSnap() const { return snap; }
    void setRoundingRate (float rate) { roundingRate = rate; }
    float getRoundingRate() const { return roundingRate; }
    void setSpan (float semitones) { span = semitones; }
    float getSpan() const { return span; }
    void setRows (float value) { rows = value; }
    float getRows() const { return rows; }
    void setAutoOctave (int value) { autoOctave = value; }
    int getAutoOctave() const { return autoOctave; }
    bool needsReanchor() const { return reanchorOctave; }

private:
    OctaveCallback octaveCallback;
    int baseNote = 48;
    bool reanchorOctave = false;
    float snap = 0.0f;
    float roundingRate = 0.0f;
    float span = 0.0f;
    float rows = 0.0f;
    int autoOctave = 0;
};
