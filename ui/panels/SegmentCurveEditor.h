#pragma once

#include "core/NoteStateTable.h"
#include "modulation/MultiSegmentEnvelopeGenerator.h"
#include "ui/toolkit/ComponentHelper.h"

#include <array>

namespace quarn
{
// The drawing surface shared by the curve editors: a list of segments whose lengths are pixels,
// drawn inside a 10-pixel border by stepping a generator one step per pixel, with the hit testing
// that maps the mouse onto its points and segments.
//
// Point i is the start of segment i (point n, for n segments, the end of the last one); it lies
// at x = 10 + the lengths of the segments before it, each truncated to whole pixels, and at
// y = 10 + (1 - level) * H', level 1 at the top.
class CurveEditorBase : public V2ComponentHelper
{
public:
    using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;

    static constexpr int border = 10;
    static constexpr float hitRadius = 24.0f;

    enum DragMode
    {
        dragNone = 0,
        dragFirstPoint = 1,
        dragLastPoint = 2,
        dragInnerPoint = 3,
        dragBend = 4
    };

    // Offsets from the left border of a point and of its two neighbours.
    struct PointPositions
    {
        float pos = 0.0f, next = 0.0f, prev = 0.0f;
    };

    const SegmentList& getSegments() const noexcept { return segments; }

    int getInnerWidth() const noexcept { return juce::jmax (getWidth() - 2 * border, 0); }
    int getInnerHeight() const noexcept { return juce::jmax (getHeight() - 2 * border, 0); }

    // The offset of point i from the left border, and where it is drawn.
    float pointOffset (int point) const noexcept;
    juce::Point<float> pointPosition (int point) const noexcept;

    // The point within radius of (x, y), the earlier of two, or -1; the area is a square.
    int hitTestPoint (float x, float y, float radius) const noexcept;
    // The first segment whose span (from its start offset to its end offset, both included)
    // holds the offset x, or -1.
    int segmentAt (float x) const noexcept;
    // Offsets of point i, point i + 1 and point i - 1, each clamped to the list's ends.
    PointPositions getPointPositions (int point) const noexcept;

    DragMode getDragMode() const noexcept { return dragMode; }
    int getDragIndex() const noexcept { return dragIndex; }

    // Reloads the curve from the engine; showing, hiding and resizing do so too.
    virtual void refreshFromEngine() = 0;

    void paint (juce::Graphics& g) override;
    void setVisible (bool shouldBeVisible) override;
    void resized() override;

protected:
    CurveEditorBase (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, juce::Colour curveColour);

    // No inner area, no editing: a level from a zero height would be 0 / 0.
    bool hasDrawingArea() const noexcept { return getInnerWidth() > 0 && getInnerHeight() > 0; }
    // The level at y, limited to 0..1.
    float levelAt (float y) const noexcept;
    // The curvature of the bent segment after a vertical drag of dy whole pixels (down positive).
    float bentCurvature (int segment, int dy) const noexcept;
    // Closes the undo step before this one and opens a new one for the press.

    // Drawing hooks: each pixel of the curve as it is drawn; whether the fill closes at the end
    // point (else along the bottom); which points carry a marker; what is drawn over the rest.
    virtual void curvePixelDrawn (int, juce::Point<float>, juce::Path&) {}
    virtual bool closesFillAtEndPoint() const { return false; }
    virtual bool marksPoint (int) const { return true; }
    virtual void paintOverCurve (juce::Graphics&, juce::Point<float> /*endPoint*/) {}

    void drawPointMarker (juce::Graphics& g, juce::Point<float> centre) const;

    juce::Colour curveColour;
    juce::Colour backgroundColour;
    SegmentList segments;
    MultiSegmentEnvelopeGenerator generator;
    DragMode dragMode = dragNone;
    int dragIndex = -1;
    float savedCurvature = 0.0f;
    juce::Point<float> mouseDownPosition;
    float drawWidth = 0.0f;
};

// The editor of one multi-segment curve of the engine (a modulation source's transform curve or
// an LFO's shape): points are dragged, inserted and deleted with double-clicks, segments bent.
// The curve goes to every voice at each release, as one step of the processor's undo history;
// that step reaches the processor directly and this editor only through a weak reference, so it
// still applies its curve after the editor (or its window) is gone. Undo and redo reload a living
// editor from the engine. Message thread only.
class SegmentCurveEditor : public CurveEditorBase
{
public:
    enum class Target
    {
        transformCurve,
        lfoCurve
    };

    // The engine's curve of that kind and index, and its setter, which every voice follows.
    static SegmentList readEngine (TavorineAudioProcessor& processor, Target target, int index);
    static void writeEngine (TavorineAudioProcessor& processor, Target target, int index, const SegmentList& list);

    // Lengths made whole pixels summing to width, in proportion (a list whose lengths sum to 0
    // shares the width equally).
    static void fitToWidth (SegmentList& list, int width);

    // Reloads the curve from the engine, fitted to the inner width.
    void refreshFromEngine() override;
    // Sends the list to the engine and shows it as the engine holds it, with no undo step.
    void setCurve (SegmentList list);

    int getIndex() const noexcept { return index; }
    Target getTarget() const noexcept { return target; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    SegmentCurveEditor (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, Target target, int index,
                        juce::Colour curveColour);

private:
    juce::Point<int> snapToGrid (juce::Point<int> position) const noexcept;
    void deletePoint (int point);
    void splitSegment (int segment, juce::Point<int> position);

    const Target target;
    const int index;
    bool pressed = false;
};

// The transform curve of modulation source row 0..22, with a marker wherever the live input of
// that source currently lies (fed by the transform panel).
class TransformEnvelopeEditor : public SegmentCurveEditor
{
public:
    TransformEnvelopeEditor (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int row,
                             const juce::String& colourName);

    // Entries keyed by (channel, number), value 0..127; each call repaints.
    void liveNoteOn (int channel, int number, int value);
    void liveController (int channel, int number, int value);
    void liveNoteOff (int channel, int number, int value);
    void clearLive();

    const NoteStateTable& getLiveInputs() const noexcept { return liveInputs; }
    // Where the last drawing pass put the marker of the entry in that slot.
    juce::Point<float> getMarkerPosition (int slot) const noexcept { return markerPositions[(size_t) slot]; }
    const juce::String& getColourName() const noexcept { return colourName; }

private:
    void setLive (int channel, int number, int value);
    void curvePixelDrawn (int i, juce::Point<float> pixel, juce::Path& curve) override;
    void paintOverCurve (juce::Graphics& g, juce::Point<float> endPoint) override;

    juce::String colourName;
    NoteStateTable liveInputs;
    std::array<juce::Point<float>, NoteStateTable::numSlots> markerPositions {};
};

// The cycle shape of LFO 0..3.
class LfoEnvelopeEditor : public SegmentCurveEditor
{
public:
    LfoEnvelopeEditor (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int lfoIndex);
};
} // namespace quarn
