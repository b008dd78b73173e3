/*
 * Drives the LFO and transform curve editors with simulated mouse and key input and compares two
 * forms of a curve: the segments the editor draws, in pixels, and the segments the engine's voices
 * hold. The fixture hosts one editor at a time; a test opens it, sets a curve, clears the undo
 * history, records the engine's state and then edits. Expected results are worked out in pixels
 * and turned into engine lengths by inEngine(), while reloaded() goes the other way. The last
 * tests cover length fitting, live input markers and the drawn colours.
 */
#include "CurveChecks.h"
#include "PanelHost.h"
#include "content/PresetManager.h"
#include "support/UiSnapshot.h"
#include "ui/panels/SegmentCurveEditor.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumivane::test;
using quarn::LfoEnvelopeEditor;
using quarn::SegmentCurveEditor;
using quarn::TransformEnvelopeEditor;

namespace
{
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

constexpr int lfoIndex = 1, transformRow = 9;

SegmentList sine() { return quarn::PresetManager::loadCurve ("Defaults", "Sine"); }

// One of the two editors, 420 x 220 (W' 400, H' 200), hosted alone with the real processor.
struct CurveEditors : ::testing::Test
{
    // Declared first and so destroyed last, because the editor works on the processor reached
    // through it.
    EditorHarness h;
    std::unique_ptr<juce::Component> parent;
    std::unique_ptr<SegmentCurveEditor> editor;
    std::unique_ptr<UiDriver> ui;

    ~CurveEditors() override { close(); }

    // Replaces the hosted editor, so a test can call it once per target. The editor sits at the
    // parent's top left corner, which makes their coordinates the same: positions from point() can
    // go to ui unchanged.
    void open (CurveTarget target, int width = 420, int height = 220)
    {
        close();
        if (target == CurveTarget::lfoCurve)
            editor = h.makePanel<LfoEnvelopeEditor> (width, height, lfoIndex);
        else
            editor = h.makePanel<TransformEnvelopeEditor> (width, height, transformRow, juce::String ("modTransform"));
        parent = std::make_unique<juce::Component>();
        parent->setSize (width, height);
        parent->addAndMakeVisible (*editor);
        ui = std::make_unique<UiDriver> (*parent);
    }

    // The driver goes first because it works on the parent, and the editor is detached before it
    // is deleted. This also runs before the first open(), when the pointers are still null, hence
    // the check on parent.
    void close()
    {
        ui.reset();
        if (parent != nullptr)
            parent->removeAllChildren();
        editor.reset();
        parent.reset();
    }

    juce::UndoManager& history() { return h.processor().getUndoManager(); }
    void forgetHistory()
    {
        // copyState() first writes parameter values that are still waiting into the tree. Left for
        // later, they could arrive after the clear and show up as an undo step no test made.
        h.processor().getValueTreeState().copyState();
        history().clearUndoHistory();
    }

    // Asks the open editor for its target and index, so a test that closes the editor must read
    // what it needs beforehand.
    SegmentList engineCurve() { return SegmentCurveEditor::readEngine (h.processor(), editor->getTarget(), editor->getIndex()); }
    // What the engine makes of a curve drawn in the editor.
    SegmentList inEngine (const SegmentList& drawn)
    {
        // The cycle table's length is taken from the sum of the LFO curve voice 0 holds, not
        // written down as a number. It matters for LFO curves only; a transform curve sums to 127
        // whatever is passed here.
        return engineForm (editor->getTarget(), drawn, lengthSum (voiceCurve (h.processor(), CurveTarget::lfoCurve, lfoIndex, 0)));
    }
    juce::Point<float> point (int i) const { return editor->pointPosition (i); }

    // The editor shows what the engine holds, fitted to its width.
    ::testing::AssertionResult reloaded()
    {
        // For a transform curve this tells a reload from a curve the editor merely kept. Engine
        // steps 30, 34, 32, 31 fit 400 px as 94, 107, 100, 99, while Sine fitted directly gives
        // 94, 107, 103, 96.
        auto expected = engineCurve();
        SegmentCurveEditor::fitToWidth (expected, editor->getInnerWidth());
        if (editor->getSegments() == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the editor was not reloaded from the engine";
    }
};
} // namespace

TEST_F (CurveEditors, TheLfoEditorLoadsSineAndATransformRowHoldsItIn127Steps)
{
    open (CurveTarget::lfoCurve);
    EXPECT_EQ (lengthsOf (editor->getSegments()), (std::vector<float> { 94, 107, 103, 96 }));
    // Four segments have five points, 0 to 4. The last lies at the left margin plus the whole
    // inner width: 10 + 400 = 410.
    EXPECT_EQ (editor->pointPosition (4).x, 410.0f);

    open (CurveTarget::transformCurve);
    forgetHistory();
    editor->setCurve (sine());
    // The first three lengths are cut to whole steps, 30 + 34 + 32 = 96, and the last takes the
    // remaining 127 - 96 = 31.
    for (int v = 0; v < quarn::VoiceManager::numVoices; ++v)
        EXPECT_EQ (lengthsOf (voiceCurve (h.processor(), CurveTarget::transformCurve, transformRow, v)),
                   (std::vector<float> { 30, 34, 32, 31 }))
            << "voice " << v;
    EXPECT_TRUE (reloaded());
    EXPECT_FALSE (history().canUndo()) << "a curve set from outside is no undo step";
}

// Each case pairs a mouse edit with a function that makes the same change to a plain segment list.
// The edit must reach the editor and the voices, be undone in exactly the stated number of steps,
// and come back with as many redos.
TEST_F (CurveEditors, MouseEditsReachEveryVoiceAndUndoAndRedoReloadTheEditor)
{
    using Edit = std::function<void (CurveEditors&)>;
    using Expect = std::function<void (SegmentList&)>;
    struct Case
    {
        const char* name;
        Edit edit;
        Expect expect; // turns the curve before into the edited one
        int steps = 1;  // undo steps: the first click of a double-click is one of its own
    };

    // These helpers only build functions; the editor does not exist until open() runs below. Point
    // positions are therefore looked up when the edit runs, and the arguments are captured by
    // value because they are gone by then.
    const auto dragBy = [] (int pointIndex, float dx, float dy) {
        return [=] (CurveEditors& t) { t.ui->drag (t.point (pointIndex), t.point (pointIndex).translated (dx, dy)); };
    };
    const auto bendSegment1 = [] (float dy) { return [=] (CurveEditors& t) { t.ui->drag ({ 160, 60 }, { 160, 60 + dy }); }; };
    const auto doubleClickAt = [] (juce::Point<float> p) { return [=] (CurveEditors& t) { t.ui->doubleClick (p); }; };
    const auto doubleClickPoint = [] (int i) { return [=] (CurveEditors& t) { t.ui->doubleClick (t.point (i)); }; };
    // The click at x 160 is 150 px into the inner area. Segment 0 takes 94 of them, so segment 1,
    // 107 px long, splits into 56 and 51. The new left part is straight, with curvature 0, and the
    // right part keeps the old curvature.
    const auto split = [] (float level) {
        return [=] (SegmentList& c) {
            const float offset = 150.0f - c[0].lengthSamples;
            c.insert (c.begin() + 1, { c[1].initialValue, level, 0.0f, offset });
            c[2].initialValue = level;
            c[2].lengthSamples -= offset;
        };
    };

    // Vertical positions map to levels over the 200 px inner height: y 60 is 50 px below the top
    // margin, so its level is 1 - 50 / 200 = 0.75. For the bends, 50 px down ends at -1 and 200 px
    // down at the limit 2, so dragging this segment down raises its curvature.
    const std::vector<Case> cases {
        { "inner point 20 px right", dragBy (1, 20, 0),
          [] (SegmentList& c) {
              c[0].lengthSamples += 20;
              c[1].lengthSamples -= 20;
          } },
        { "inner point down to the middle line", dragBy (1, 0, 97),
          [] (SegmentList& c) { c[0].finalValue = c[1].initialValue = 0.5f; } },
        { "bend down 50 px", bendSegment1 (50), [] (SegmentList& c) { c[1].curvature = -1.0f; } },
        { "bend far down stops at 2", bendSegment1 (200), [] (SegmentList& c) { c[1].curvature = 2.0f; } },
        { "bend far up stops at -2", bendSegment1 (-150), [] (SegmentList& c) { c[1].curvature = -2.0f; } },
        { "split", doubleClickAt ({ 160, 60 }), split (0.75f), 2 },
        { "split in the top margin stays at level 1", doubleClickAt ({ 160, 3 }), split (1.0f), 2 },
        { "delete keeps the left curvature", doubleClickPoint (2),
          [] (SegmentList& c) {
              // The merged segment runs from the start of segment 1 to the end of segment 2 and is
              // 107 px plus the removed segment's length. Both values must be copied over before
              // the erase.
              c[1].finalValue = c[2].finalValue;
              c[1].lengthSamples += c[2].lengthSamples;
              c.erase (c.begin() + 2);
          },
          2 },
        { "double-click on the first point deletes nothing", doubleClickPoint (0), [] (SegmentList&) {}, 2 },
        { "double-click on the last point deletes nothing", doubleClickPoint (4), [] (SegmentList&) {}, 2 },
        { "double-click in the right margin changes nothing", doubleClickAt ({ 415, 190 }), [] (SegmentList&) {}, 2 },
        { "near the quarter line lands at x 105", dragBy (1, 3, 0),
          [] (SegmentList& c) {
              // 105 is a quarter of the full 420 px width; less the 10 px margin it makes segment
              // 0 95 px long. Segment 1 gives up the difference, 95 - 94 = 1, and has to be
              // changed first because the sum uses the old length of segment 0.
              c[1].lengthSamples -= 105 - 10 - c[0].lengthSamples;
              c[0].lengthSamples = 95;
          } },
    };

    for (const auto target : { CurveTarget::lfoCurve, CurveTarget::transformCurve })
    {
        open (target);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (target == CurveTarget::lfoCurve ? "LFO: " : "transform: ") + c.name);
            // The history is emptied once the starting curve is in, so undo cannot go behind it.
            // The engine's state and the expected curve are both taken before the edit.
            editor->setCurve (sine());
            forgetHistory();
            const auto engineBefore = engineCurve();
            auto expected = editor->getSegments();
            c.expect (expected);

            c.edit (*this);
            EXPECT_EQ (editor->getSegments(), expected);
            EXPECT_TRUE (allVoicesHold (h.processor(), target, editor->getIndex(), inEngine (expected)));
            // Chosen by the word in the case's name, so renaming that case would drop this check
            // without a failure.
            if (juce::String (c.name).contains ("quarter"))
                EXPECT_EQ (editor->pointPosition (1).x, 105.0f);

            for (int step = 0; step < c.steps; ++step)
                ASSERT_TRUE (h.editor->keyPressed (undoKey));
            EXPECT_TRUE (allVoicesHold (h.processor(), target, editor->getIndex(), engineBefore)) << "after undo";
            EXPECT_TRUE (reloaded()) << "after undo";
            // Shows that the case's step count is the whole history: one more recorded step would
            // still be undoable here.
            EXPECT_FALSE (history().canUndo());

            for (int step = 0; step < c.steps; ++step)
                ASSERT_TRUE (h.editor->keyPressed (redoKey));
            EXPECT_FALSE (history().canRedo());
            EXPECT_TRUE (allVoicesHold (h.processor(), target, editor->getIndex(), inEngine (expected))) << "after redo";
            EXPECT_TRUE (reloaded()) << "after redo";
        }
    }
}

// A press and release without movement still records a step. This is the step that makes the
// double-click cases above count two.
TEST_F (CurveEditors, APlainClickIsOneUndoStepThatReloadsTheEnginesCurve)
{
    for (const auto target : { CurveTarget::lfoCurve, CurveTarget::transformCurve })
    {
        open (target);
        editor->setCurve (sine());
        forgetHistory();
        const auto engineBefore = engineCurve();

        ui->click ({ 160, 60 });
        EXPECT_TRUE (history().canUndo());
        ASSERT_TRUE (h.editor->keyPressed (undoKey));
        EXPECT_FALSE (history().canUndo()) << "one click, one step";
        EXPECT_EQ (engineCurve(), engineBefore);
        EXPECT_TRUE (reloaded());
    }
}

TEST_F (CurveEditors, UndoAndRedoFromALaterEditorWindowStillSetTheEngine)
{
    for (const auto target : { CurveTarget::lfoCurve, CurveTarget::transformCurve })
    {
        SCOPED_TRACE (target == CurveTarget::lfoCurve ? "LFO" : "transform");
        open (target);
        editor->setCurve (sine());
        forgetHistory();
        const auto before = engineCurve();
        ui->drag (point (1), point (1).translated (20, 0));
        // Worked out while the editor is still open, since inEngine() and the index both come from
        // it. After close() the undo and redo steps have to work without the editor that recorded
        // them.
        const auto edited = inEngine (editor->getSegments());
        const int index = editor->getIndex();

        // The editor and its whole window go; a new window's undo and redo commands follow.
        close();
        h.openEditor();
        ASSERT_TRUE (h.editor->keyPressed (undoKey));
        EXPECT_TRUE (allVoicesHold (h.processor(), target, index, before));
        ASSERT_TRUE (h.editor->keyPressed (redoKey));
        EXPECT_TRUE (allVoicesHold (h.processor(), target, index, edited));

        // An editor of the new window shows the engine's curve as it opens.
        open (target);
        EXPECT_TRUE (reloaded());
    }
}

TEST_F (CurveEditors, WithoutAnInnerAreaPressesChangeNothing)
{
    for (const auto target : { CurveTarget::lfoCurve, CurveTarget::transformCurve })
    {
        // The margins take 20 px each way, so these sizes leave no inner height, no inner width,
        // and neither. Opening at full size first gives the editor a proper curve before it
        // shrinks. The presses at 5, 5 and 8, 8 lie inside all three sizes.
        for (const auto size : { juce::Point<int> (420, 20), juce::Point<int> (20, 220), juce::Point<int> (12, 12) })
        {
            open (target, 420, 220);
            editor->setCurve (sine());
            editor->setSize (size.x, size.y);
            forgetHistory();
            const auto engineBefore = engineCurve();

            ui->drag ({ 5, 5 }, { 15, 15 });
            ui->doubleClick ({ 8, 8 });
            EXPECT_EQ (engineCurve(), engineBefore);
            EXPECT_FALSE (history().canUndo());
            for (const auto& s : editor->getSegments())
                EXPECT_TRUE (std::isfinite (s.initialValue) && std::isfinite (s.finalValue) && std::isfinite (s.curvature));
        }
    }
}

TEST (CurveFitting, LengthsBecomeWholePixelsSummingToTheWidth)
{
    struct Case
    {
        SegmentList list;
        int width;
        std::vector<float> expected;
    };
    // Lengths are scaled and cut to whole pixels, and the last takes the rest. In the first case
    // the sum is 410, so 97 becomes 97 / 410 * 400 = 94.6, cut to 94, and the last gets 400 - 94 -
    // 107 - 103 = 96.
    const std::vector<Case> cases {
        { lengthsOnly ({ 97, 110, 106, 97 }), 400, { 94, 107, 103, 96 } },
        { lengthsOnly ({ 30, 34, 32, 31 }), 400, { 94, 107, 100, 99 } },
        { lengthsOnly ({ 3.7f }), 250, { 250 } },
        { lengthsOnly ({ 0, 0, 0 }), 400, { 133, 133, 134 } }, // nothing to share out: equal parts
        { lengthsOnly ({ 0, 5, 0 }), 100, { 0, 100, 0 } },
        { lengthsOnly ({ 10, 10 }), 0, { 0, 0 } },
    };
    // Copied, because fitToWidth() changes the list in place and the cases are const.
    for (auto c : cases)
    {
        SegmentCurveEditor::fitToWidth (c.list, c.width);
        EXPECT_EQ (lengthsOf (c.list), c.expected) << c.width;
    }
}

TEST_F (CurveEditors, TransformMarkersFollowTheLiveInputOnTheCurve)
{
    open (CurveTarget::transformCurve);
    editor->setCurve (quarn::PresetManager::loadCurve ("Defaults", "Linear"));
    auto& transform = dynamic_cast<TransformEnvelopeEditor&> (*editor);

    // The arguments are channel, number and value. An input is known by channel and number, so the
    // second note 60 on channel 0 replaces the value 0 with 32, and three inputs remain out of
    // four calls.
    transform.liveNoteOn (0, 60, 0);
    transform.liveController (3, 1, 64);
    transform.liveNoteOn (1, 62, 127);
    transform.liveNoteOn (0, 60, 32); // renewed, not added
    ASSERT_EQ (transform.getLiveInputs().activeCount, 3);

    const auto image = writeSnapshot (*editor, "transform-editor-markers");
    // Finds a slot by channel and number through the order table; a controller's number is kept in
    // the note field too. With no match it returns a point far outside the editor, so the checks
    // below fail.
    const auto marker = [&] (int channel, int number) {
        const auto& table = transform.getLiveInputs();
        for (int k = 0; k < table.activeCount; ++k)
            if (table.slots[table.order[k]].channel == channel && table.slots[table.order[k]].note == number)
                return transform.getMarkerPosition (table.order[k]);
        return juce::Point<float> (-100, -100);
    };
    // The offset is cut to a whole pixel: 32 / 127 * 400 = 100.8 gives x 110, and 64 / 127 * 400 =
    // 201.6 gives x 211.
    EXPECT_EQ (marker (0, 60).x, 10.0f + (int) (32.0f / 127.0f * 400.0f));
    EXPECT_EQ (marker (3, 1).x, 10.0f + (int) (64.0f / 127.0f * 400.0f));
    const auto highlight = quarn::getThemeColour ("highlight");
    // The 12 px square is centred on 410, 10, the top right corner of the inner area, where the
    // linear curve ends.
    EXPECT_GT (countPixels (image, highlight, 8, { 404, 4, 12, 12 }), 20) << "127 sits on the end point";
    EXPECT_GT (countPixels (image, highlight, 8, juce::Rectangle<int> (6, 6).withCentre (marker (3, 1).toInt())), 20);

    // Removes the input the controller made, since only channel and number have to match.
    transform.liveNoteOff (3, 1, 0);
    EXPECT_EQ (transform.getLiveInputs().activeCount, 2);
    transform.clearLive();
    EXPECT_EQ (transform.getLiveInputs().activeCount, 0);
    // With no live input the highlight colour must be gone entirely, which also shows that the
    // pixels counted above came from the markers.
    EXPECT_EQ (countPixels (writeSnapshot (*editor, "transform-editor"), highlight), 0);
}

TEST_F (CurveEditors, BothEditorsDrawTheirCurveInTheirColour)
{
    for (const auto target : { CurveTarget::lfoCurve, CurveTarget::transformCurve })
    {
        open (target);
        const auto image = writeSnapshot (*editor, target == CurveTarget::lfoCurve ? "lfo-editor" : "transform-editor-sine");
        EXPECT_FALSE (isUniform (image));
        const auto colour = quarn::getThemeColour (target == CurveTarget::lfoCurve ? "lfo" : "modTransform");
        EXPECT_GT (countPixels (image, colour), 400) << "the curve, 2 px wide, spans the width";
    }
}
