/*
 * Disturbs the sample editor's background work from the message thread: it hides, reloads and
 * deletes the editor while an encoding or a loop search runs, or while a second thread processes
 * audio. The tests start work through the rig, interfere with it, and then read the rig's event
 * record to see which results were reported. A stale result would arrive as a late message, so the
 * loop is pumped a while longer before none is expected. The audio threads hold the callback lock
 * for each block and use the rig, so they are joined before it goes.
 */
#include "SampleEditorRig.h"

#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace lumivane::test;

// Run under ThreadSanitizer: the encoding worker against the message thread replacing, closing and
// deleting what it was started from, and the audio thread playing the audition meanwhile.
namespace
{
constexpr double rate = 44100.0;

juce::File tone (SampleEditorRig& rig, const juce::String& name, double frequency)
{
    return writeMonoWav (rig.scratchFile (name), harmonicTone (frequency, 2.0, rate), rate);
}
} // namespace

TEST (SampleEditorConcurrency, HidingTheEditorStopsTheEncodingAndReportsNothing)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (tone (rig, "Hidden A3.wav", 440.0)));
    // Checked without pumping in between: the test means nothing unless work is under way when the
    // editor is hidden.
    ASSERT_TRUE (rig.sampleEditor->isEncoding());
    rig.sampleEditor->setVisible (false);
    EXPECT_EQ (rig.sampleEditor->getSample(), nullptr);
    ASSERT_TRUE (rig.waitUntilIdle());
    // Gives a report that is already queued the time to arrive, so that the empty list proves
    // something.
    UiDriver::pump (100);
    EXPECT_TRUE (rig.events.encoded.empty());
    EXPECT_TRUE (userSourceFiles().isEmpty());

    rig.sampleEditor->setVisible (true);
    const auto shown = writeSnapshot (*rig.sampleEditor, "sample-editor-after-hiding");
    // A spinner still drawn would show as text-coloured pixels in this bottom left corner.
    EXPECT_EQ (countPixels (shown, quarn::getThemeColour ("text"), 60, { 4, shown.getHeight() - 44, 44, 44 }), 0) << "no spinner";

    ASSERT_TRUE (rig.open (tone (rig, "Shown A3.wav", 440.0)));
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/Shown A3");
}

TEST (SampleEditorConcurrency, OpeningAnotherFileReplacesTheRunningEncoding)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (tone (rig, "First A3.wav", 440.0)));
    ASSERT_TRUE (rig.open (tone (rig, "Second E3.wav", 330.0)));
    ASSERT_TRUE (rig.open (tone (rig, "Third C3.wav", 262.0)));
    ASSERT_TRUE (rig.waitForEncodings (1));
    // waitForEncodings() is content with one or more, so it takes the extra time and the exact
    // count to expose a report from the first two files.
    UiDriver::pump (200);
    ASSERT_EQ (rig.events.encoded.size(), 1u);
    // 262 Hz lies nearest to note 60, which is also the C3 of the name.
    EXPECT_EQ (rig.events.encoded[0], std::make_pair (juce::String ("/sources/Third C3"), 60));
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Third C3.smset"));
}

TEST (SampleEditorConcurrency, DeletingTheEditorWaitsForItsEncoding)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (tone (rig, "Gone A3.wav", 440.0)));
    // The driver works on the page, so it goes before the editor. The events outlive both and
    // would record a late report.
    rig.ui.reset();
    rig.sampleEditor.reset();
    UiDriver::pump (200);
    EXPECT_TRUE (rig.events.encoded.empty());
}

TEST (SampleEditorConcurrency, AuditionsAndEncodingsWhileTheAudioThreadRenders)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (tone (rig, "Busy A3.wav", 440.0)));

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        while (! done)
        {
            buffer.clear();
            {
                // As a host's wrapper does around every block.
                const juce::ScopedLock lock (rig.processor().getCallbackLock());
                rig.h.host.process (buffer);
            }
            // The lock's scope has ended before the sleep, which leaves the message thread room to
            // take it.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int i = 0; i < 6; ++i)
    {
        // x = 500.5 in the editor is 668.5 on the page, past the bar's 168. The rounds click the
        // two loop buttons in turn and drag to a new end point each time, from 100.5 up to 105.5.
        rig.ui->press (rig.at (500.5f, 100.0f));
        UiDriver::pump (20);
        rig.ui->release();
        rig.ui->click (rig.centreOf (i % 2 == 0 ? rig.bar->loopFwdButton : rig.bar->loopRevButton));
        rig.ui->drag (rig.at (0.5f, 100.0f), rig.at (100.5f + (float) i, 100.0f), 3);
    }
    // Ended and joined before the ASSERT below: returning from the test with the thread still
    // joinable would terminate the program.
    done = true;
    audio.join();

    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_FALSE (rig.processor().getPreviewPlayer().hasSource());
}

// The loop-search worker against the message thread: the editor deleted while it searches, a
// second search replacing the first, and a result for a sample that is no longer loaded.
namespace
{
juce::File periodic (SampleEditorRig& rig, const juce::String& name, double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate));
    // 16317 samples are 0.37 s at 44.1 kHz, so a 20 s file holds about 54 cycles. The modulo makes
    // each cycle repeat the same values exactly.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (double) (i % 16317) / 16317.0));
    return writeMonoWav (rig.scratchFile (name), x, rate);
}
} // namespace

TEST (SampleEditorConcurrency, DeletingTheEditorDuringALoopSearchStopsAndJoinsIt)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (periodic (rig, "Search.wav", 20.0)));
    rig.sampleEditor->onFindLoop();
    ASSERT_TRUE (rig.sampleEditor->isSearchingLoops());
    rig.ui.reset();
    rig.sampleEditor.reset();
    UiDriver::pump (200);
    EXPECT_EQ (rig.events.loopsApplied, 0);
}

TEST (SampleEditorConcurrency, ALoopSearchForAnotherSampleIsDroppedButEndsTheDialog)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (periodic (rig, "First.wav", 20.0)));
    rig.sampleEditor->onFindLoop();
    rig.sampleEditor->onFindLoop(); // waits for the first; both report
    ASSERT_TRUE (rig.open (periodic (rig, "Second.wav", 6.0)));
    // Read once the second file is open, so these are its own markers; a result meant for the
    // first file would move them.
    const int start = rig.sampleEditor->getLoopStartMarker(), end = rig.sampleEditor->getLoopEndMarker();
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! rig.sampleEditor->getProcessingDialog().isVisible(); }, 60000));
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! rig.sampleEditor->isSearchingLoops(); }, 60000));
    UiDriver::pump (100);
    EXPECT_EQ (rig.events.loopsApplied, 0);
    EXPECT_EQ (rig.sampleEditor->getLoopStartMarker(), start);
    EXPECT_EQ (rig.sampleEditor->getLoopEndMarker(), end);
}

// The audio thread writing input through the recorder while the editor starts, shows, stops and
// drops recordings.
TEST (SampleEditorConcurrency, RecordingWhileTheAudioThreadFeedsInput)
{
    SampleEditorRig rig;
    auto& recorder = rig.processor().getRecorder();
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (rig.h.host.numChannels(), 256);
        float phase = 0.0f;
        while (! done)
        {
            for (int i = 0; i < 256; ++i, phase += 0.05f)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * std::sin (phase));
            {
                const juce::ScopedLock lock (rig.processor().getCallbackLock());
                rig.h.host.process (buffer);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 3; ++i)
    {
        rig.sampleEditor->startRecording();
        // EXPECT and not ASSERT while the thread runs, because an early return would destroy a
        // joinable std::thread.
        EXPECT_TRUE (recorder.isRecording());
        UiDriver::pump (200);
        const auto file = rig.sampleEditor->getRecordingFile();
        // The first two rounds stop with the name prompt left open, so the next start has to cope
        // with that as well; the last one drops its recording by hiding the editor.
        if (i == 2)
        {
            rig.sampleEditor->setVisible (false);
            EXPECT_FALSE (file.exists());
        }
        else
        {
            rig.sampleEditor->stopRecording();
            EXPECT_TRUE (rig.sampleEditor->getNameDialog().isVisible());
            // A plain PCM wav header takes 44 bytes, so a larger file points to samples written
            // from the audio thread.
            EXPECT_GT (file.getSize(), 44);
        }
        EXPECT_FALSE (recorder.isRecording());
    }
    done = true;
    audio.join();
}
