#include "SampleEditorRig.h"

#include "support/EncoderSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lumivane::test;
namespace signals = lumivane::signals;

namespace
{
// 1000 samples at 8000 Hz in an editor 1000 pixels wide: sample n is drawn at x = n - 0.75, and a
// press at n + 0.5 points at sample n. One positive half-wave from 200 to 399; at 200 the first
// sample after the crossing is the one nearer to zero, at 400 the first after the next one.
constexpr int length = 1000;
constexpr double rate = 8000.0;

std::vector<float> halfWaveFixture()
{
    std::vector<float> x ((size_t) length, -0.5f);
    for (int i = 201; i < 400; ++i)
        x[(size_t) i] = 0.5f;
    x[200] = 0.1f;
    x[400] = -0.05f;
    return x;
}

struct Markers : ::testing::Test
{
    SampleEditorRig rig;
    size_t reports = 0;

    void SetUp() override
    {
        ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("Fixture.wav"), halfWaveFixture(), rate, 32)));
        ASSERT_TRUE (rig.waitForEncodings (++reports));
        // Parameter values the tree has not taken yet would join the first gesture's step.
        rig.processor().getValueTreeState().copyState();
        rig.undoManager().clearUndoHistory();
    }

    quarn::V2AnalysisEditor& editor() { return *rig.sampleEditor; }
    juce::Point<float> sampleAt (float n, float y = 100.0f) const { return rig.at (n + 0.5f, y); }

    void zeroSnapOff()
    {
        rig.ui->click (rig.centreOf (rig.bar->zeroSnapButton));
        ASSERT_FALSE (editor().getZeroSnap());
    }

    // A drag of the mouse from one sample to another, released there.
    void dragSamples (float from, float to)
    {
        rig.ui->drag (sampleAt (from), sampleAt (to), 6);
    }

    // Every finished gesture and undo step encodes once more.
    bool encodedAgain() { return rig.waitForEncodings (++reports); }

    void undo()
    {
        rig.undoManager().undo();
        ASSERT_TRUE (encodedAgain());
    }

    float outputRms (int blocks = 4)
    {
        juce::AudioBuffer<float> buffer (rig.h.host.numChannels(), 512);
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            rig.h.host.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        }
        return (float) signals::rms (out);
    }
};
} // namespace

TEST_F (Markers, ZeroSnapTakesTheNearerCrossingAndTheLaterOneOnATie)
{
    ASSERT_TRUE (editor().getZeroSnap());
    EXPECT_EQ (editor().getStartMarker(), 0);

    rig.ui->press (sampleAt (5));
    EXPECT_EQ (editor().getStartMarker(), 0) << "inside the first negative stretch";

    const std::pair<float, int> moves[] = { { 290, 200 }, { 300, 400 }, { 310, 400 }, { 250, 200 }, { 399, 400 }, { 201, 200 }, { 300, 400 } };
    for (const auto& [to, snapped] : moves)
    {
        rig.ui->moveTo (sampleAt (to));
        EXPECT_EQ (editor().getStartMarker(), snapped) << to;
    }
    rig.ui->release();
    EXPECT_EQ (editor().getSample()->startPosition, 400);
    ASSERT_TRUE (encodedAgain());

    undo();
    EXPECT_EQ (editor().getStartMarker(), 0);
    EXPECT_EQ (editor().getSample()->startPosition, 0);
}

TEST_F (Markers, DragsStopAtTheSampleAndAtTheirPartners)
{
    zeroSnapOff();

    // The end marker stops at the last sample, however far it goes.
    dragSamples (995, 1100);
    EXPECT_EQ (editor().getEndMarker(), length - 1);
    EXPECT_EQ (editor().getSample()->endPosition, length - 1);
    ASSERT_TRUE (encodedAgain());

    // The loop start meets the loop end, the loop end meets the loop start.
    ASSERT_EQ (editor().getLoopStartMarker(), 200);
    ASSERT_EQ (editor().getLoopEndMarker(), 800);
    dragSamples (205, 900);
    EXPECT_EQ (editor().getLoopStartMarker(), 800);
    EXPECT_EQ (editor().getSample()->loopStart, 800);
    ASSERT_TRUE (encodedAgain());
    undo();
    ASSERT_EQ (editor().getLoopStartMarker(), 200);

    dragSamples (795, 10);
    EXPECT_EQ (editor().getLoopEndMarker(), 200);
    ASSERT_TRUE (encodedAgain());

    // The start stops one sample before the end, the end one after the start.
    dragSamples (0, 998);
    EXPECT_EQ (editor().getStartMarker(), length - 2);
    EXPECT_EQ (editor().getSample()->startPosition, length - 2);
    ASSERT_TRUE (encodedAgain());
    undo();
    dragSamples (990, 0);
    EXPECT_EQ (editor().getEndMarker(), 1);
    EXPECT_EQ (editor().getSample()->endPosition, 1);
    EXPECT_LT (editor().getSample()->startPosition, editor().getSample()->endPosition);
    ASSERT_TRUE (encodedAgain());
}

TEST_F (Markers, OneUndoStepPerGestureBackToWhereTheMarkerWasBeforeTheClick)
{
    zeroSnapOff();

    // Grabbed 10 samples right of its line, the loop start jumps there first.
    rig.ui->press (sampleAt (210));
    EXPECT_EQ (editor().getLoopStartMarker(), 210);
    for (float to : { 250.0f, 300.0f, 350.0f })
        rig.ui->moveTo (sampleAt (to));
    rig.ui->release();
    ASSERT_TRUE (encodedAgain());

    dragSamples (0, 120);
    ASSERT_TRUE (encodedAgain());
    EXPECT_EQ (editor().getStartMarker(), 120);

    undo();
    EXPECT_EQ (editor().getStartMarker(), 0);
    EXPECT_EQ (editor().getLoopStartMarker(), 350);
    undo();
    EXPECT_EQ (editor().getLoopStartMarker(), 200);
    EXPECT_EQ (editor().getSample()->loopStart, 200);
    EXPECT_FALSE (rig.undoManager().canUndo());

    rig.undoManager().redo();
    ASSERT_TRUE (encodedAgain());
    EXPECT_EQ (editor().getLoopStartMarker(), 350);
}

TEST_F (Markers, UndoAfterAnotherFileOrWithTheEditorGoneDoesNothing)
{
    zeroSnapOff();
    dragSamples (0, 300);
    ASSERT_TRUE (encodedAgain());

    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("Other.wav"), halfWaveFixture(), rate)));
    ASSERT_TRUE (encodedAgain());
    ASSERT_EQ (editor().getStartMarker(), 0);

    rig.undoManager().undo();
    EXPECT_FALSE (editor().isEncoding());
    UiDriver::pump (100);
    EXPECT_EQ (editor().getStartMarker(), 0);
    EXPECT_EQ (rig.events.encoded.size(), reports);

    rig.undoManager().redo();
    dragSamples (0, 300);
    ASSERT_TRUE (encodedAgain());
    rig.ui.reset();
    rig.sampleEditor.reset();
    rig.undoManager().undo();
    rig.undoManager().redo();
    UiDriver::pump (100);
    EXPECT_EQ (rig.events.encoded.size(), reports);
}

TEST_F (Markers, APinchOfOneHalfShowsHalfTheSampleAndDragsScrollIt)
{
    const double duration = length / rate;
    ASSERT_DOUBLE_EQ (editor().getViewStart(), 0.0);
    ASSERT_DOUBLE_EQ (editor().getViewEnd(), duration);

    rig.ui->magnify (sampleAt (500), 0.5f);
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return editor().getViewEnd() < duration; }));
    EXPECT_NEAR (editor().getViewEnd() - editor().getViewStart(), duration / 2, 1e-9);
    EXPECT_NEAR (editor().getViewStart(), duration / 4, 1e-9);
    // The markers follow the view: the loop start (200) is now at x = (200 - 250) x 2 - 0.75.
    EXPECT_FALSE (editor().getStartLine().isVisible());
    EXPECT_NEAR (editor().getLoopRegion().getRectangle().getBoundingBox().getX(), 0.0f, 0.5f);

    // A drag away from the markers scrolls towards the start when it moves right.
    const double before = editor().getViewStart();
    rig.ui->drag (sampleAt (500), sampleAt (600), 4);
    EXPECT_LT (editor().getViewStart(), before);
    EXPECT_NEAR (editor().getViewEnd() - editor().getViewStart(), duration / 2, 1e-9);

    // A wheel turned sideways scrolls by a tenth of the view per step.
    const double start = editor().getViewStart();
    rig.ui->wheel (sampleAt (500), 0.0f, -0.5f);
    EXPECT_NEAR (editor().getViewStart(), start + duration / 2 * 0.05, 1e-9);
}

TEST_F (Markers, AClickAwayFromTheMarkersAuditionsUntilTheButtonIsReleased)
{
    EXPECT_LT (outputRms(), 1e-6f) << "no note is playing";

    rig.ui->press (sampleAt (500));
    EXPECT_TRUE (editor().getPlayCursor().isVisible());
    const auto* playing = rig.processor().getPreviewPlayer().getSource();
    ASSERT_EQ (playing, editor().getSample());
    EXPECT_GT (outputRms(), 0.1f);

    // A second pointer pressed meanwhile starts nothing new: the audition plays on from where it is.
    const double position = rig.processor().getPreviewPlayer().getPlayPosition();
    EXPECT_GT (position, 0.0);
    rig.ui->secondDown (sampleAt (600));
    EXPECT_EQ (rig.processor().getPreviewPlayer().getSource(), playing);
    EXPECT_DOUBLE_EQ (rig.processor().getPreviewPlayer().getPlayPosition(), position);
    EXPECT_GT (outputRms(), 0.1f);
    rig.ui->secondUp();

    rig.ui->release();
    EXPECT_FALSE (rig.processor().getPreviewPlayer().hasSource());
    EXPECT_FALSE (editor().getPlayCursor().isVisible());
    outputRms (2); // the synthesiser path takes over again
    EXPECT_LT (outputRms(), 1e-6f);

    // Nothing of the markers changed, and there is nothing to undo.
    EXPECT_EQ (editor().getStartMarker(), 0);
    EXPECT_EQ (editor().getEndMarker(), length);
    EXPECT_FALSE (rig.undoManager().canUndo());
    EXPECT_FALSE (editor().isEncoding());
}

TEST_F (Markers, TheSettersKeepTheMarkersInsideTheSampleAndTheStartBeforeTheEnd)
{
    struct Case
    {
        const char* what;
        std::function<void (quarn::V2AnalysisEditor&)> set;
        int start, end, loopStart, loopEnd;
    };
    const Case cases[] = {
        { "start at the end is refused", [] (auto& e) { e.setStartPosition (length); }, 0, length, 200, 800 },
        { "start below 0", [] (auto& e) { e.setStartPosition (-5.0); }, 0, length, 200, 800 },
        { "start truncated", [] (auto& e) { e.setStartPosition (123.9); }, 123, length, 200, 800 },
        { "end at the start is refused", [] (auto& e) { e.setEndPosition (123.0); }, 123, length, 200, 800 },
        { "end beyond the sample", [] (auto& e) { e.setEndPosition (5000.0); }, 123, length, 200, 800 },
        { "end inside", [] (auto& e) { e.setEndPosition (124.5); }, 123, 124, 200, 800 },
        { "loop start below 0", [] (auto& e) { e.setLoopStart (-1.0); }, 123, 124, 0, 800 },
        { "loop end beyond the sample", [] (auto& e) { e.setLoopEnd (1.0e12); }, 123, 124, 0, length - 1 },
        { "no order between the loop ends", [] (auto& e) { e.setLoopStart (900.0); }, 123, 124, 900, length - 1 },
        { "not a number", [] (auto& e) { e.setLoopEnd (std::nan ("")); }, 123, 124, 900, length - 1 },
    };
    for (const auto& c : cases)
    {
        c.set (editor());
        const auto* s = editor().getSample();
        EXPECT_EQ (s->startPosition, c.start) << c.what;
        EXPECT_EQ (s->endPosition, c.end) << c.what;
        EXPECT_EQ (s->loopStart, c.loopStart) << c.what;
        EXPECT_EQ (s->loopEnd, c.loopEnd) << c.what;
        EXPECT_EQ (editor().getStartMarker(), c.start) << c.what;
        EXPECT_EQ (editor().getEndMarker(), c.end) << c.what;
    }

    editor().setSampleName ("/sources/Renamed");
    EXPECT_EQ (editor().getSample()->filePath, "/sources/Renamed");
    EXPECT_EQ (rig.bar->getFileNameLabel().getText(), "Renamed");

    editor().setLoopType (0);
    EXPECT_FALSE (editor().getLoopRegion().isVisible());
    editor().closeSample();
    EXPECT_EQ (editor().getSample(), nullptr);
    EXPECT_EQ (rig.events.names.strings.getLast(), "");
    EXPECT_FALSE (editor().getStartLine().isVisible());
    editor().setLoopType (0);
    EXPECT_FALSE (editor().getLoopRegion().isVisible());

    // Without a sample the setters, the loop modes and a drag do nothing, and leave no undo step.
    editor().setStartPosition (10.0);
    rig.ui->click (rig.centreOf (rig.bar->loopFwdButton));
    dragSamples (2, 300);
    EXPECT_EQ (editor().getSample(), nullptr);
    EXPECT_FALSE (editor().isEncoding());
    EXPECT_FALSE (rig.undoManager().canUndo());
}

TEST (ZeroCrossings, SearchesOfEachEdge)
{
    juce::AudioBuffer<float> buffer (1, 8);
    const float values[] = { 0.3f, 0.2f, -0.4f, -0.5f, 0.0f, 0.6f, 0.7f, -0.1f };
    for (int i = 0; i < 8; ++i)
        buffer.setSample (0, i, values[i]);

    using E = quarn::V2AnalysisEditor;
    struct Case
    {
        int n, before, after, snapped;
    };
    // n, the crossing before, the one after, the nearer (the later on a tie).
    const Case cases[] = {
        { 0, 1, 1, 1 },  // the start's neighbour is nearer to zero
        { 1, 1, 1, 1 },  // a walk down to the buffer's start
        { 3, 1, 4, 4 },  // a negative stretch between 1|2 and 4
        { 4, 4, 4, 4 },  // an exact zero is its own crossing
        { 6, 4, 7, 7 },  // a positive stretch up to the last sample
        { 7, 7, 7, 7 },  // the last sample
        { -1, 0, 7, 0 }, // outside the buffer
        { 8, 0, 7, 7 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (E::zeroCrossingBefore (buffer, c.n), c.before) << c.n;
        EXPECT_EQ (E::zeroCrossingAfter (buffer, c.n), c.after) << c.n;
        EXPECT_EQ (E::snapToZeroCrossing (buffer, c.n), c.snapped) << c.n;
    }
}
