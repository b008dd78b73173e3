#include "SourcePageRig.h"

#include "spectral/WavSet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane::test;

namespace
{
constexpr double rate = 22050.0;
constexpr int period = 11025; // 0.5 s

// Ten seconds repeating one half-second waveform.
std::vector<float> repeatingWaveform (double seconds = 10.0)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * (double) (i % (size_t) period) / period;
        x[i] = (float) (0.5 * std::sin (t) + 0.3 * std::sin (2 * t + 1) + 0.15 * std::sin (3 * t + 2));
    }
    return x;
}

int loopTypeOfSource (const juce::String& key)
{
    const auto set = VedudIzura::load_wav_set ((key + ".smset").toStdString());
    if (set == nullptr || set->waves.size() != 1 || set->waves[0].audio == nullptr)
        return -1;
    return set->waves[0].audio->loop_type;
}

bool isZeroCrossing (const juce::AudioBuffer<float>& buffer, int position)
{
    return position == quarn::V2AnalysisEditor::snapToZeroCrossing (buffer, position);
}
} // namespace

TEST (LoopSearch, FindsALoopOfWholePeriodsInTheRegionAsOneUndoStep)
{
    SourcePageRig rig;
    const auto wav = writeMonoWav (rig.scratchFile ("Periodic.wav"), repeatingWaveform(), rate);
    rig.page().showForParameter (juce::URL (wav), &rig.slot ("model1"));
    auto& editor = rig.sampleEditor();
    ASSERT_NE (editor.getSample(), nullptr);
    ASSERT_TRUE (rig.waitForEncodings (1));
    const int length = editor.getSample()->length;
    EXPECT_EQ (editor.getLoopStartMarker(), (int) (length * 0.2f));
    EXPECT_EQ (editor.getLoopEndMarker(), (int) (length * 0.8f));
    const int oldStart = editor.getLoopStartMarker(), oldEnd = editor.getLoopEndMarker();
    // The slot write of the first encoding reaches the undo history on the tree's timer, as it
    // would long before a user's next click: flushed now, so that it never joins the loop step.
    rig.processor().getValueTreeState().copyState();
    rig.processor().getUndoManager().clearUndoHistory();

    // The search may end while the click is delivered: the dialog has said what it waited for.
    rig.click (rig.bar().findLoopButton);
    auto& dialog = editor.getProcessingDialog();
    EXPECT_EQ (dialog.getStatusLabel().getText(), "Finding Loops...");
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! dialog.isVisible(); }, 60000));
    ASSERT_EQ (rig.events.loopsApplied, 1);
    ASSERT_TRUE (rig.waitForEncodings (2));

    // At least a quarter of the sample, inside 20..80 %, and whole periods long.
    const int start = editor.getLoopStartMarker(), end = editor.getLoopEndMarker();
    EXPECT_GE (end + 1 - start, (int) (2.5 * rate) - 1);
    EXPECT_GE (start, length / 5 - 1);
    EXPECT_LE (end, length * 4 / 5 + 1);
    const int span = end + 1 - start;
    const int periods = (int) std::lround ((double) span / period);
    EXPECT_LE (std::abs (span - periods * period), 1) << span;
    EXPECT_EQ (editor.getSample()->loopType, 2);
    EXPECT_TRUE (rig.bar().loopRevButton.getToggleState());
    EXPECT_FALSE (rig.bar().loopFwdButton.getToggleState());
    EXPECT_EQ (loopTypeOfSource ("/sources/Periodic"), 2);
    EXPECT_TRUE (editor.getLoopRegion().isVisible());

    // One undo: the markers as they were, the loop type kept, encoded again.
    const size_t reports = rig.events.encoded.size();
    ASSERT_TRUE (rig.processor().getUndoManager().undo());
    EXPECT_EQ (editor.getLoopStartMarker(), oldStart);
    EXPECT_EQ (editor.getLoopEndMarker(), oldEnd);
    EXPECT_EQ (editor.getSample()->loopType, 2);
    ASSERT_TRUE (rig.waitForEncodings (reports + 1));
    EXPECT_EQ (loopTypeOfSource ("/sources/Periodic"), 2);
    rig.processor().getValueTreeState().copyState();
    EXPECT_FALSE (rig.processor().getUndoManager().canUndo());
}

// Nothing found (silence), or the search cancelled: the loop points go to their nearest zero
// crossings, with Zero Snap off, as one step that switches to "Loop Rev".
TEST (LoopSearch, SilenceAndCancelSnapTheLoopPointsToZeroCrossings)
{
    for (const bool cancel : { false, true })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "silence");
        SourcePageRig rig;
        const auto x = cancel ? repeatingWaveform (20.0) : std::vector<float> ((size_t) (4 * rate), 0.0f);
        const auto wav = writeMonoWav (rig.scratchFile ("Search.wav"), x, rate);
        rig.page().showForParameter (juce::URL (wav), &rig.slot ("model1"));
        auto& editor = rig.sampleEditor();
        ASSERT_NE (editor.getSample(), nullptr);
        rig.click (rig.bar().zeroSnapButton);
        ASSERT_FALSE (editor.getZeroSnap());
        const auto& buffer = editor.getSample()->buffer;
        const int start = editor.getLoopStartMarker(), end = editor.getLoopEndMarker();
        const int snappedStart = quarn::V2AnalysisEditor::snapToZeroCrossing (buffer, start);
        const int snappedEnd = quarn::V2AnalysisEditor::snapToZeroCrossing (buffer, end);
        if (cancel)
            ASSERT_NE (snappedStart, start) << "the fixture's loop start lies off a crossing";

        auto& dialog = editor.getProcessingDialog();
        if (cancel)
        {
            // Cancel at once, before the worker can have finished.
            editor.onFindLoop();
            ASSERT_TRUE (dialog.isVisible());
            dialog.getCancelButton().onClick();
        }
        else
        {
            rig.click (rig.bar().findLoopButton);
        }
        ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! dialog.isVisible(); }, 60000));

        EXPECT_EQ (rig.events.loopsApplied, 1);
        EXPECT_EQ (editor.getLoopStartMarker(), snappedStart);
        EXPECT_EQ (editor.getLoopEndMarker(), snappedEnd);
        EXPECT_EQ (editor.getSample()->loopType, 2);
        EXPECT_TRUE (rig.bar().loopRevButton.getToggleState());
        EXPECT_FALSE (editor.getZeroSnap());
        ASSERT_TRUE (rig.processor().getUndoManager().undo());
        EXPECT_EQ (editor.getLoopStartMarker(), start);
        EXPECT_EQ (editor.getLoopEndMarker(), end);
    }
}

TEST (LoopSearch, TheSearchWindowIsAWholePercentageOfTheSampleAtAnyLength)
{
    struct Case
    {
        int position, length, percent;
    };
    const Case cases[] = {
        { 44100, 220500, 20 },
        { 176399, 220500, 79 },       // whole percentages, rounded down
        { 30000000, 40000000, 75 },   // beyond what position x 100 in 32 bits holds
        { 2147483000, 2147483600, 99 },
        { 0, 0, 0 },
        { -5, 100, 0 },
        { 150, 100, 100 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (quarn::V2AnalysisEditor::searchPercentOf (c.position, c.length), c.percent) << c.position << " of " << c.length;
}
