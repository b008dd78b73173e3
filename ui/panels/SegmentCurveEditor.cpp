/*
 * Shows a curve of joined segments and lets the mouse reshape it. The segment list is a local copy
 * whose lengths are pixels across the inner width: refreshFromEngine reads the processor's curve
 * and rescales it, and painting steps a generator through it at one sample per pixel. Mouse
 * presses and drags change the local copy alone; the release hands the result to the undo manager,
 * whose action writes it to the processor. A refresh during a drag therefore discards the edit.
 * The transform variant also records, while the curve is painted, where live input values fall on
 * it.
 */
#include "ui/panels/SegmentCurveEditor.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/UndoableAction.h"

#include <cmath>
#include <limits>
#include <utility>

namespace quarn
{
namespace
{
    // Drops the fraction of one segment before any summing, so painting offsets, hit tests and
    // segment lookup agree on where a point lies: lengths 10.7 and 10.7 put the second boundary at
    // 20, not 21.
    int wholeLength (const MultiSegmentEnvelopeGenerator::SegmentDescriptor& s) noexcept { return (int) s.lengthSamples; }

    // Marks a live input whose pixel the current paint has not reached; paintOverCurve then falls
    // back to the end point.
    constexpr float notFound = -1.0f;
} // namespace

//==============================================================================
CurveEditorBase::CurveEditorBase (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, juce::Colour colour)
    : V2ComponentHelper (e, p), curveColour (colour), backgroundColour (getThemeColour ("componentBackground"))
{
}

// Horizontal distance of a point from the left border. A curve of n segments has n + 1 points, so
// point n gives the sum of all lengths; larger numbers are clamped to it and negative ones give 0.
float CurveEditorBase::pointOffset (int point) const noexcept
{
    const int last = juce::jmin (point, (int) segments.size());
    int offset = 0;
    for (int i = 0; i < last; ++i)
        offset += wholeLength (segments[(size_t) i]);
    return (float) offset;
}

// Point n has no segment starting at it, so its level comes from the last segment's final value.
// Level 1 lies at the top and 0 at the bottom; an empty curve gives the bottom left corner.
juce::Point<float> CurveEditorBase::pointPosition (int point) const noexcept
{
    const int n = (int) segments.size();
    if (n == 0)
        return { (float) border, (float) border + (float) getInnerHeight() };
    const float level = point < n ? segments[(size_t) point].initialValue : segments.back().finalValue;
    return { (float) border + pointOffset (point), (float) border + (1.0f - level) * (float) getInnerHeight() };
}

// Takes component coordinates, border included, and tests a square around each point. An inner
// point is tested at both the end level of one segment and the start level of the next, so it can
// be hit at either if they differ. Where points overlap the lowest index wins; -1 means no hit.
int CurveEditorBase::hitTestPoint (float x, float y, float radius) const noexcept
{
    const float h = (float) getInnerHeight();
    const auto near = [&] (int offset, float level) {
        return std::abs (x - (float) border - (float) offset) < radius && std::abs ((y - (float) border) - (1.0f - level) * h) < radius;
    };

    int offset = 0;
    for (int i = 0; i < (int) segments.size(); ++i)
    {
        const auto& s = segments[(size_t) i];
        if (near (offset, s.initialValue))
            return i;
        offset += wholeLength (s);
        if (near (offset, s.finalValue))
            return i + 1;
    }
    return -1;
}

// Expects x with the border already subtracted, unlike hitTestPoint. Both ends count, so a shared
// boundary belongs to the left segment: with lengths 100 and 50, x = 100 gives segment 0.
int CurveEditorBase::segmentAt (float x) const noexcept
{
    int start = 0;
    for (int i = 0; i < (int) segments.size(); ++i)
    {
        const int end = start + wholeLength (segments[(size_t) i]);
        if ((float) start <= x && x <= (float) end)
            return i;
        start = end;
    }
    return -1;
}

// At either end of the curve the missing neighbour is replaced by the point itself.
CurveEditorBase::PointPositions CurveEditorBase::getPointPositions (int point) const noexcept
{
    const int n = (int) segments.size();
    return { pointOffset (point), pointOffset (juce::jmin (point + 1, n)), pointOffset (juce::jmax (point - 1, 0)) };
}

// Inverse of the height used in pointPosition, limited to 0..1: with an inner height of 200, a y
// 50 pixels below the top border gives 0.75. It divides by the inner height, so the mouse handlers
// check hasDrawingArea first.
float CurveEditorBase::levelAt (float y) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, 1.0f - (y - (float) border) / (float) getInnerHeight());
}

// The cube makes small movements fine and large ones strong: 25 pixels change the curvature by
// 0.125, 50 pixels by 1. The sign flips for a falling segment. The change is applied to the
// curvature saved at the press, so successive drag events do not add up.
float CurveEditorBase::bentCurvature (int segment, int dy) const noexcept
{
    const auto& s = segments[(size_t) segment];
    float b = 0.02f * (float) dy;
    if (s.finalValue < s.initialValue)
        b = -b;
    return juce::jlimit (-2.0f, 2.0f, savedCurvature - b * b * b);
}

void CurveEditorBase::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    refreshFromEngine();
}

// Lengths are stored in pixels, so a new width requires the curve to be read and fitted again.
void CurveEditorBase::resized()
{
    updateLayoutMetrics();
    refreshFromEngine();
}

// The disc is filled with the background colour first, so that the curve does not show through the
// ring.
void CurveEditorBase::drawPointMarker (juce::Graphics& g, juce::Point<float> centre) const
{
    const juce::Rectangle<float> box (centre.x - 6.0f, centre.y - 6.0f, 12.0f, 12.0f);
    g.setColour (getThemeColour ("componentBackground"));
    g.fillEllipse (box);
    g.setColour (curveColour);
    g.drawEllipse (box, 2.0f);
}

void CurveEditorBase::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    // Handed over at each paint because edits change the list between paints; the loop below then
    // reads it from the start.
    generator.setSegments (&segments, 0);

    const int w = getWidth(), h = getHeight();
    g.setColour (getThemeColour ("textDark"));
    g.drawLine (0.0f, (float) (h / 2), (float) w, (float) (h / 2), 1.0f);
    for (const float f : { 0.5f, 0.25f, 0.75f })
        g.drawLine (f * (float) w, 0.0f, f * (float) w, (float) h, 1.0f);
    g.drawLine (0.0f, (float) h, (float) w, (float) h, 1.0f);

    // The code below uses segments.back(), which is undefined for an empty list.
    if (segments.empty())
        return;

    const float innerHeight = (float) getInnerHeight();
    // Set before the loop because curvePixelDrawn scales live values by it.
    drawWidth = (float) getInnerWidth();

    float value = 0.0f;
    bool ended = generator.getNextSample (value);
    juce::Point<float> last ((float) border, (float) border + (1.0f - value) * innerHeight);

    juce::Path curve, fill;
    curve.startNewSubPath (last);
    fill.startNewSubPath (0.0f, innerHeight);

    for (int i = 0; ! ended && (float) i < drawWidth; ++i)
    {
        ended = generator.getNextSample (value);
        last = { (float) (i + border), (float) juce::roundToInt ((float) border + (1.0f - value) * innerHeight) };
        curve.lineTo (last);
        fill.lineTo (last);
        curvePixelDrawn (i, last, curve);
    }

    const int n = (int) segments.size();
    // The end point takes its exact level from the last segment, and its x from the last pixel
    // drawn or the summed lengths, whichever is further right.
    const juce::Point<float> end (juce::jmax (last.x, (float) border + pointOffset (n)),
                                  (float) border + (1.0f - segments.back().finalValue) * innerHeight);

    fill.lineTo (closesFillAtEndPoint() ? end : juce::Point<float> (drawWidth, innerHeight));
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (curveColour.withAlpha (0.3f), 0.0f, 0.0f, backgroundColour.withAlpha (0.3f), 0.0f,
                                             innerHeight, false));
    g.fillPath (fill);
    g.setColour (curveColour);
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    for (int i = 0; i < n; ++i)
        if (marksPoint (i))
            drawPointMarker (g, pointPosition (i));

    g.setColour (curveColour);
    // Bridges what the loop left between the last pixel drawn and the end point.
    g.drawLine ({ last, end }, 2.0f);
    drawPointMarker (g, end);

    paintOverCurve (g, end);
}

//==============================================================================
SegmentCurveEditor::SegmentCurveEditor (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, Target t, int i, juce::Colour colour)
    : CurveEditorBase (e, p, colour), target (t), index (i)
{
}

// Takes the processor as an argument instead of using the member, so that undo actions can call it
// after the editor is gone.
SegmentCurveEditor::SegmentList SegmentCurveEditor::readEngine (TavorineAudioProcessor& processor, Target target, int index)
{
    return target == Target::transformCurve ? processor.getTransformCurve (index) : processor.getLfoCurve (index);
}

void SegmentCurveEditor::writeEngine (TavorineAudioProcessor& processor, Target target, int index, const SegmentList& list)
{
    if (target == Target::transformCurve)
        processor.setTransformCurve (index, list);
    else
        processor.setLfoCurve (index, list);
}

// Scales the lengths to whole pixels that add up to exactly the width. Each is rounded down and
// the last segment takes the remainder: 97, 110, 106, 97 at width 300 become 70, 80, 77 and 73.
void SegmentCurveEditor::fitToWidth (SegmentList& list, int width)
{
    const int n = (int) list.size();
    if (n == 0)
        return;
    if (n == 1)
    {
        list[0].lengthSamples = (float) width;
        return;
    }

    // The fraction is dropped after each addition, so lengths that are all below 1 total 0 and
    // take the even split.
    float total = 0.0f;
    for (const auto& s : list)
        total = std::trunc (total + s.lengthSamples);

    int used = 0;
    for (int i = 0; i < n - 1; ++i)
    {
        auto& s = list[(size_t) i];
        // A curve whose lengths sum to nothing (possible in a preset) is spread out evenly.
        const int length = total > 0.0f && std::isfinite (total) ? (int) (s.lengthSamples / total * (float) width) : width / n;
        s.lengthSamples = (float) length;
        used += length;
    }
    list.back().lengthSamples = (float) (width - used);
}

void SegmentCurveEditor::refreshFromEngine()
{
    segments = readEngine (*processor, target, index);
    fitToWidth (segments, getInnerWidth());
}

// Writes to the processor directly, without an undo action, then reads back so that the display
// shows the stored curve fitted to the width.
void SegmentCurveEditor::setCurve (SegmentList list)
{
    segments = std::move (list);
    generator.setSegments (&segments, 0);
    writeEngine (*processor, target, index, segments);
    refreshFromEngine();
    repaint();
}

juce::Point<int> SegmentCurveEditor::snapToGrid (juce::Point<int> p) const noexcept
{
    const int w = getInnerWidth(), quarter = w / 4, half = w / 2;
    const int x = p.x - border;
    if (std::abs (x - quarter) < 6)
        p.x = quarter + 5;
    if (std::abs (x - half) < 6)
        p.x = half + 10;
    if (std::abs (x - (half + quarter)) < 6)
        p.x = half + quarter + 15;
    // Within 5 pixels of the middle height the pointer is moved onto it, which makes level 0.5
    // easy to hit.
    if (std::abs ((p.y - border) - getInnerHeight() / 2) < 6)
        p.y = getInnerHeight() / 2 + border;
    return p;
}

// Needs an inner point, 0 < point < n. The segment before it keeps its start level and curvature
// and absorbs the removed one's length and final level, so the total length is unchanged. Both
// references end with the erase, hence the copying first.
void SegmentCurveEditor::deletePoint (int point)
{
    auto& before = segments[(size_t) point - 1];
    const auto& removed = segments[(size_t) point];
    before.finalValue = removed.finalValue;
    before.lengthSamples += removed.lengthSamples;
    segments.erase (segments.begin() + point);
    dragIndex = point - 1;
    repaint();
}

// The inserted left part is straight, while the right part keeps the old curvature and final
// level. Splitting a 100 pixel segment 30 pixels in gives lengths 30 and 70.
void SegmentCurveEditor::splitSegment (int s, juce::Point<int> p)
{
    // Limited as a drag is: a level outside 0..1 is no curve that can be stored.
    const float level = levelAt ((float) p.y);
    const float offset = (float) (p.x - border) - pointOffset (s);
    const MultiSegmentEnvelopeGenerator::SegmentDescriptor inserted { segments[(size_t) s].initialValue, level, 0.0f, offset };
    segments.insert (segments.begin() + s, inserted);
    // Fetched after the insert, which shifts the old segment to s + 1 and may move the storage.
    auto& rest = segments[(size_t) s + 1];
    rest.initialValue = level;
    rest.lengthSamples -= offset;
    dragIndex = s + 1;
    repaint();
}

void SegmentCurveEditor::mouseDown (const juce::MouseEvent& e)
{
    pressed = hasDrawingArea();
    if (! pressed)
        return;

    processor->beginUndoStep();
    const auto p = e.getPosition();
    mouseDownPosition = p.toFloat();
    // Stays dragNone after a double-click edit, so further movement changes nothing, yet mouseUp
    // still commits because pressed is set.
    dragMode = dragNone;

    const int n = (int) segments.size();
    const int hit = hitTestPoint ((float) p.x, (float) p.y, hitRadius);
    const bool doubleClick = e.getNumberOfClicks() >= 2;
    dragIndex = hit;

    if (n > 0 && hit == 0)
        dragMode = dragFirstPoint;
    else if (n > 0 && hit == n)
        dragMode = dragLastPoint;
    else if (hit > 0 && hit < n)
    {
        if (doubleClick)
            deletePoint (hit);
        else
            dragMode = dragInnerPoint;
    }
    else
    {
        const int s = segmentAt ((float) (p.x - border));
        dragIndex = s;
        if (s < 0)
            return;
        if (doubleClick)
            splitSegment (s, p);
        else
        {
            dragMode = dragBend;
            savedCurvature = segments[(size_t) s].curvature;
        }
    }
}

void SegmentCurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed || ! hasDrawingArea())
        return;

    auto p = e.getPosition();
    // Movement under about 2.4 pixels from the press is ignored, so a plain click does not pull a
    // point to the pointer.
    if (p.toFloat().getDistanceSquaredFrom (mouseDownPosition) < 6.0f)
        return;

    p = snapToGrid (p);
    const float level = levelAt ((float) p.y);
    // dragIndex may be -1 here; the offsets are then 0 and the dragNone case returns without using
    // them.
    const auto positions = getPointPositions (dragIndex);
    const int k = dragIndex;

    switch (dragMode)
    {
        // The outer points move in level alone, which keeps the curve spanning the full width.
        case dragFirstPoint:
            segments.front().initialValue = level;
            break;
        case dragLastPoint:
            segments.back().finalValue = level;
            break;
        case dragInnerPoint:
        {
            const float xs = (float) (p.x - border);
            // Between its neighbours a point passes length from one segment to the other, keeping
            // the sum: moved from 50 to 70 with the next point at 120, lengths 50 and 70 become 70
            // and 50. Beyond a neighbour only the level follows the pointer.
            if (positions.prev <= xs && xs <= positions.next)
            {
                const float d = xs - positions.pos;
                segments[(size_t) k].lengthSamples -= d;
                segments[(size_t) k - 1].lengthSamples += d;
            }
            // Both sides of the point get the level, or the curve would jump there.
            segments[(size_t) k].initialValue = level;
            segments[(size_t) k - 1].finalValue = level;
            break;
        }
        case dragBend:
            segments[(size_t) k].curvature = bentCurvature (k, p.y - (int) mouseDownPosition.y);
            break;
        case dragNone:
            return;
    }
    repaint();
}

void SegmentCurveEditor::mouseUp (const juce::MouseEvent&)
{
    if (! std::exchange (pressed, false) || segments.empty())
        return;

    auto* owner = processor;
    const auto kind = target;
    // The undo manager may keep the action after this editor is deleted; the processor is still
    // written then, and just the redraw is skipped.
    const juce::Component::SafePointer<SegmentCurveEditor> self (this);
    const auto reload = [self] {
        if (auto* editorAlive = self.getComponent())
        {
            editorAlive->refreshFromEngine();
            editorAlive->repaint();
        }
    };

    // The release applies the drawn curve as it stands; a redo reloads what the engine made of it.
    auto performed = std::make_shared<bool> (false);
    // The flag is held by shared pointer so that copies of this lambda share it.
    auto perform = [owner, kind, reload, performed] (int id, SegmentList list) {
        writeEngine (*owner, kind, id, list);
        if (std::exchange (*performed, true))
            reload();
    };
    auto undo = [owner, kind, reload] (int id, SegmentList list) {
        writeEngine (*owner, kind, id, list);
        reload();
    };

    // Dragging never touched the processor, so reading it here still yields the curve from before
    // the gesture, which undo restores.
    owner->getUndoManager().perform (
        new V2UndoableAction<SegmentList> (index, segments, readEngine (*owner, kind, index), std::move (perform), std::move (undo)));
}

//==============================================================================
TransformEnvelopeEditor::TransformEnvelopeEditor (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int row,
                                                  const juce::String& colour)
    : SegmentCurveEditor (e, p, Target::transformCurve, row, getThemeColour (colour)), colourName (colour)
{
}

// Notes and controllers share the same slots, keyed by channel and number; the limits keep both
// within a byte.
void TransformEnvelopeEditor::setLive (int channel, int number, int value)
{
    const auto c = (std::uint8_t) juce::jlimit (0, 255, channel), k = (std::uint8_t) juce::jlimit (0, 254, number);
    liveInputs.noteOn (c, k, 0);
    liveInputs.setNoteValue (c, k, (float) juce::jlimit (0, 127, value), 0);
    repaint();
}

void TransformEnvelopeEditor::liveNoteOn (int channel, int number, int value) { setLive (channel, number, value); }

void TransformEnvelopeEditor::liveController (int channel, int number, int value) { setLive (channel, number, value); }

void TransformEnvelopeEditor::liveNoteOff (int channel, int number, int)
{
    // Uses the same limits as setLive, so that a release finds the entry its note created.
    liveInputs.noteOff ((std::uint8_t) juce::jlimit (0, 255, channel), (std::uint8_t) juce::jlimit (0, 254, number));
    repaint();
}

void TransformEnvelopeEditor::clearLive()
{
    liveInputs.clear();
    repaint();
}

// Called for each pixel as the curve is traced. The first pixel resets the markers, then a marker
// is stored where its scaled value matches: value 64 at width 300 gives 151.18, so pixel 151.
void TransformEnvelopeEditor::curvePixelDrawn (int i, juce::Point<float> pixel, juce::Path&)
{
    for (int k = 0; k < liveInputs.activeCount; ++k)
    {
        const int slot = liveInputs.order[k];
        if (i == 0)
            markerPositions[(size_t) slot] = { notFound, notFound };
        if ((int) (liveInputs.slots[slot].value / 127.0f * drawWidth) == i)
            markerPositions[(size_t) slot] = pixel;
    }
}

void TransformEnvelopeEditor::paintOverCurve (juce::Graphics& g, juce::Point<float> endPoint)
{
    g.setColour (getThemeColour ("highlight"));
    for (int k = 0; k < liveInputs.activeCount; ++k)
    {
        const int slot = liveInputs.order[k];
        auto p = markerPositions[(size_t) slot];
        // The top value lies beyond the last pixel drawn, at the end point.
        if (liveInputs.slots[slot].value >= 127.0f || p.x == notFound)
            p = endPoint;
        g.fillEllipse (p.x - 6.0f, p.y - 6.0f, 12.0f, 12.0f);
    }
}

//==============================================================================
LfoEnvelopeEditor::LfoEnvelopeEditor (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int lfoIndex)
    : SegmentCurveEditor (e, p, Target::lfoCurve, lfoIndex, getThemeColour ("lfo"))
{
    // A starting curve of four joined segments, beginning and ending at 0.5. Its lengths are not
    // fitted to the width; the first refreshFromEngine replaces it.
    segments = { { 0.5f, 1.0f, 2.0f, 97.0f }, { 1.0f, 0.5f, -2.0f, 110.0f }, { 0.5f, 0.0f, 2.0f, 106.0f }, { 0.0f, 0.5f, -2.0f, 97.0f } };
    generator.setSegments (&segments, 0);
}
} // namespace quarn
