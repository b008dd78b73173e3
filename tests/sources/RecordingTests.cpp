/*
 * Drives the source page through recordings from the audio input and checks the screen, the files
 * on disk and the resulting sources at each stage. A fixture plays the host: it pushes sine blocks
 * through the processor, while clicks and dialog answers go through the page rig. A kept recording
 * passes from a wav in the common data folder, by way of the name prompt, to an encoded user
 * source, after which the wav is gone. The thirty-second stop shows on the page once the message
 * loop has run, so feeding is followed by pumping where that matters.
 */
#include "SourcePageRig.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "support/SampleSetFixtures.h"
#include "support/ScriptedFileChooser.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace lumivane::test;

namespace
{
constexpr double rate = 48000.0;
// 480 frames at 48 kHz make 10 ms a block, so thirty seconds are exactly 3000 blocks and the limit
// falls on a block boundary.
constexpr int block = 480;

// A page at 48 kHz: the host's audio thread is played by feed().
struct Recording : ::testing::Test
{
    SourcePageRig rig { rate, block };
    // Frames handed in since the test began. It keeps the sine's phase running across feed()
    // calls, and it is the expected length of a recording when nothing was fed before that
    // recording started.
    juce::int64 fed = 0;

    quarn::V2AnalysisEditor& editor() { return rig.sampleEditor(); }
    AudioRecorder& recorder() { return rig.processor().getRecorder(); }
    quarn::V2AlertDialog& prompt() { return editor().getNameDialog(); }
    quarn::V2AlertDialog& alert() { return editor().getAlertDialog(); }
    juce::File home() const { return quarn::PresetManager::getCommonDataFolder(); }

    // Input blocks of a 220 Hz sine on both input channels, as the device hands them in.
    void feed (juce::int64 frames)
    {
        juce::AudioBuffer<float> buffer (rig.h.host.numChannels(), block);
        for (juce::int64 done = 0; done < frames;)
        {
            // The last block may be short: 28923 frames go in as 60 full blocks and one of 123.
            const int n = (int) std::min<juce::int64> (block, frames - done);
            // The old contents need not survive the resize, since each pass writes the samples
            // anew; the memory is reused.
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) (fed + i) / rate));
            rig.h.host.process (buffer);
            fed += n;
            done += n;
        }
    }

    // A recording of that many frames, stopped through the page: the name prompt shows.
    void record (juce::int64 frames)
    {
        // onRecord() is a toggle: the first call starts, the second stops. A failing ASSERT leaves
        // only this helper, so the test that called it still runs on.
        rig.page().onRecord();
        ASSERT_TRUE (recorder().isRecording());
        feed (frames);
        rig.page().onRecord();
        ASSERT_FALSE (recorder().isRecording());
        ASSERT_TRUE (prompt().isVisible());
    }

    juce::StringArray recordingsAtHome() const
    {
        juce::StringArray names;
        for (const auto& f : home().findChildFiles (juce::File::findFiles, false, "*.wav"))
            names.add (f.getFileName());
        // The order of a folder listing is up to the file system, so the names are sorted for
        // comparing, without regard to case.
        names.sort (true);
        return names;
    }

    static juce::int64 framesIn (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; with true as the second argument the stream
        // is also deleted when no reader can be made. The result is then -1, which no expected
        // length equals.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    void TearDown() override
    {
        // This runs after a failed test too, so wavs left in the folder can't upset the next
        // test's listing.
        for (const auto& name : recordingsAtHome())
            home().getChildFile (name).deleteFile();
    }
};

void writeUserSource (const juce::String& name)
{
    const auto file = quarn::ContentFolders::getUserSourcesFolder().getChildFile (name + ".smset");
    ASSERT_TRUE (lumivane::fixtures::write_set (file.getFullPathName().toStdString(), name.toStdString(), { lumivane::fixtures::one_partial() }));
}
} // namespace

TEST_F (Recording, TheInputBecomesANamedSourceAndTheRecordingGoesAfterItsFirstEncoding)
{
    // What a recording resets, and what it keeps.
    editor().setNormalize (true);
    // Each setting is moved off the value expected after onRecord(): volume 3 must fall back to 0,
    // and auto pitch, switched off here, must come back on.
    editor().setVolume (3.0f);
    editor().onAutoPitch();
    editor().onZeroSnap();
    ASSERT_FALSE (editor().getAutoPitch());

    rig.page().onRecord();
    ASSERT_TRUE (recorder().isRecording());
    EXPECT_TRUE (editor().isVisible());
    EXPECT_FALSE (rig.page().getSourcePicker().isVisible());
    EXPECT_TRUE (rig.page().getRecordBar().isVisible()) << "the bar stays while it records";
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE (rig.page().getSlotButton (k).isVisible());
    EXPECT_TRUE (editor().getLiveDisplay().isVisible());
    EXPECT_FALSE (editor().getWaveformArea().isVisible());
    EXPECT_FALSE (editor().getNormalize());
    EXPECT_TRUE (editor().getAutoPitch());
    EXPECT_EQ (editor().getVolume(), 0.0f);
    EXPECT_FALSE (editor().getZeroSnap());
    // Taken while recording, since answering the name prompt moves the recording to another file.
    const auto file = editor().getRecordingFile();
    EXPECT_EQ (file.getParentDirectory(), home());

    // Blocks as a device delivers them between the display's ticks.
    for (int i = 0; i < 40; ++i)
    {
        // 40 blocks of 480 are 19200 frames; the feed after the loop adds 28923, for 48123 in all.
        // That is no multiple of 480, so a recorder that kept whole blocks only would fail the
        // exact count.
        feed (block);
        UiDriver::pump (65);
    }
    feed (48000 + 123 - 40 * block);
    UiDriver::pump (200);
    EXPECT_FALSE (prompt().isVisible());
    const auto live = writeSnapshot (rig.page(), "source-page-recording");
    EXPECT_GT (countPixels (live, rig.page().accentColour, 40, editor().getBounds()), 0) << "the input's level";
    rig.page().onRecord();
    EXPECT_FALSE (recorder().isRecording());
    EXPECT_TRUE (rig.page().getSettingsBar().isVisible());
    EXPECT_FALSE (rig.page().getRecordBar().isVisible());
    EXPECT_TRUE (editor().getWaveformArea().isVisible());

    ASSERT_TRUE (prompt().isVisible());
    EXPECT_EQ (prompt().getTitleLabel().getText(), "Source Name");
    const auto proposed = prompt().getTextField().getText();
    // regex_match() has to cover the whole string, so nothing may follow the six lower-case hex
    // digits. The proposal is the stem of the file that was being written.
    EXPECT_TRUE (std::regex_match (proposed.toStdString(), std::regex ("recording-[0-9a-f]{6}"))) << proposed;
    EXPECT_EQ (file.getFileNameWithoutExtension(), proposed);
    EXPECT_EQ (framesIn (file), fed) << "exactly the frames fed";

    rig.answer (prompt(), "Bass C2");
    ASSERT_NE (editor().getSample(), nullptr);
    // The note comes from the name: C2 is 48 here, an octave below C3 at 60, while the 220 Hz that
    // was fed would be 57.
    EXPECT_EQ (editor().getSample()->rootNote, 48);
    EXPECT_EQ (editor().getSample()->length, fed);
    EXPECT_FALSE (file.exists());
    // Looked for before the wait, because the renamed wav is gone once its encoding is done.
    EXPECT_TRUE (home().getChildFile ("Bass C2.wav").existsAsFile());
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/Bass C2");
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Bass C2.smset"));
    EXPECT_TRUE (recordingsAtHome().isEmpty()) << recordingsAtHome().joinIntoString (", ");
    EXPECT_EQ (rig.slot ("model1").getCurrentValueAsText(), "/sources/Bass C2");
}

// The limit is 30 x 48000 = 1440000 frames. One block short of it, at 1439520, the recorder must
// still run; the last block then ends the recording without a click.
TEST_F (Recording, StopsByItselfAfterThirtySecondsAndPrompts)
{
    rig.page().onRecord();
    feed (1440000 - block);
    UiDriver::pump (200);
    EXPECT_TRUE (recorder().isRecording());
    EXPECT_FALSE (prompt().isVisible());

    feed (block);
    // The limit is reached while a block is processed, but the prompt belongs to the message
    // thread, so it is waited for rather than expected at once.
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return prompt().isVisible(); }, 2000));
    EXPECT_FALSE (recorder().isRecording());
    // Ten more blocks after the stop must neither raise the count nor lengthen the file.
    feed (10 * block);
    EXPECT_EQ (recorder().samplesRecorded.load(), 1440000);
    EXPECT_EQ (framesIn (editor().getRecordingFile()), 1440000);

    // Dismissed: back to the picker, and the file goes with the editor.
    rig.click (prompt().getCancelButton());
    EXPECT_TRUE (rig.page().getSourcePicker().isVisible());
    EXPECT_FALSE (editor().isVisible());
    EXPECT_TRUE (recordingsAtHome().isEmpty());
}

// Each name entered after a recording: what is asked, and what happens to the files.
TEST_F (Recording, NamesThatExistAskFirstAndNamesThatCannotBeFilesAreAskedAgain)
{
    // Two sources for the entered names to collide with. Both are on disk before the refresh, so
    // that it can find them.
    writeUserSource ("Bass C2");
    writeUserSource ("my");
    rig.processor().refreshSourceModels();

    struct Case
    {
        const char* name;
        const char* question; // the overwrite question, or empty
        bool askedAgain;
    };
    // "my.sound" collides with "my": what follows the dot does not count towards the source's
    // name. Names that consist of dots, or start with one, are refused and asked for again.
    const Case cases[] = {
        { "Bass C2", "Overwrite existing 'Bass C2'?", false },
        { "my.sound", "Overwrite existing 'my'?", false },
        { "", "", true },
        { ".", "", true },
        { "..", "", true },
        { ".hidden", "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        record (4800);
        // The file and the proposal are read before the answer, which may hide the prompt or move
        // the file.
        const auto file = editor().getRecordingFile();
        const auto proposed = prompt().getTextField().getText();
        rig.answer (prompt(), c.name);

        if (c.askedAgain)
        {
            ASSERT_TRUE (prompt().isVisible());
            // The refused entry gives way to the proposal, so the prompt offers a usable name
            // again.
            EXPECT_EQ (prompt().getTextField().getText(), proposed);
            EXPECT_FALSE (alert().isVisible());
            rig.click (prompt().getCancelButton());
        }
        else
        {
            ASSERT_TRUE (alert().isVisible());
            EXPECT_EQ (alert().getTitleLabel().getText(), "Replace");
            EXPECT_EQ (alert().getMessageLabel().getText(), c.question);
            // Not confirmed: nothing loads, and the recording stays for now.
            rig.click (alert().getCancelButton());
            EXPECT_EQ (editor().getSample(), nullptr);
            EXPECT_TRUE (file.existsAsFile());
        }
        EXPECT_TRUE (rig.events.encoded.empty());
        // The sources stay as they were in each round, whether the name was refused or the
        // overwrite declined.
        EXPECT_EQ (userSourceFiles(), juce::StringArray ({ "Bass C2.smset", "my.smset" }));
    }

    // Confirmed, the source of that name is replaced at the encoding.
    record (4800);
    rig.answer (prompt(), "Bass C2");
    rig.answer (alert(), {});
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/Bass C2");
    // Still two files: the new source took the place of the old one instead of landing beside it
    // under another name.
    EXPECT_EQ (userSourceFiles(), juce::StringArray ({ "Bass C2.smset", "my.smset" }));
    // The declined rounds left their wavs on disk at the time, so an empty list shows that those
    // have gone too, not just the last one.
    EXPECT_TRUE (recordingsAtHome().isEmpty());
}

// The entered name is free as a source but taken as a wav, by a file that is no recording. The
// sample must load under that name all the same, without the clash reaching the user's file.
TEST_F (Recording, AFileOfTheEnteredNameBesideItIsNeverReplaced)
{
    const auto notes = home().getChildFile ("notes.wav");
    ASSERT_TRUE (notes.replaceWithText ("the user's own notes"));

    record (9600);
    const auto file = editor().getRecordingFile();
    rig.answer (prompt(), "notes");
    ASSERT_NE (editor().getSample(), nullptr);
    EXPECT_EQ (editor().getSample()->length, 9600);
    EXPECT_EQ (rig.bar().getFileNameLabel().getText(), "notes");
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/notes");
    // Comparing the text catches a deletion as well as an overwrite. An empty recordingsAtHome()
    // can't be asked for here, as it lists notes.wav too.
    EXPECT_EQ (notes.loadFileAsString(), "the user's own notes");
    EXPECT_FALSE (file.exists()) << "the recording itself went after its encoding";
    notes.deleteFile();
}

// Stopped to do something else, a recording asks for no name: its file goes at once.
TEST_F (Recording, ARecordingGivenUpLeavesNoPromptAndNoFile)
{
    // The third way needs a readable wav, because the drop loads it as a sample.
    const auto dropped = writeMonoWav (rig.scratchFile ("Dropped.wav"), std::vector<float> (4800, 0.25f), rate);
    for (const int way : { 0, 1, 2 })
    {
        SCOPED_TRACE (way);
        rig.page().onRecord();
        feed (4800);
        const auto file = editor().getRecordingFile();
        // Without this check, a recording that was never written would later pass as one that was
        // deleted.
        ASSERT_TRUE (file.existsAsFile());
        switch (way)
        {
            case 0: editor().setVisible (false); break;
            case 1: rig.click (rig.page().getCloseButton()); break; // the editor view closes
            case 2: rig.page().filesDropped ({ dropped.getFullPathName() }, 10, 10); break;
        }
        EXPECT_FALSE (recorder().isRecording());
        EXPECT_FALSE (prompt().isVisible());
        EXPECT_FALSE (file.exists());
        // Only the drop puts something in the recording's place: the dropped file is then the
        // loaded sample.
        if (way == 2)
        {
            ASSERT_NE (editor().getSample(), nullptr);
            EXPECT_EQ (editor().getSample()->filePath, dropped.getFullPathName());
        }
        // Brings the page back for the next way, since the close button hides it.
        rig.page().showForParameter ({}, &rig.slot ("model1"));
    }
    EXPECT_TRUE (recordingsAtHome().isEmpty());
}

// With a rate of 0 a recording can't start, so the error has to come instead of a file. The frames
// fed afterwards show that no recording was left pending.
TEST_F (Recording, NoDeviceRateShowsTheErrorAndRecordsNothing)
{
    rig.processor().setRateAndBufferSizeDetails (0.0, block);
    rig.page().onRecord();
    EXPECT_FALSE (recorder().isRecording());
    ASSERT_TRUE (alert().isVisible());
    EXPECT_EQ (alert().getTitleLabel().getText(), "Error");
    EXPECT_TRUE (recordingsAtHome().isEmpty());
    feed (4800);
    EXPECT_FALSE (prompt().isVisible());
}

// The record control as a user meets it: every way a recording starts or ends, and what the
// control and the page show afterwards.
TEST_F (Recording, TheRecordControlFollowsTheRecorderHoweverARecordingEnds)
{
    // Stands in for the file dialog that the Open row brings up; the end of a round cancels it if
    // it is open.
    ScriptedFileChooser chooser;
    auto& page = rig.page();
    auto& control = page.getRecordBar().getRecordButton();
    const auto dropped = writeMonoWav (rig.scratchFile ("Dropped.wav"), std::vector<float> (4800, 0.25f), rate);
    const auto clickControl = [&] { rig.click (control); };

    enum View
    {
        picker,        // picker and record bar
        recordingView, // sample editor and record bar
        naming,        // sample editor and settings bar
        loaded,        // sample editor and settings bar, a sample in it
        closed         // the page itself hidden
    };
    struct Row
    {
        const char* name;
        std::function<void()> action;
        bool prompt;
        View view;
        const char* alert; // the message of the sample editor's alert, or null when none shows
    };
    // The two endings that keep the recording, the second click and the time limit, lead to the
    // prompt; the other four give it up.
    const std::vector<Row> rows {
        { "a second click", clickControl, true, naming, nullptr },
        { "thirty seconds", [&] { feed (1440000); ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! recorder().isRecording(); }, 3000)); },
          true, naming, nullptr },
        { "Open", [&] { rig.click (page.getRecordBar().getOpenButton()); }, false, picker, nullptr },
        { "Close", [&] { rig.click (page.getCloseButton()); }, false, closed, nullptr },
        { "the sample editor hidden", [&] { editor().setVisible (false); }, false, picker, nullptr },
        { "a dropped file", [&] { page.filesDropped ({ dropped.getFullPathName() }, 10, 10); }, false, loaded, nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The last row may have left the page hidden or a sample in the editor, so each row first
        // goes back to the view with the record control.
        page.showForParameter ({}, &rig.slot ("model1"));
        ASSERT_TRUE (control.isVisible());
        EXPECT_FALSE (control.getToggleState());

        clickControl();
        ASSERT_TRUE (recorder().isRecording());
        EXPECT_TRUE (control.getToggleState());
        EXPECT_TRUE (page.getRecordBar().isVisible()) << "the control stays while it records";
        const auto file = editor().getRecordingFile();
        EXPECT_TRUE (file.getFileName().startsWith ("recording-")) << file.getFullPathName();
        EXPECT_TRUE (file.existsAsFile());
        feed (4800);
        UiDriver::pump (70);

        row.action();
        EXPECT_FALSE (recorder().isRecording());
        EXPECT_FALSE (control.getToggleState());
        EXPECT_EQ (prompt().isVisible(), row.prompt);
        if (row.prompt)
            EXPECT_EQ (prompt().getTitleLabel().getText(), "Source Name");
        // The file exists exactly when the prompt shows: it is either waiting for a name or
        // already deleted.
        EXPECT_EQ (file.existsAsFile(), row.prompt) << "a recording given up goes at once";
        EXPECT_EQ (page.isVisible(), row.view != closed);
        // isVisible() gives a component's own flag and not that of its parents, so on a closed
        // page the flags of its parts say nothing about what is on screen.
        if (row.view != closed)
        {
            const bool editorView = row.view != picker;
            EXPECT_EQ (page.getSourcePicker().isVisible(), ! editorView);
            EXPECT_EQ (editor().isVisible(), editorView);
            EXPECT_EQ (page.getRecordBar().isVisible(), row.view == picker || row.view == recordingView);
            EXPECT_EQ (page.getSettingsBar().isVisible(), row.view == naming || row.view == loaded);
            EXPECT_EQ (editor().getSample() != nullptr, row.view == loaded);
        }
        EXPECT_FALSE (alert().isVisible());

        if (prompt().isVisible())
            rig.click (prompt().getCancelButton());
        if (chooser.isOpen())
            chooser.cancel();
        // The count asked for is the one already reached, so a row that encodes nothing is not
        // held up waiting for a report.
        rig.waitForEncodings (rig.events.encoded.size());
        EXPECT_TRUE (recordingsAtHome().isEmpty()) << recordingsAtHome().joinIntoString (", ");
    }

    // While the name prompt is open, neither a click (the dialog takes it) nor a press of the
    // control itself starts anything.
    page.showForParameter ({}, &rig.slot ("model1"));
    clickControl();
    feed (4800);
    clickControl();
    ASSERT_TRUE (prompt().isVisible());
    const auto named = editor().getRecordingFile();
    clickControl();
    // triggerClick() reaches the button without the mouse, so the dialog can't catch it. It works
    // by a posted message, hence the pump before looking.
    control.triggerClick();
    UiDriver::pump (20);
    EXPECT_FALSE (recorder().isRecording());
    EXPECT_FALSE (control.getToggleState());
    EXPECT_TRUE (prompt().isVisible());
    EXPECT_TRUE (named.existsAsFile());
    // Exactly one wav shows that neither press began a second recording.
    EXPECT_EQ (recordingsAtHome(), juce::StringArray (named.getFileName()));
    rig.click (prompt().getCancelButton());

    // No device rate: "Failed to record", nothing recorded, and the picker view again.
    page.showForParameter ({}, &rig.slot ("model1"));
    rig.processor().setRateAndBufferSizeDetails (0.0, block);
    clickControl();
    EXPECT_FALSE (recorder().isRecording());
    EXPECT_FALSE (control.getToggleState());
    ASSERT_TRUE (alert().isVisible());
    EXPECT_EQ (alert().getMessageLabel().getText(), "Failed to record");
    EXPECT_TRUE (page.getSourcePicker().isVisible());
    EXPECT_TRUE (page.getRecordBar().isVisible());
    EXPECT_FALSE (editor().isVisible());
    EXPECT_TRUE (recordingsAtHome().isEmpty());
    rig.click (alert().getOkButton());
    rig.processor().setRateAndBufferSizeDetails (rate, block);
}

// Clicks on the record control make a source that slot A plays.
TEST_F (Recording, TwoClicksAndANameMakeTheSourceOfSlotA)
{
    auto& bar = rig.page().getRecordBar();
    // Taken before the first click as the reference: red must be absent here and present later, so
    // it can't come from something that is drawn at all times.
    const auto idle = writeSnapshot (bar, "record-bar-idle");
    rig.click (bar.getRecordButton());
    ASSERT_TRUE (recorder().isRecording());
    // Ten rounds of 4800 frames are one second of input, with the message loop run in between so
    // that the display can follow.
    for (int i = 0; i < 10; ++i)
    {
        feed (4800);
        UiDriver::pump (65);
    }
    const auto recording = writeSnapshot (bar, "record-bar-recording");
    const auto control = bar.getRecordButton().getBounds();
    EXPECT_GT (countPixels (recording, quarn::getThemeColour ("red"), 12, control), 200) << "a red mark while it records";
    EXPECT_EQ (countPixels (idle, quarn::getThemeColour ("red"), 12, control), 0);
    EXPECT_GT (countPixels (idle, quarn::getThemeColour ("textGrey"), 12, control), 200);

    rig.click (bar.getRecordButton());
    ASSERT_TRUE (prompt().isVisible());
    rig.answer (prompt(), "Hum A2");
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/Hum A2");
    EXPECT_EQ (rig.slot ("model1").getCurrentValueAsText(), "/sources/Hum A2");
}
