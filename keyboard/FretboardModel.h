#pragma once

#include "keyboard/ScaleQuantizer.h"

#include <functional>

// One finger slot of the fretboard: where it touches, which row it is on and what it plays.
struct FretboardFinger
{
    float x = 0.0f, y = 0.0f;
    float displayX = 0.0f, displayY = 0.0f; // where the sounding pitch lies on the surface
    int active = 0;
    int moving = 0;
    int row = 0, previousRow = 0;
    float rowFraction = 0.0f; // 0 at the bottom of the row towards 1 at its top
    float velocity = 0.0f;
    float rowPitch = 0.0f, rawPitch = 0.0f, scalePitch = 0.0f, pitch = 0.0f;
};

// Turns normalised touch positions (x 0 left to 1 right, y 0 bottom to 1 top) on a stack of
// rows into continuous pitches: new touches snap onto the scale, held fingers glide towards it,
// and the lead finger folds into the nearest octave when it jumps more than a tritone. Written on
// the message thread. What the keyboard draws (rows, span, base note, row offsets, degrees and
// fingers) changes only under the drawing lock (see ScaleQuantizer), and the renderer draws from
// a copy taken under it; the octave callback runs outside the lock.
class FretboardModel : public ScaleQuantizer
{
public:
    using OctaveCallback = std::function<void (int)>;
    static constexpr int fingerCount = 16;
    static constexpr int maxRows = 16;

    explicit FretboardModel (OctaveCallback callback);

    // Clears the fingers; the settings stay.
    void reset();

    void setRoundingRate (float rate) { roundingRate = rate; }
    void setRows (float value);
    void setSpan (float semitones);
    void setSnap (int value) { snap = value; }
    void setAutoOctave (int value) { autoOctave = value; }
    // Also makes the next touch of the lead finger re-anchor the automatic octave.
    void setBaseNote (int note);
    // Stores the base note without re-anchoring.
    void storeBaseNote (int note);

    int getBaseNote() const { return baseNote; }
    int getSnap() const { return snap; }
    float getRows() const { return rows; }
    float getSpan() const { return span; }
    float getRoundingRate() const { return roundingRate; }
    int getAutoOctave() const { return autoOctave; }
    float getRowWidth (int row) const { return rowWidth[clampRow (row)]; }
    // The semitones from the base note to the left edge of the row.
    float getRowOffset (int row) const { return rowOffset[clampRow (row)]; }

    float pitchAt (float x, float y) const;

    const FretboardFinger& getFinger (int finger) const;
    void release (int finger);
    void setVelocity (int finger, float velocity);

    // A new touch (moving 0) or a move of a finger; returns its updated record.
    const FretboardFinger& touch (int finger, int moving, float x, float y);

    // Fades every degree's glow; called at each keyboard refresh.
    void decayGlow();

    // Walks the scale degrees laid out on the rows, for drawing. nextFret answers false once the
    // walk has left the top row.
    void startFretIteration();
    bool nextFret (float& offset, float& x, float& y, int& weight, float& glow, int& degree);

    // What the keyboard draws, into another model (a drawing copy, whose own fret iteration then
    // walks it), without allocating. The caller holds this model's drawing lock.
    void copyDrawingStateTo (FretboardModel& copy) const;
    // Whether what the keyboard draws of this model equals that of the other, glows in steps of
    // glowStep.
    bool drawsLike (const FretboardModel& other, float glowStep) const;

private:
    static int clampRow (int row) { return row < 0 ? 0 : (row >= maxRows ? maxRows - 1 : row); }
    void recomputeRowOffsets();

    float roundingRate = 0.1f;
    float rows = 3.0f;
    float span = 5.0f;
    int baseNote = 47;
    int leadFinger = -1;
    float anchorPitch = 47.0f;
    int currentBaseNote = 47;
    float fingerBaseNote[fingerCount] {};
    float fingerOffset[fingerCount] {};
    float rowWidth[maxRows] {};
    float rowOffset[maxRows] {};
    int autoOctave = 1;
    bool reanchor = false;
    int snap = 1;
    FretboardFinger fingers[fingerCount];
    FretboardFinger outOfRange; // answers finger indices outside the slots

    int fretIndex = 0;
    float fretRow = 0.5f;
    float fretX = 0.5f;

    OctaveCallback octaveCallback;
};
