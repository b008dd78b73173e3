/*
 * Shows one envelope as four joined segments, lets the mouse reshape it and moves a marker along
 * it for each live note. Levels and curvature come from the processor, while the segment lengths
 * are drawing widths derived from the normalised parameters, not times. A drag edits the local
 * segments and passes them to the processor. Notes are kept as positions on the same pixel scale:
 * the timer advances them, and painting turns each position into a point on the curve.
 */
#include "ui/panels/EnvelopeEditor.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarn
{
// The index counts from 0 and the parameter names from 1, so index 0 reads "EG1 attack". An
// unknown name leaves a null pointer, which later code checks for.
EnvelopeEditor::EnvelopeEditor (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int i)
    : CurveEditorBase (e, p, getThemeColour ("eg")), index (i)
{
    auto& tree = processor->getValueTreeState();
    const auto prefix = "EG" + juce::String (index + 1);
    attackParameter = tree.getParameter (prefix + " attack");
    decayParameter = tree.getParameter (prefix + " decay");
    sustainParameter = tree.getParameter (prefix + " sustain");
    releaseParameter = tree.getParameter (prefix + " release");
    legatoParameter = tree.getParameter (prefix + " legato");
}

EnvelopeEditor::~EnvelopeEditor() { stopTimer(); }

// The order must match the stage numbers, since timerCallback picks a note's parameter by its
// stage.
std::array<juce::RangedAudioParameter*, 4> EnvelopeEditor::stageParameters() const noexcept
{
    return { attackParameter, decayParameter, sustainParameter, releaseParameter };
}

void EnvelopeEditor::addListener (Listener* listener) { listeners.add (listener); }

void EnvelopeEditor::removeListener (Listener* listener) { listeners.remove (listener); }

void EnvelopeEditor::refreshFromEngine()
{
    // Without a usable width no lengths can be worked out, so the segments stay as they are.
    const float longest = getLongestLength();
    if (longest <= 0.0f)
    {
        repaint();
        return;
    }

    auto list = processor->getEnvelopeCurve (index);
    // An incomplete curve or a missing parameter keeps the previous segments, because they are
    // replaced only after this check.
    if (list.size() < 4 || attackParameter == nullptr || decayParameter == nullptr || releaseParameter == nullptr)
        return;

    const auto drawn = [longest] (const juce::RangedAudioParameter* p) { return juce::jmax (0.0f, p->getValue() * longest); };
    segments = std::move (list);
    // The normalised value is the share of the longest width: with longest = 100, an attack of
    // 0.25 is drawn 25 wide. The sustain has no time of its own and takes the full 100.
    segments[attackStage].lengthSamples = attackParameter->getValue() * longest;
    segments[decayStage].lengthSamples = drawn (decayParameter);
    segments[sustainStage].lengthSamples = longest;
    segments[releaseStage].lengthSamples = drawn (releaseParameter);
    updatePixelLengths();
    repaint();
}

void EnvelopeEditor::updatePixelLengths() noexcept
{
    if (segments.size() < 4)
        return;
    const float a = segments[attackStage].lengthSamples, d = segments[decayStage].lengthSamples;
    const float s = segments[sustainStage].lengthSamples, r = segments[releaseStage].lengthSamples;
    segmentPixelLengths = { std::trunc (a), std::trunc (d), std::trunc (s), r };
    // Fractions are dropped only after adding. With a = 40.6, d = 30, s = 100 and r = 50 the
    // handles fall on pixels 20, 55 and 195.
    handlePixels = { (int) (a * 0.5f), (int) (d * 0.5f + a), (int) (r * 0.5f + a + d + s) };
}

//==============================================================================
void EnvelopeEditor::paint (juce::Graphics& g)
{
    // curvePixelDrawn compares against the handle pixels, so they must be current before the curve
    // is drawn.
    updatePixelLengths();
    CurveEditorBase::paint (g);
}

void EnvelopeEditor::curvePixelDrawn (int i, juce::Point<float> pixel, juce::Path& curve)
{
    // Relies on i rising along the curve: each pixel up to the note's position overwrites the
    // last, so a note at 12.7 ends on pixel 12.
    for (int k = 0; k < liveNotes.activeCount; ++k)
    {
        const int slot = liveNotes.order[k];
        if ((int) liveNotes.slots[slot].value >= i)
            markerPositions[(size_t) slot] = pixel;
    }

    // The bend handles sit halfway along attack, decay and release.
    for (const int handle : handlePixels)
    {
        if (handle == i)
        {
            // The ellipse is a sub-path of its own; a new one is started at the pixel so that the
            // curve carries on from there and not from the ellipse.
            curve.addEllipse (pixel.x - 2.0f, pixel.y - 2.0f, 4.0f, 4.0f);
            curve.startNewSubPath (pixel);
        }
    }
}

void EnvelopeEditor::paintOverCurve (juce::Graphics& g, juce::Point<float>)
{
    if (! isTimerRunning())
        return;

    g.setColour (getThemeColour ("highlight"));
    for (int k = 0; k < liveNotes.activeCount; ++k)
    {
        const int slot = liveNotes.order[k];
        // A note at position 0 gets no marker.
        if (liveNotes.slots[slot].value > 0.0f)
        {
            const auto p = markerPositions[(size_t) slot];
            g.fillEllipse (p.x - 6.0f, p.y - 6.0f, 12.0f, 12.0f);
        }
    }
}

//==============================================================================
void EnvelopeEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto parameters = stageParameters();
    // The flag tells mouseDrag and mouseUp whether gestures were begun. All four parameters must
    // exist, as each gets a gesture whichever point is hit.
    gestureOpen = hasDrawingArea() && segments.size() >= 4
               && std::all_of (parameters.begin(), parameters.end(), [] (auto* p) { return p != nullptr; });
    if (! gestureOpen)
        return;

    processor->beginUndoStep();
    for (auto* p : parameters)
        p->beginChangeGesture();

    const auto position = e.getPosition().toFloat();
    mouseDownPosition = lastDragPosition = position;
    dragMode = dragNone;

    const int hit = hitTestPoint (position.x, position.y, hitRadius);
    dragIndex = hit;
    // Leaves with dragNone, so moving does nothing, yet the gestures stay open until mouseUp ends
    // them.
    if (hit == 3) // the start of the release follows the sustain
        return;
    if (hit == 0)
        dragMode = dragFirstPoint;
    else if (hit == 4)
        dragMode = dragLastPoint;
    else if (hit == 1 || hit == 2)
        dragMode = dragInnerPoint;
    else
    {
        // No point was hit, so the segment under the pointer is bent instead. The flat sustain
        // can't be bent, and a negative result means no segment.
        const int s = segmentAt (position.x - (float) border);
        dragIndex = s;
        if (s >= 0 && s != sustainStage)
        {
            dragMode = dragBend;
            savedCurvature = segments[(size_t) s].curvature;
        }
    }
}

void EnvelopeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureOpen || ! hasDrawingArea())
        return;

    const auto position = e.getPosition().toFloat();
    // Compares the squared distance with the last accepted position: a move of (2, 1) gives 5 and
    // is skipped, (2, 2) gives 8 and counts. Slow movement adds up until it passes.
    if (position.getDistanceSquaredFrom (lastDragPosition) < 6.0f)
        return;

    const float level = levelAt (position.y);
    const float longest = getLongestLength();
    const float xs = position.x - (float) border;
    const int k = dragIndex;
    auto& sustain = segments[sustainStage];
    auto& release = segments[releaseStage];

    switch (dragMode)
    {
        case dragFirstPoint:
            segments[attackStage].initialValue = level;
            break;
        case dragLastPoint:
        {
            // Point k - 1 is where the release starts, so the pointer's distance from it is the
            // new length: start 170, pointer 200, length 30. Outside the range the old length
            // stays.
            const auto q = getPointPositions (k - 1);
            if (q.pos <= xs && xs <= (float) getInnerWidth())
                release.lengthSamples = juce::jmin (xs - q.pos, longest);
            release.finalValue = 0.0f;
            sustain.lengthSamples = longest;
            break;
        }
        case dragInnerPoint:
        {
            // Point k joins segments k - 1 and k. Its sideways move changes the length of the
            // segment before it: length 40 with the point at 40 and the pointer at 55 gives 55.
            // Beyond a neighbouring point the length holds, but the level still follows.
            const auto q = getPointPositions (k);
            auto& before = segments[(size_t) k - 1];
            if (q.prev <= xs && xs <= q.next)
                before.lengthSamples = juce::jmin (before.lengthSamples + xs - q.pos, longest);
            segments[(size_t) k].initialValue = level;
            before.finalValue = level;
            // The end of the decay is the sustain level, so both ends of the sustain and the start
            // of the release move with it; otherwise the curve would slope or break.
            if (k == sustainStage)
            {
                sustain.finalValue = level;
                release.initialValue = level;
            }
            sustain.lengthSamples = longest;
            break;
        }
        case dragBend:
            // Passes the whole vertical offset since the press, not the step since the last event.
            segments[(size_t) k].curvature = bentCurvature (k, (int) (position.y - mouseDownPosition.y));
            break;
        // Returns before the processor is written, so a press on nothing draggable changes no
        // value.
        case dragNone:
            return;
    }

    // Sets the four parameters with the host told; the panel reloads this graph from them.
    processor->setEnvelopeCurve (index, segments, getInnerWidth(), 0.0);
    lastDragPosition = position;
    updatePixelLengths();
    repaint();
}

void EnvelopeEditor::mouseUp (const juce::MouseEvent&)
{
    // The flag is cleared before listeners run, so a repeated call can't end the gestures twice.
    if (! std::exchange (gestureOpen, false))
        return;

    // A listener may delete this editor; the gestures belong to the processor's parameters.
    const auto parameters = stageParameters();
    // The checker stops the calls once the editor is gone; after that only the local array is
    // used.
    const juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [] (Listener& l) { l.envelopeEdited(); });
    for (auto* p : parameters)
        p->endChangeGesture();
}

//==============================================================================
void EnvelopeEditor::noteOn (int channel, int note)
{
    if (! isTimerRunning())
        startTimer (tickMs);

    // With legato on and a note already sounding, the new note gets no marker and the present one
    // carries on.
    if (legatoParameter != nullptr && legatoParameter->getValue() > 0.0f && liveNotes.activeCount > 0)
        return;

    // Limited before the cast, which would otherwise wrap values that don't fit.
    liveNotes.noteOn ((std::uint8_t) juce::jlimit (0, 255, channel), (std::uint8_t) juce::jlimit (0, 127, note), 64);
}

void EnvelopeEditor::noteOff (int channel, int note)
{
    // A released note goes straight to the start of the release, whatever stage it had reached.
    const float releaseStart = segmentPixelLengths[attackStage] + segmentPixelLengths[decayStage] + segmentPixelLengths[sustainStage];
    liveNotes.setNoteValue ((std::uint8_t) juce::jlimit (0, 255, channel), (std::uint8_t) juce::jlimit (0, 127, note), releaseStart,
                            releaseStage);
}

void EnvelopeEditor::allNotesOff()
{
    // Stopping the timer also hides the markers, since paintOverCurve draws them only while it
    // runs.
    liveNotes.clear();
    stopTimer();
    repaint();
}

void EnvelopeEditor::timerCallback()
{
    const auto parameters = stageParameters();
    const auto& lengths = segmentPixelLengths;
    const float attackEnd = lengths[0], decayEnd = attackEnd + lengths[1], releaseStart = decayEnd + lengths[2];
    const float end = releaseStart + lengths[3];

    for (int k = 0; k < liveNotes.activeCount; ++k)
    {
        auto& entry = liveNotes.slots[liveNotes.order[k]];
        int stage = juce::jlimit (0, 3, (int) entry.tag);
        auto* parameter = parameters[(size_t) stage];
        const float v = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;

        float position = entry.value;
        // One tick covers a thirtieth of a second's share of the stage: with v = 500 and a length
        // of 60 that is 2 * 0.0333 * 60 = 4 pixels, so 15 ticks cross it. At v = 0 the step is
        // left out, avoiding a division by zero.
        if (v > 0.0f)
            position += (1000.0f / v) * 0.033333335f * lengths[(size_t) stage];

        // At most one stage change per tick; any overshoot is kept as the position in the next
        // stage. An attack of length 0 ends at once, as 0 >= 0 holds.
        if (stage == attackStage && position >= attackEnd)
            stage = decayStage;
        else if (stage == decayStage && position >= decayEnd)
            stage = sustainStage;
        else if (stage == sustainStage)
            position = releaseStart; // waits at the start of the release
        else if (stage == releaseStage && position >= end)
        {
            // The later entries move on at the next tick.
            liveNotes.noteOff (entry.channel, entry.note);
            // The entry just removed was in the list this loop walks, so the loop must not go on
            // with its old index.
            repaint();
            return;
        }

        entry.value = position;
        entry.tag = stage;
    }
    repaint();
}
} // namespace quarn
