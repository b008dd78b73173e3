/*
 * Drives the first envelope's panel with the mouse, parameter changes, MIDI and undo, and checks
 * that the graph, the parameters and the processor's stored curve stay in step. The fixture gives
 * the stages known values and the graph a fixed size, so a distance in pixels stands for a known
 * time or level, and then clears the undo history. A change made on the test's own thread shows in
 * the graph at once, while one from another thread needs the message loop to be pumped. Note
 * markers are moved by calling the timer callback by hand, so they don't depend on real time.
 */
#include "PanelHost.h"
#include "support/UiSnapshot.h"
#include "ui/panels/EnvelopePanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;
using quarn::EnvelopeEditor;

namespace
{
// JUCE's command modifier is Cmd on macOS and Ctrl elsewhere. A text character of 0 matches any
// character when key presses are compared.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const char* const stageIds[] { "EG1 attack", "EG1 decay", "EG1 sustain", "EG1 release" };

// The first envelope's panel at the modulation page's size, its graph 420 x 220 (W' 400, L 98).
struct EnvelopePanel : ::testing::Test
{
    EditorHarness h;
    // Declared after the harness it is built on, and so destroyed before it.
    PanelHost<quarn::V2Eg> host { h, 575, 400, 0 };
    std::unique_ptr<UiDriver> ui;

    EnvelopePanel()
    {
        setPlain (h.processor(), "EG1 attack", 0.0f);
        setPlain (h.processor(), "EG1 decay", 1000.0f); // 49 px
        setPlain (h.processor(), "EG1 sustain", 0.5f);
        setPlain (h.processor(), "EG1 release", 1000.0f);
        // Set by hand over the panel's own layout, since the pixel numbers in the tests hold only
        // for this size.
        graph().setBounds (130, 0, 420, 220);
        ui = std::make_unique<UiDriver> (host.parent);
        // Lets updates still waiting in the message queue run before the history is cleared.
        UiDriver::pump (50);
        forgetHistory();
    }

    quarn::V2Eg& panel() { return *host; }
    EnvelopeEditor& graph() { return panel().getEnvelopeEditor(); }
    // A point of the graph in the driver's coordinates.
    juce::Point<float> point (int i) { return at (graph().pointPosition (i)); }
    juce::Point<float> at (juce::Point<float> inGraph) { return inGraph + graph().getPosition().toFloat(); }
    float plain (const char* id) { return param (h.processor(), id).convertFrom0to1 (param (h.processor(), id).getValue()); }
    int indexOf (const char* id) { return param (h.processor(), id).getParameterIndex(); }

    // copyState first writes pending parameter values into the value tree. Without it the
    // fixture's own changes could reach the undo manager after the clearing and count as a step of
    // the test.
    void forgetHistory()
    {
        h.processor().getValueTreeState().copyState();
        h.processor().getUndoManager().clearUndoHistory();
    }

    void play (std::vector<juce::MidiMessage> messages) { panel().midiMessagesReceived (std::move (messages)); }
    // Gives the stage of the marker for this channel and note, or -1 if it has none. The first
    // activeCount entries of order are indices into slots, so slots must not be walked directly.
    int stageOf (int channel, int note)
    {
        const auto& table = graph().getLiveNotes();
        for (int k = 0; k < table.activeCount; ++k)
            if (table.slots[table.order[k]].channel == channel && table.slots[table.order[k]].note == note)
                return table.slots[table.order[k]].tag;
        return -1;
    }
};
} // namespace

TEST_F (EnvelopePanel, DraggingTheAttackSetsItInOneGestureAndOneUndoStep)
{
    // The drag distances below rest on this geometry: the longest stage is 98 pixels, and an
    // attack of 0 ms leaves its end point on the left inset at x 10.
    ASSERT_FLOAT_EQ (graph().getLongestLength(), 98.0f);
    ASSERT_EQ (graph().pointPosition (1).x, 10.0f);
    // Hides the fixture's member of the same name for the rest of this test.
    HostRecorder host (h.processor());

    // 49 pixels are half of the longest length of 98 and stand for 1000 ms, as with the decay set
    // up in the fixture.
    ui->drag (point (1), point (1).translated (49, 0));
    EXPECT_NEAR (plain ("EG1 attack"), 1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (graph().getSegments()[0].lengthSamples, 49.0f) << "the graph follows the parameters";
    // A drag opens and closes a gesture on all four stage parameters, also on the three whose
    // values stay as they are.
    for (const auto* id : stageIds)
    {
        EXPECT_EQ (host.gestureBegins (indexOf (id)), 1) << id;
        EXPECT_EQ (host.gestureEnds (indexOf (id)), 1) << id;
    }
    for (auto* knob : panel().getKnobs())
        EXPECT_EQ (knob->getCaptionLabel().getText(), knob->getCaption()) << "captions back after the release";

    // Undo goes through the editor's key handling, and the checks below mean nothing if the key is
    // not taken.
    ASSERT_TRUE (h.editor->keyPressed (undoKey));
    EXPECT_NEAR (plain ("EG1 attack"), 0.0f, 0.01f);
    EXPECT_FALSE (h.processor().getUndoManager().canUndo()) << "one drag, one step";
    EXPECT_FLOAT_EQ (graph().getSegments()[0].lengthSamples, 0.0f) << "undo reloads the graph";
}

TEST_F (EnvelopePanel, ReleaseEndsAtZeroSustainStaysFlatAndUnbentTheReleaseStartStaysPut)
{
    // Reads the curve stored in the processor, not the graph's copy, so a bend counts only once it
    // has been written back.
    const auto curvatureOf = [&] (int s) { return h.processor().getEnvelopeCurve (0)[(size_t) s].curvature; };

    // The end of the release follows the mouse along, never up.
    ui->drag (point (4), point (4).translated (-20, -80));
    EXPECT_FLOAT_EQ (graph().getSegments()[3].finalValue, 0.0f);
    EXPECT_FLOAT_EQ (h.processor().getEnvelopeCurve (0)[3].finalValue, 0.0f);
    // Only the sideways part of the drag counts: 1000 ms is 49 pixels, less 20 leaves 29.
    EXPECT_NEAR (graph().getSegments()[3].lengthSamples, 49.0f - 20.0f, 1.0f);

    // Sustain: its start moves up and down, its middle does not bend.
    ui->drag (point (2), point (2).translated (0, -50));
    // The inner height is 220 less 10 at the top and bottom, so 50 pixels up add 50 / 200 = 0.25
    // to the level of 0.5.
    EXPECT_NEAR (plain ("EG1 sustain"), 0.75f, 0.01f);
    const auto& s = graph().getSegments()[2];
    EXPECT_EQ (s.initialValue, s.finalValue);
    // The release starts at the sustain level, so moving one has to move the other.
    EXPECT_EQ (graph().getSegments()[3].initialValue, s.initialValue);

    // Created only now, so the two drags above are not in its counts.
    HostRecorder host (h.processor());
    const float sustainCurvature = curvatureOf (2);
    // Taken after the sustain has moved, since the point positions follow the new level.
    const auto middleOfSustain = (point (2) + point (3)) / 2.0f;
    ui->drag (middleOfSustain.translated (0, 40), middleOfSustain.translated (0, 120));
    EXPECT_EQ (curvatureOf (2), sustainCurvature);
    ui->drag (point (3), point (3).translated (30, -40));
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    // Two presses since the recorder was made, one on the sustain's middle and one on the start of
    // the release.
    EXPECT_EQ (host.gestureBegins (indexOf ("EG1 release")), 2) << "presses still open and close the gestures";
    EXPECT_EQ (host.gestureEnds (indexOf ("EG1 release")), 2);

    // The decay (x 10 to 59) bends; no drag ever leaves -2..2.
    ui->drag (at ({ 35, 120 }), at ({ 35, 420 }));
    EXPECT_FLOAT_EQ (curvatureOf (1), 2.0f);
}

TEST_F (EnvelopePanel, KnobsAndAutomationReloadTheGraphAndShowingReloadsIt)
{
    // Set on the test's own thread, so the graph is checked without pumping.
    setPlain (h.processor(), "EG1 attack", 1000.0f);
    EXPECT_NEAR (graph().getSegments()[0].lengthSamples, 49.0f, 0.01f);

    std::thread automation ([&] { setPlain (h.processor(), "EG1 release", 30000.0f); });
    automation.join();
    // The change crosses from the other thread by way of the message loop, so the test pumps until
    // it arrives. 30000 ms fills the longest length of 98 pixels.
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return std::abs (graph().getSegments()[3].lengthSamples - 98.0f) < 0.01f; }, 2000));

    // Changed while hidden (as a preset load does): the graph is current once shown.
    panel().setVisible (false);
    // Writes the curve straight into the processor, without moving a parameter, so it is becoming
    // visible that makes the graph read it.
    h.processor().setEnvelopeCurve (0, { { 0.3f, 1, 0, 1 }, { 1, 0.5f, 0, 1 }, { 0.5f, 0.5f, 0, 1 }, { 0.5f, 0, 0, 1 } }, 0, 44100.0);
    panel().setVisible (true);
    EXPECT_FLOAT_EQ (graph().getSegments()[0].initialValue, 0.3f);
}

TEST_F (EnvelopePanel, PlayedNotesTravelThroughTheGraph)
{
    setPlain (h.processor(), "EG1 attack", 1000.0f);
    const auto noteOn = juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100);

    // The first note starts the timer.
    play ({ noteOn });
    EXPECT_TRUE (graph().isTimerRunning());
    EXPECT_EQ (stageOf (2, 60), EnvelopeEditor::attackStage);
    // 29 ticks of 33 ms are 957 ms, still within the attack. The message loop is not pumped here,
    // so no real timer tick adds to the count.
    for (int tick = 1; tick < 30; ++tick)
        graph().timerCallback();
    EXPECT_EQ (stageOf (2, 60), EnvelopeEditor::attackStage);
    graph().timerCallback();
    EXPECT_EQ (stageOf (2, 60), EnvelopeEditor::decayStage) << "1000 ms of attack take 30 ticks of 33 ms";

    // A marker is drawn while the timer runs.
    EXPECT_GT (countPixels (writeSnapshot (graph(), "envelope-editor-note"), quarn::getThemeColour ("highlight")), 20);

    // MIDI treats a note-on with velocity 0 as a note-off.
    play ({ juce::MidiMessage::noteOn (2, 60, (juce::uint8) 0) });
    EXPECT_EQ (stageOf (2, 60), EnvelopeEditor::releaseStage) << "velocity 0 ends the note";

    setPlain (h.processor(), "EG1 legato", 1.0f);
    play ({ juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90) });
    EXPECT_EQ (stageOf (3, 64), -1) << "with legato a second note adds no marker";
    setPlain (h.processor(), "EG1 legato", 0.0f);
    play ({ juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90) });
    // The first note is still in its release, as no tick has run since, so it counts beside the
    // new one.
    EXPECT_EQ (graph().getLiveNotes().activeCount, 2);

    // These are MIDI's all sound off and all notes off. They arrive on channel 16 while the notes
    // sit on channels 2 and 3, so they clear the markers of every channel and also stop the timer.
    for (const int controller : { 120, 123 })
    {
        // The note-on gives the second round something to clear, as the first leaves the graph
        // empty.
        play ({ noteOn, juce::MidiMessage::controllerEvent (16, controller, 0) });
        EXPECT_EQ (graph().getLiveNotes().activeCount, 0) << controller;
        EXPECT_FALSE (graph().isTimerRunning());
    }
}

TEST_F (EnvelopePanel, ANoteLeavesTheGraphAtTheEndOfItsRelease)
{
    // Ticks until the released note's marker has gone, for releases of 0, 100 and 1000 ms (the
    // last one is one tick late or not, as the float steps add up).
    for (const auto [release, ticks] : { std::pair (0.0f, 1), std::pair (100.0f, 3), std::pair (1000.0f, 30) })
    {
        setPlain (h.processor(), "EG1 release", release);
        // On and off in one batch put the note into its release before any tick, so only the
        // release time is counted.
        play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 60) });
        int count = 0;
        // The limit of 1000 turns a marker that never leaves into a failed check, not an endless
        // loop.
        while (graph().getLiveNotes().activeCount > 0 && count < 1000)
        {
            graph().timerCallback();
            ++count;
        }
        EXPECT_NEAR (count, ticks, 1) << release << " ms, " << EnvelopeEditor::tickMs << " ms a tick";
        EXPECT_TRUE (graph().isTimerRunning()) << "the timer stops only when all notes are off";
    }
}

TEST_F (EnvelopePanel, WithoutAnInnerAreaTheGraphChangesNothing)
{
    // A width of 20 is used up by the insets of 10 on both sides, leaving nothing to turn pixels
    // into time. The press must not even open a gesture.
    graph().setBounds (120, 0, 20, 220);
    HostRecorder host (h.processor());
    ui->drag (point (1), point (1).translated (10, 30));
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    EXPECT_EQ (host.gestureBegins (indexOf ("EG1 attack")), 0);
    EXPECT_FALSE (h.processor().getUndoManager().canUndo());

    // Now the height of 20 is used up in the same way, leaving no range for the levels.
    graph().setBounds (120, 0, 420, 20);
    ui->drag ({ 200, 10 }, { 260, 15 });
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
}

TEST_F (EnvelopePanel, RendersAtThePagesSize)
{
    // Set before the bounds so that the layout scales from it.
    host->referenceHeight = 236;
    host->setBounds (0, 0, 575, 166);
    const auto image = writeSnapshot (*host, "panel-eg1");
    EXPECT_FALSE (isUniform (image));
    EXPECT_GT (countPixels (image, quarn::getThemeColour ("eg"), 8, graph().getBounds()), 200) << "the graph in its colour";
    for (auto* knob : panel().getKnobs())
        EXPECT_LE (knob->getBottom(), 166);
}
