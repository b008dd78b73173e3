/*
 * Turns finger positions on stacked rows into continuous pitches and keeps the state the keyboard
 * is drawn from. A touch picks a row, adds the base note, pulls the pitch towards the scale with
 * the inherited quantizer and, for the lead finger, folds it by octaves. Each finger's base note
 * and offset are kept between calls, so a move continues from the new touch that began it. Drawn
 * fields are written under a lock that is not recursive, so the octave callback must run with it
 * released. For drawing, the state is copied and the copy walked fret by fret.
 */
#include "keyboard/FretboardModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
bool validFinger (int finger) { return finger >= 0 && finger < FretboardModel::fingerCount; }
} // namespace

FretboardModel::FretboardModel (OctaveCallback callback) : octaveCallback (std::move (callback))
{
    // Needed for more than the fingers: the row widths are zero until reset fills them, which
    // would put every row at offset 0.
    reset();
}

void FretboardModel::reset()
{
    const std::lock_guard<std::mutex> guard (getDrawingLock());
    for (int i = 0; i < fingerCount; ++i)
    {
        fingerBaseNote[i] = 0.0f;
        fingerOffset[i] = 0.0f;
        fingers[i] = FretboardFinger {};
    }
    // Rows lie a fourth apart, like the strings of a bass guitar.
    for (auto& width : rowWidth)
        width = 5.0f;
    recomputeRowOffsets();
}

// Running sum of the widths: with 5 semitones per row, row 3 starts at 15. The caller already
// holds the drawing lock, so this must not take it.
void FretboardModel::recomputeRowOffsets()
{
    rowOffset[0] = 0.0f;
    for (int row = 1; row < maxRows; ++row)
        rowOffset[row] = rowOffset[row - 1] + rowWidth[row];
}

void FretboardModel::setRows (float value)
{
    const std::lock_guard<std::mutex> guard (getDrawingLock());
    rows = value;
}

void FretboardModel::setSpan (float semitones)
{
    const std::lock_guard<std::mutex> guard (getDrawingLock());
    span = semitones;
}

// Leaves currentBaseNote and reanchor alone, so a call from the octave callback does not disturb
// the touch that is still under way.
void FretboardModel::storeBaseNote (int note)
{
    const std::lock_guard<std::mutex> guard (getDrawingLock());
    baseNote = note;
}

void FretboardModel::setBaseNote (int note)
{
    const std::lock_guard<std::mutex> guard (getDrawingLock());
    baseNote = note;
    currentBaseNote = note;
    reanchor = true;
}

// The plain pitch under a point, without snapping or folding. With base note 47, span 5 and 3
// rows, the point (0.5, 0.5) is on row 1 and gives 47 + 2.5 + 5 = 54.5.
float FretboardModel::pitchAt (float x, float y) const
{
    return (float) baseNote + span * x + rowOffset[clampRow ((int) (y * rows))];
}

const FretboardFinger& FretboardModel::getFinger (int finger) const
{
    return validFinger (finger) ? fingers[finger] : outOfRange;
}

// Only the active flag drops; position, pitch and the finger's base note stay until the next touch
// overwrites them.
void FretboardModel::release (int finger)
{
    if (validFinger (finger))
    {
        const std::lock_guard<std::mutex> guard (getDrawingLock());
        fingers[finger].active = 0;
    }
}

void FretboardModel::setVelocity (int finger, float velocity)
{
    if (validFinger (finger))
    {
        const std::lock_guard<std::mutex> guard (getDrawingLock());
        fingers[finger].velocity = velocity;
    }
}

const FretboardFinger& FretboardModel::touch (int finger, int moving, float x, float y)
{
    if (! validFinger (finger))
        return outOfRange;

    std::unique_lock<std::mutex> guard (getDrawingLock());
    // The callback's listeners set the octave parameter, whose handler writes this model again.
    const auto notifyOctave = [this, &guard] {
        if (! octaveCallback)
            return;
        // The note is copied before unlocking. Once the callback returns, baseNote may have been
        // changed by its handler, so the code below reads the member afresh.
        const int note = baseNote;
        guard.unlock();
        octaveCallback (note);
        guard.lock();
    };

    auto& record = fingers[finger];

    // With 3 rows, y = 0.6 gives position 1.8: row 1, fraction 0.8. At y = 1 or more the top row
    // is used with fraction 1, as the plain product would name a row above it.
    const float position = rows * y;
    const int row = clampRow ((int) (y < 1.0f ? position : rows - 1.0f));
    record.rowFraction = y >= 1.0f ? 1.0f : std::clamp (position - (float) row, 0.0f, 1.0f);
    record.previousRow = record.row;
    record.row = row;
    record.x = x;
    record.y = y;
    record.active = 1;
    record.moving = moving;

    record.rowPitch = span * x + rowOffset[row];

    // A held finger keeps the base note it started with, whatever octave folds happened since.
    if (moving != 0)
    {
        currentBaseNote = (int) fingerBaseNote[finger];
    }
    else
    {
        leadFinger = finger;
        currentBaseNote = baseNote;
        fingerBaseNote[finger] = (float) baseNote;
    }

    record.rawPitch = record.rowPitch + (float) currentBaseNote;
    int k = 0;
    record.scalePitch = quantize (record.rawPitch, k);

    if (degreeCount > 0)
        degreeGlow[(std::size_t) degreeIndexOf (k)] += 0.25f;

    const float distance = record.scalePitch - record.rawPitch;
    // A held finger closes a fixed share of the gap per move: at rate 0.1 and a steady distance of
    // 0.4, the offset goes from 0 to 0.04, then 0.076. A new touch takes the whole distance at
    // once.
    if (moving != 0)
        fingerOffset[finger] = (1.0f - roundingRate) * fingerOffset[finger] + roundingRate * distance;
    else
        // Without snapping the note centres sit in the middle of the one-semitone cells.
        fingerOffset[finger] = snap != 0 ? distance : -0.5f;

    float pitch = record.rawPitch + fingerOffset[finger];

    if (finger == leadFinger)
    {
        // Measuring from this very pitch makes the jump 0, so the first touch after a base note
        // change is not folded.
        if (moving == 0 && reanchor)
        {
            anchorPitch = pitch;
            reanchor = false;
        }

        if (autoOctave != 0)
        {
            // Lead pitch 54.5 after anchor 47 is a jump of 7.5, so base note 47 becomes 35 and the
            // pitch 42.5. A jump of exactly 6.5 stays, one of exactly -6.5 folds.
            const float jump = pitch - anchorPitch;
            if (jump > 6.5f)
            {
                baseNote = baseNote <= 11 ? 0 : baseNote - 12;
                currentBaseNote -= 12;
                notifyOctave();
                pitch -= 12.0f;
            }
            else if (jump <= -6.5f)
            {
                baseNote = baseNote >= 85 ? 96 : baseNote + 12;
                currentBaseNote += 12;
                notifyOctave();
                pitch += 12.0f;
            }
        }

        // The lead finger always plays inside the MIDI range, and the base note stays playable.
        while (pitch < -0.5f)
        {
            pitch += 12.0f;
            baseNote += 12;
            currentBaseNote += 12;
        }
        while (pitch >= 127.5f)
        {
            pitch -= 12.0f;
            baseNote -= 12;
            currentBaseNote -= 12;
        }
        while (baseNote < 0)
        {
            pitch += 12.0f;
            baseNote += 12;
            currentBaseNote += 12;
        }
        // The anchor follows every touch and move of the lead finger, so a jump is measured from
        // its previous event and a slow slide can cross octaves.
        anchorPitch = pitch;
    }

    fingerBaseNote[finger] = (float) currentBaseNote;
    // With snapping off the offset is -0.5 and displayX equals x; with offset 0.2 and span 5 it
    // lies 0.14 to the right.
    record.displayX = x + (fingerOffset[finger] + 0.5f) / span;
    record.displayY = y;
    record.pitch = pitch;
    return record;
}

void FretboardModel::decayGlow()
{
    const std::lock_guard<std::mutex> guard (getDrawingLock());
    const int n = degreeCount;
    if (n <= 0)
        return;

    // With 7 degrees each glow keeps 6/7 per call; with a single degree it goes straight to 0.
    const float factor = (float) (n - 1) / (float) n;
    for (int i = 0; i < n; ++i)
        degreeGlow[(std::size_t) i] *= factor;
}

// Must be called before each walk, since nextFret only moves these three fields onwards.
void FretboardModel::startFretIteration()
{
    fretIndex = -degreeCount;
    fretRow = 0.5f;
    fretX = 0.5f;
}

bool FretboardModel::nextFret (float& offset, float& x, float& y, int& weight, float& glow, int& degree)
{
    const int n = degreeCount;
    if (n == 0)
        return false;

    float e = getDegreePitch (fretIndex) - (float) baseNote;
    if (fretX + e > span)
    {
        // Up a row; step back far enough to cover the new row's left edge again.
        fretX -= rowWidth[clampRow ((int) fretRow)];
        fretRow += 1.0f;
        fretIndex -= (int) span;
        e -= span;
    }

    offset = e;
    x = (e + fretX) / span;
    // fretRow counts in row centres: with 3 rows, y runs 0.5/3, 1.5/3, 2.5/3, and 3.5/3 ends the
    // walk. The outputs are already filled by then, so the caller must ignore them on false.
    y = fretRow / rows;
    degree = degreeIndexOf (fretIndex);
    weight = degreeWeight[(std::size_t) degree];
    glow = degreeGlow[(std::size_t) degree];
    ++fretIndex;
    return y < 1.0f;
}

// Touch state such as the lead finger, the anchor and the per-finger base notes is left out, so
// the copy can be drawn but cannot carry on a touch.
void FretboardModel::copyDrawingStateTo (FretboardModel& copy) const
{
    copyDegreesTo (copy);
    copy.rows = rows;
    copy.span = span;
    copy.baseNote = baseNote;
    std::copy (std::begin (rowWidth), std::end (rowWidth), std::begin (copy.rowWidth));
    std::copy (std::begin (rowOffset), std::end (rowOffset), std::begin (copy.rowOffset));
    std::copy (std::begin (fingers), std::end (fingers), std::begin (copy.fingers));
}

bool FretboardModel::drawsLike (const FretboardModel& other, float glowStep) const
{
    // Plain fields of 32 bits each: compared as they are stored.
    static_assert (sizeof (FretboardFinger) == 14 * 4, "a finger record has no padding");
    return rows == other.rows && span == other.span && baseNote == other.baseNote
        && std::memcmp (rowWidth, other.rowWidth, sizeof rowWidth) == 0 && std::memcmp (rowOffset, other.rowOffset, sizeof rowOffset) == 0
        && std::memcmp (fingers, other.fingers, sizeof fingers) == 0 && hasDegreesLike (other, glowStep);
}
