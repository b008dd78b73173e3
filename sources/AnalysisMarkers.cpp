/*
 * Moves the waveform's four markers with the pointer and scrolls and zooms its view. A press
 * remembers all marker values and picks at most one marker, dragging snaps and limits it, and the
 * release records old and new value as an undo step. Carrying out that step sets the marker once
 * more and starts the encoding, so a drag encodes at its end and not on every move. A press beside
 * the markers previews the sample until release, and dragging then scrolls.
 */
#include "sources/AnalysisEditor.h"

#include "core/ApproxEqual.h"
#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/UndoableAction.h"

#include <cmath>

namespace quarn
{
namespace
{
// Within this many pixels of a marker's line the marker is grabbed.
constexpr float grabDistance = 16.0f;

// A drawable rectangle is stored as a parallelogram; the hit tests need its upright bounds.
juce::Rectangle<float> boundsOf (const juce::DrawableRectangle& piece) { return piece.getRectangle().getBoundingBox(); }
} // namespace

//==============================================================================
// The zero crossings: from the position, each channel is walked towards the start (or the end)
// while the samples keep the sign of the first one; of the pair at the sign change, the sample
// nearer to zero is taken. Of several channels, the crossing nearest to the position wins.

int V2AnalysisEditor::zeroCrossingBefore (const juce::AudioBuffer<float>& buffer, int n)
{
    const int count = buffer.getNumSamples();
    // A position outside the buffer gives the first sample here and the last one in
    // zeroCrossingAfter; snapToZeroCrossing relies on this pair.
    if (n < 0 || n >= count || buffer.getNumChannels() == 0)
        return 0;

    int result = 0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* c = buffer.getReadPointer (channel);
        int j = 0;
        if (n == 0)
        {
            // Nothing lies before the first sample, so the quieter of the first two is taken; the
            // result can be 1, after the position.
            j = count >= 2 && std::abs (c[0]) > std::abs (c[1]) ? 1 : 0;
        }
        else
        {
            // With samples 0.4, -0.1, 0.3, 0.5 and n = 3 the walk stops at index 1, which is kept
            // because 0.1 is less than 0.3. Were it -0.4, index 2 would win. A sample of exactly 0
            // is its own crossing, and without a sign change the walk ends at index 0.
            const float v = c[n];
            j = n;
            if (v > 0.0f)
                while (j > 0 && c[j] > 0.0f)
                    --j;
            else if (v < 0.0f)
                while (j > 0 && c[j] < 0.0f)
                    --j;

            // The bound matters when the last sample is 0: j has not moved then, and j + 1 would
            // lie outside the buffer.
            if (j + 1 < count && std::abs (c[j]) > std::abs (c[j + 1]))
                ++j;
        }
        // Crossings on this side lie before the position, so the largest index is the nearest.
        result = juce::jmax (result, j);
    }
    return result;
}

int V2AnalysisEditor::zeroCrossingAfter (const juce::AudioBuffer<float>& buffer, int n)
{
    const int count = buffer.getNumSamples();
    const int last = count - 1;
    if (n < 0 || n >= count || buffer.getNumChannels() == 0)
        return last;
    // With a single sample, the comparison for the last position below would read index -1.
    if (n == 0 && last == 0)
        return 0;

    int result = last;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* c = buffer.getReadPointer (channel);
        int j = n;
        if (n == last)
        {
            j = std::abs (c[n]) > std::abs (c[n - 1]) ? n - 1 : n;
        }
        else
        {
            // The mirror of the walk in zeroCrossingBefore: 0.5, 0.2, -0.3 from the first value
            // stops at -0.3 and steps back to 0.2, the one nearer to zero.
            const float v = c[n];
            if (v > 0.0f)
                while (j < last && c[j] > 0.0f)
                    ++j;
            else if (v < 0.0f)
                while (j < last && c[j] < 0.0f)
                    ++j;

            if (j > 0 && std::abs (c[j]) > std::abs (c[j - 1]))
                --j;
        }
        result = juce::jmin (result, j);
    }
    return result;
}

int V2AnalysisEditor::snapToZeroCrossing (const juce::AudioBuffer<float>& buffer, int n)
{
    // For n = 100 with crossings at 90 and 104 the result is 104. A position outside the buffer
    // goes to the nearer end: with 100 samples, 105 gives 99 and -3 gives 0.
    const int before = zeroCrossingBefore (buffer, n);
    const int after = zeroCrossingAfter (buffer, n);
    // At equal distance the later crossing wins.
    return n - before < after - n ? before : after;
}

//==============================================================================
V2AnalysisEditor::Marker V2AnalysisEditor::hitTestMarkers (juce::Point<float> p) const
{
    const bool inColumn = p.y >= 0.0f && p.y < (float) waveformArea.getBottom();
    // The range is half open: a line at x = 200 is grabbed from 184 up to, but not including, 216.
    const auto nearLine = [&] (float lineX) { return inColumn && lineX - grabDistance <= p.x && p.x < lineX + grabDistance; };
    // The tests below run in a fixed order and the first hit wins, so where the two loop ends
    // meet, a press takes the loop start.
    const auto region = boundsOf (loopRegion);

    // Hidden pieces count too: the loop markers of a one-shot sample stay where they were.
    if (nearLine (boundsOf (startLine).getX()) || boundsOf (startHandle).contains (p))
        return Marker::start;
    if (nearLine (boundsOf (endLine).getX()) || boundsOf (endHandle).contains (p))
        return Marker::end;
    if (nearLine (region.getX()) || boundsOf (loopStartHandle).contains (p))
        return Marker::loopStart;
    if (nearLine (region.getRight()) || boundsOf (loopEndHandle).contains (p))
        return Marker::loopEnd;
    return Marker::none;
}

int V2AnalysisEditor::markerValue (Marker marker) const
{
    switch (marker)
    {
        case Marker::start: return startMarker;
        case Marker::end: return endMarker;
        case Marker::loopStart: return loopStartMarker;
        case Marker::loopEnd: return loopEndMarker;
        case Marker::none: break;
    }
    return 0;
}

// Sets the value as given. Keeping the markers in order is up to the caller; mouseDrag does it
// before calling, and undo steps pass values a gesture has recorded.
void V2AnalysisEditor::applyMarker (Marker marker, int position)
{
    switch (marker)
    {
        case Marker::start: setStartPosition (position); break;
        case Marker::end: setEndPosition (position); break;
        case Marker::loopStart: setLoopStart (position); break;
        case Marker::loopEnd: setLoopEnd (position); break;
        case Marker::none: break;
    }
}

void V2AnalysisEditor::mouseMove (const juce::MouseEvent& e)
{
    // The event may come from a child component, so its position is converted to this editor's
    // coordinates, in which the marker pieces are tested.
    const bool onMarker = hitTestMarkers (e.getEventRelativeTo (this).position) != Marker::none;
    const auto shape = onMarker ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::ParentCursor;
    setMouseCursor (shape);
    waveformArea.setMouseCursor (shape);
}

void V2AnalysisEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).position;
    mouseDownX = (int) position.x;

    if (processor != nullptr)
    {
        processor->beginUndoStep();
    }

    // Remembered before a grabbed marker jumps to the pointer, so that undoing the gesture puts
    // it back where it was.
    startMarkerBefore = startMarker;
    endMarkerBefore = endMarker;
    loopStartMarkerBefore = loopStartMarker;
    loopEndMarkerBefore = loopEndMarker;

    const auto hit = hitTestMarkers (position);
    draggingStart = hit == Marker::start;
    draggingEnd = hit == Marker::end;
    draggingLoopStart = hit == Marker::loopStart;
    draggingLoopEnd = hit == Marker::loopEnd;

    if (hit != Marker::none)
    {
        // Handled as a drag at once, so a click without movement already places the marker at the
        // pointer.
        mouseDrag (e);
    }
    else if (sample != nullptr && ! isPreviewing() && editor != nullptr)
    {
        // The preview cursor begins at the start marker, converted to seconds, and not at the
        // pointer.
        placePlayCursor (startMarker / sampleRate);
        playCursor.setVisible (true);
        editor->previewSample (sample.get());
        updateTimer();
    }
}

void V2AnalysisEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = e.getEventRelativeTo (this).position.x;
    // Measured from the left edge of the waveform; negative to the left of it.
    const float d = x - (float) waveformArea.getX();

    const Marker dragged = draggingStart       ? Marker::start
                           : draggingEnd       ? Marker::end
                           : draggingLoopStart ? Marker::loopStart
                           : draggingLoopEnd   ? Marker::loopEnd
                                               : Marker::none;

    if (dragged != Marker::none)
    {
        if (sample == nullptr)
            return;

        // Seconds become a sample index: 0.5 s at 44100 Hz gives 22050. Times before the start
        // count as 0.
        int marker = (int) (juce::jmax (xToTime (d), 0.0) * sampleRate);
        // Snapping comes before the limits because a crossing can lie beyond the neighbouring
        // marker. A limited marker may therefore rest off a crossing.
        if (zeroSnap)
            marker = snapToZeroCrossing (sample->buffer, marker);
        marker = juce::jmin (sample->length - 1, marker);

        // The start stays before the end; the loop ends may meet.
        switch (dragged)
        {
            // With the end marker at 1000, a pointer at 1200 leaves the start at 999.
            case Marker::start: marker = juce::jmin (marker, endMarker - 1); break;
            case Marker::end: marker = juce::jmax (marker, startMarker + 1); break;
            case Marker::loopStart: marker = juce::jmin (marker, loopEndMarker); break;
            case Marker::loopEnd: marker = juce::jmax (marker, loopStartMarker); break;
            case Marker::none: break;
        }

        applyMarker (dragged, marker);
        return;
    }

    if (d >= 0.0f && sample != nullptr)
    {
        // Every event applies the whole distance from the press again: a held drag keeps
        // scrolling, faster the further it goes.
        const double visible = viewEnd - viewStart;
        // In an editor 800 pixels wide, a pointer 80 pixels right of the press gives 80 / 8000 =
        // 0.01, so each event moves the view back by a hundredth of its visible length.
        const auto f = (float) (x - (float) mouseDownX) / (float) (10 * getWidth());
        // The inner maximum keeps the upper limit from falling below 0 when the view is as long as
        // the sample or longer.
        const double start = juce::jlimit (0.0, juce::jmax (duration() - visible, 0.0), viewStart - visible * f);
        setViewRange (start, juce::jmax (start + visible, start));
    }
}

void V2AnalysisEditor::mouseUp (const juce::MouseEvent&)
{
    // A preview lasts only while the button is held; the release stops it and puts the cursor back
    // at the left edge.
    if (isPreviewing())
    {
        if (editor != nullptr)
            editor->previewSample (nullptr);
        else
            stopPreview();
        playCursor.setVisible (false);
        playCursor.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, (float) waveformArea.getHeight())));
        updateTimer();
    }

    const std::pair<bool, Marker> drags[] = {
        { draggingStart, Marker::start }, { draggingEnd, Marker::end }, { draggingLoopStart, Marker::loopStart }, { draggingLoopEnd, Marker::loopEnd }
    };
    // Same order as the list above, since both are read with one index.
    const int before[] = { startMarkerBefore, endMarkerBefore, loopStartMarkerBefore, loopEndMarkerBefore };

    // The flags are already copied into the list, so they can be cleared before the step runs and
    // the gesture counts as over while the marker is set and encoding starts.
    draggingStart = draggingEnd = draggingLoopStart = draggingLoopEnd = false;

    for (size_t i = 0; i < std::size (drags); ++i)
        if (drags[i].first)
            recordMarkerStep (drags[i].second, markerValue (drags[i].second), before[i]);
}

void V2AnalysisEditor::recordMarkerStep (Marker marker, int newValue, int oldValue)
{
    if (processor == nullptr || sample == nullptr)
        return;

    // The step lives in the processor's history, longer than this editor and its sample: it
    // applies its value only to the sample it was made for, while the editor still shows it.
    const juce::Component::SafePointer<V2AnalysisEditor> self (this);
    const auto id = sample->id;
    // One function serves both directions: the action passes the new value when performed and the
    // old one when undone. The first argument is not needed, because the marker is captured.
    const auto apply = [self, id, marker] (int, int value) {
        if (self == nullptr || self->sample == nullptr || self->sample->id != id)
            return;
        self->applyMarker (marker, value);
        self->startEncoding();
    };

    // Performing the action runs it at once, so this call is also what starts the encoding after a
    // drag.
    processor->getUndoManager().perform (new V2UndoableAction<int> (0, newValue, oldValue, apply, apply));
}

//==============================================================================
void V2AnalysisEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const double length = duration();
    // Written as a negated comparison so that a length of NaN is turned away along with 0.
    if (! (length > 0.0) || draggingStart)
        return;

    const double visible = viewEnd - viewStart;
    // A full unit of deltaX scrolls by a tenth of the visible length, towards the start when
    // positive: with 2 s visible, 0.5 moves the view back by 0.1 s.
    const double start = juce::jlimit (0.0, juce::jmax (length - visible, 0.0), viewStart + visible * (double) wheel.deltaX / -10.0);
    setViewRange (start, juce::jmax (start + visible, start));

    // The change goes through the slider, whose notification then reaches setVerticalZoom, so the
    // control and the drawing stay in step.
    if (! approximatelyEqual (wheel.deltaY, 0.0f) && e.mods.isAltDown())
        verticalZoomSlider.setValue (verticalZoomSlider.getValue() - (double) wheel.deltaY, juce::sendNotificationAsync);

    repaint();
}

void V2AnalysisEditor::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    // A pinch scales the slider's value, not the view itself: factor 1.5 takes 0.4 to 0.6, and
    // sliderValueChanged does the rest.
    horizontalZoomSlider.setValue ((double) scaleFactor * horizontalZoomSlider.getValue(), juce::sendNotificationAsync);
}

void V2AnalysisEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &horizontalZoomSlider)
        setHorizontalZoom (slider->getValue());
    else if (slider == &verticalZoomSlider)
        setVerticalZoom (slider->getValue());
}

// For a sample of 10 s, 0.5 shows 5 s, and values from 0.99 upwards show 0.1 s. At least a
// millisecond stays visible, which matters for very short samples.
void V2AnalysisEditor::setHorizontalZoom (double value)
{
    const double length = duration();
    if (! (length > 0.0))
        return;

    // 0 shows the whole sample, 1 a hundredth of it, about the middle of the view.
    const double visible = juce::jmax ((1.0 - juce::jlimit (0.0, 0.99, value)) * length, 0.001);
    // Read from the present view before the range changes; this keeps the same moment in the
    // middle while zooming.
    const double centre = xToTime (0.5f * (float) waveformArea.getWidth());
    setViewRange (centre - visible / 2.0, juce::jmax (centre + visible / 2.0, centre - visible / 2.0));
}

void V2AnalysisEditor::setVerticalZoom (double value)
{
    // Stored for drawing only; the view range and the samples stay unchanged.
    verticalZoom = value;
    repaint();
}
} // namespace quarn
