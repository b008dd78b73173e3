#pragma once

#include "ui/panels/SegmentCurveEditor.h"

namespace quarn
{
// The graph of voice envelope 0..3: attack, decay, sustain and release as four segments, which the
// mouse shapes by writing the envelope's four parameters while it moves, inside their change
// gestures, so that a drag is one undo step and reaches the host like a knob's. Attack, decay and
// release are drawn at most L = 0.245 W' long and the sustain always L long.
//
// Every sounding note travels along the graph as a marker; a message-thread timer moves the
// markers every 33 ms from the first note until all notes are off.
class EnvelopeEditor : public CurveEditorBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // After every mouse release over the graph.
        virtual void envelopeEdited() {}
    };

    enum Stage
    {
        attackStage = 0,
        decayStage = 1,
        sustainStage = 2,
        releaseStage = 3
    };

    static constexpr int tickMs = 33;

    EnvelopeEditor (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int index);
    ~EnvelopeEditor() override;

    // Levels and curvatures from the engine, lengths from the parameters.
    void refreshFromEngine() override;

    // The played MIDI: channel 1..16.
    void noteOn (int channel, int note);
    void noteOff (int channel, int note);
    void allNotesOff();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getIndex() const noexcept { return index; }
    // The longest drawn attack, decay or release, and the sustain's length.
    float getLongestLength() const noexcept { return (float) getInnerWidth() * 0.245f; }
    // Each entry's position along the graph in pixels is its value, its stage its tag.
    const NoteStateTable& getLiveNotes() const noexcept { return liveNotes; }
    const std::array<float, 4>& getSegmentPixelLengths() const noexcept { return segmentPixelLengths; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    std::array<juce::RangedAudioParameter*, 4> stageParameters() const noexcept;
    void updatePixelLengths() noexcept;

    void curvePixelDrawn (int i, juce::Point<float> pixel, juce::Path& curve) override;
    bool closesFillAtEndPoint() const override { return true; }
    bool marksPoint (int point) const override { return point != 3; }
    void paintOverCurve (juce::Graphics& g, juce::Point<float> endPoint) override;

    const int index;
    juce::RangedAudioParameter* attackParameter = nullptr;
    juce::RangedAudioParameter* decayParameter = nullptr;
    juce::RangedAudioParameter* sustainParameter = nullptr;
    juce::RangedAudioParameter* releaseParameter = nullptr;
    juce::RangedAudioParameter* legatoParameter = nullptr;
    juce::Point<float> lastDragPosition;
    NoteStateTable liveNotes;
    std::array<juce::Point<float>, NoteStateTable::numSlots> markerPositions {};
    std::array<float, 4> segmentPixelLengths {};
    std::array<int, 3> handlePixels {};
    juce::ListenerList<Listener> listeners;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeEditor)
};
} // namespace quarn
