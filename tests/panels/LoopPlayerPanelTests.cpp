/*
 * Drives the loop panel with simulated mouse and key input and checks the outcome in the panel's
 * widgets, in the files of the loops folder and in the audio the processor renders. The fixture
 * gives each test its own user root and an emptied loops folder; a test usually writes its files
 * there before it opens the panel, because opening reads the folder. The panel and its dialogs are
 * clicked through separate drivers, since the dialogs appear in the editor. Listing, importing,
 * renaming and deleting work on text files named like loops; only the tests that expect sound need
 * a real MP3, and they skip without an encoder.
 */
#include "PanelHost.h"
#include "content/PresetManager.h"
#include "content/Trash.h"
#include "support/Mp3Fixtures.h"
#include "support/Onsets.h"
#include "support/ScriptedFileChooser.h"
#include "support/UiSnapshot.h"
#include "ui/panels/LoopPlayer.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lumivane::test;

namespace
{
// A user root of its own for the test: the loops folder starts empty.
struct ScopedUserRoot
{
    // The old value is read in the initialiser list, before the body overwrites the variable. The
    // fixture holds this object as its first member, so the new root is in force before the editor
    // harness is built.
    ScopedUserRoot()
        : previous (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_USER_ROOT", {})),
          root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumivane-loop-player", {}))
    {
        root.createDirectory();
        setenv ("LUMIVANE_USER_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedUserRoot()
    {
        setenv ("LUMIVANE_USER_ROOT", previous.toRawUTF8(), 1);
        loops().setReadOnly (false, true);
        root.deleteRecursively();
    }

    // Taken from the preset manager instead of being built from root, so the tests assume nothing
    // about where below the root the loops lie.
    static juce::File loops() { return juce::File (quarn::PresetManager::getUserLoopsFolder()); }

    juce::String previous;
    juce::File root;
};

// The content is plain text, which is enough wherever the file is not decoded. A failed write is
// reported with EXPECT because ASSERT returns without a value and does not compile in a function
// that returns a File.
juce::File writeLoop (const juce::String& fileName, const juce::String& content)
{
    const auto file = ScopedUserRoot::loops().getChildFile (fileName);
    EXPECT_TRUE (file.replaceWithText (content));
    return file;
}

// A folder of its own outside the user root, removed with its content.
struct TemporaryFolder
{
    TemporaryFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumivane-outside", {}))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

// One MP3 for the whole program: a mono 440 Hz burst of 0.5 s in a loop of 1 s.
const juce::File& burstLoop()
{
    // Both statics are built on the first call, the folder first because the tone is encoded into
    // it; later calls return the same file. Without an encoder the path names no file, so callers
    // check existsAsFile() before using it.
    static const TemporaryFolder outside;
    static const juce::File mp3 = encodedTone (outside.folder, 1.0, 1, 0.5);
    return mp3;
}

// The member order matters: the user root comes before the harness that works in it, and the host
// before the drivers that refer to its component. Destruction runs the other way round, so the
// root goes last.
struct LoopPlayerPanel : ::testing::Test
{
    ScopedUserRoot userRoot;
    EditorHarness h { EditorHarness::waitForContent, 48000.0, 512 };
    ScriptedFileChooser chooser;
    std::unique_ptr<PanelHost<quarn::V2LoopPlayer>> host;
    std::unique_ptr<UiDriver> ui, editorUi;

    // Runs once the harness is built, so what the installation left is removed and listed() later
    // holds just what the test wrote. The panel is not opened here, because each test prepares the
    // folder first.
    void SetUp() override
    {
        // The installation made the folder (and may have put the factory loop there).
        for (const auto& f : ScopedUserRoot::loops().findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
    }

    void TearDown() override { closePanel(); }

    // The panel at its size in the keyboard layout: a quarter of the width, the whole band.
    quarn::V2LoopPlayer& openPanel()
    {
        // referenceHeight is assigned after the panel exists, so resized() is called by hand to
        // lay it out again with that value.
        host = std::make_unique<PanelHost<quarn::V2LoopPlayer>> (h, 287, 236);
        (*host)->referenceHeight = 236;
        (*host)->resized();
        ui = std::make_unique<UiDriver> (host->parent);
        editorUi = std::make_unique<UiDriver> (*h.editor);
        return **host;
    }

    // The drivers go before the host because `ui` was made on the host's parent component. A
    // second call does nothing, so a test may close the panel itself before TearDown does.
    void closePanel()
    {
        ui.reset();
        editorUi.reset();
        host.reset();
    }

    quarn::V2LoopPlayer& panel() { return **host; }

    juce::StringArray listed() { return panel().getModel().loopNames; }

    // Looks the row up by name in the model, so callers need not know the sort order. A name that
    // is not listed gives -1 and ends this helper, but the calling test runs on after the recorded
    // failure.
    void clickRow (const juce::String& name)
    {
        auto& list = panel().getList();
        const int row = listed().indexOf (name);
        ASSERT_GE (row, 0) << name;
        // With true, getRowPosition answers relative to the list component and allows for
        // scrolling, which is the coordinate space that pointIn is given.
        ui->click (ui->pointIn (list, list.getRowPosition (row, true).getCentre().toFloat()));
        UiDriver::pump (UiDriver::separateClicksMs / 4);
    }

    void clickButton (juce::Button& button)
    {
        ASSERT_TRUE (button.isVisible()) << button.getButtonText();
        ui->click (ui->centreOf (button));
    }

    void answer (quarn::V2AlertDialog& dialog, bool ok)
    {
        ASSERT_TRUE (dialog.isVisible());
        editorUi->click (editorUi->centreOf (ok ? dialog.getOkButton() : dialog.getCancelButton()));
    }

    // Goes from the row click to OK in the name prompt, which must open with the current name in
    // it. Clearing the field first keeps `to` from being added to the old name; with an empty
    // `to`, OK confirms an empty field. A question about replacing a file is left for the caller
    // to answer.
    void rename (const juce::String& from, const juce::String& to)
    {
        clickRow (from);
        clickButton (panel().getRenameButton());
        auto& prompt = panel().getNamePromptDialog();
        ASSERT_TRUE (prompt.isVisible());
        EXPECT_EQ (prompt.getTextField().getText(), from);
        editorUi->click (editorUi->centreOf (prompt.getClearButton()));
        editorUi->click (editorUi->centreOf (prompt.getTextField()));
        editorUi->type (to);
        answer (prompt, true);
    }

    // The processor's output for that long, nothing but the loop playing.
    std::vector<float> render (int samples)
    {
        // Works in whole blocks, so the result can be longer than asked: 48000 samples take 94
        // blocks of 512 and give 48128. Only the first channel is kept.
        std::vector<float> out;
        juce::AudioBuffer<float> block (h.host.numChannels(), 512);
        while ((int) out.size() < samples)
        {
            // process() works in place, so without this the previous output would go back in as
            // input.
            block.clear();
            h.host.process (block);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        }
        return out;
    }
};
} // namespace

TEST_F (LoopPlayerPanel, ListsTheLoopsByNameIgnoringCaseAndSelectsTheFirst)
{
    writeLoop ("b.mp3", "b");
    writeLoop ("A.mp3", "A");
    writeLoop ("c.mp3", "c");
    writeLoop ("notes.txt", "not a loop");
    // A folder whose name ends like a loop's must stay out of the list.
    ScopedUserRoot::loops().getChildFile ("folder.mp3").createDirectory();
    writeLoop ("my.loop.mp3", "my");

    auto& loops = openPanel();
    EXPECT_EQ (listed(), (juce::StringArray { "A", "b", "c", "my.loop" }));
    EXPECT_EQ (loops.getList().getSelectedRow(), 0);
    EXPECT_EQ (loops.getSelectedLoopName(), "A");
    EXPECT_TRUE (loops.getRenameButton().isVisible());
    EXPECT_TRUE (loops.getDeleteButton().isVisible());
    EXPECT_TRUE (loops.getImportButton().isVisible());

    clickRow ("my.loop");
    EXPECT_EQ (loops.getSelectedLoopName(), "my.loop") << "a click chooses the loop that play uses";

    // A loop added while the panel is hidden shows when it is shown again.
    loops.setVisible (false);
    writeLoop ("B2.mp3", "B2");
    loops.setVisible (true);
    // This list is the one that proves case is ignored: by character code "B2" would come before
    // "b", since 'B' is 66 and 'b' is 98.
    EXPECT_EQ (listed(), (juce::StringArray { "A", "b", "B2", "c", "my.loop" }));
    // The new loop moved "my.loop" from row 3 to row 4, so the selection has to follow the name
    // and not the row number.
    EXPECT_EQ (loops.getSelectedLoopName(), "my.loop");

    const auto image = writeSnapshot (host->parent, "loop-player");
    EXPECT_EQ (image.getWidth(), 287);
    EXPECT_EQ (image.getHeight(), 236);
    EXPECT_FALSE (isUniform (image));
    EXPECT_GT (countPixels (image, juce::Colour (0xff008000), 4, loops.getPlayButton().getBounds()), 50) << "the green triangle";
}

TEST_F (LoopPlayerPanel, AnEmptyOrMissingFolderListsNothingAndPlaySwitchesItselfOff)
{
    ScopedUserRoot::loops().deleteRecursively();
    auto& loops = openPanel();
    EXPECT_EQ (loops.getModel().getNumRows(), 0);
    EXPECT_TRUE (loops.getSelectedLoopName().isEmpty());
    EXPECT_FALSE (loops.getRenameButton().isVisible());
    EXPECT_FALSE (loops.getDeleteButton().isVisible());
    EXPECT_TRUE (loops.getImportButton().isVisible());

    // The click itself would switch the toggle button on; with nothing selected the panel has to
    // switch it off again, and the processor's player must not have started.
    ui->click (ui->centreOf (loops.getPlayButton()));
    EXPECT_FALSE (loops.getPlayButton().getToggleState());
    EXPECT_FALSE (h.processor().getLoopPlayer().isPlaying());
}

TEST_F (LoopPlayerPanel, PlayDecodesTheSelectedLoopIntoTheProcessorsPlayerAndStartsIt)
{
    if (! burstLoop().existsAsFile())
        GTEST_SKIP() << "no MP3 encoder (lame) installed";
    ASSERT_TRUE (burstLoop().copyFileTo (ScopedUserRoot::loops().getChildFile ("my.loop.mp3")));
    const auto decoded = LoopPlayer::decodeLoopFile (burstLoop());
    ASSERT_TRUE (decoded.has_value());

    auto& loops = openPanel();
    auto& player = h.processor().getLoopPlayer();
    EXPECT_EQ (listed(), juce::StringArray ("my.loop"));
    EXPECT_EQ (loops.getSelectedLoopName(), "my.loop");

    ui->click (ui->centreOf (loops.getPlayButton()));
    EXPECT_TRUE (loops.getPlayButton().getToggleState());
    EXPECT_TRUE (player.isPlaying());
    writeSnapshot (host->parent, "loop-player-playing");

    // The loop repeats once per its length in frames at its own rate: 1 s of 44.1 kHz audio
    // is 48000 samples of this 48 kHz processor.
    const auto out = render (4 * 48000);
    const auto onsets = findOnsets (out.data(), (int) out.size());
    // Two intervals need three onsets, and the frequency check below indexes the second, so the
    // test stops here if there are fewer.
    ASSERT_GE (onsets.size(), 3u);
    // Converts the loop's length from its own rate to the processor's: 44100 frames at 44.1 kHz
    // give 44100 * 48000 / 44100 = 48000 samples. Using the decoded length keeps the test right if
    // encoding padded the file. The tolerance of 48 samples is 1 ms.
    const double period = decoded->buffer->getNumSamples() * 48000.0 / decoded->sampleRate;
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR (onsets[i] - onsets[i - 1], period, 48.0) << i;
    // The burst lasts 0.5 s, or 24000 samples, so a window from 2000 to 12000 after the onset lies
    // inside the tone, past its attack, and holds about 91 cycles of 440 Hz.
    EXPECT_NEAR (fundamentalFrequency (out.data(), onsets[1] + 2000, onsets[1] + 12000, 48000.0), 440.0, 2.0);

    // Off stops at once; on again starts the loop from its beginning.
    ui->click (ui->centreOf (loops.getPlayButton()));
    EXPECT_FALSE (player.isPlaying());
    const auto silent = render (4096);
    // The first 2048 samples, about 43 ms, are left out of the check so that a short tail after
    // the stop is allowed.
    EXPECT_TRUE (std::all_of (silent.begin() + 2048, silent.end(), [] (float x) { return std::abs (x) < 1.0e-4f; }));
    // Keeps the next click from counting as the second half of a double click.
    UiDriver::pump (UiDriver::separateClicksMs);
    ui->click (ui->centreOf (loops.getPlayButton()));
    EXPECT_TRUE (player.isPlaying());
    const auto again = render (48000);
    const auto first = findOnsets (again.data(), (int) again.size());
    ASSERT_FALSE (first.empty());
    // Each onset is counted from the start of its own render, so equal positions mean that both
    // runs began at the same place in the loop.
    EXPECT_NEAR (first.front(), onsets.front(), 48.0);

    // Destroying the panel stops the loop.
    closePanel();
    // The player belongs to the processor and outlives the panel, so the reference can still be
    // used here.
    EXPECT_FALSE (player.isPlaying());
}

// A panel made before its folder had loops (the first run's installation puts the factory loop
// in place after the editor opened): the next refresh chooses the first loop, and Play plays it.
TEST_F (LoopPlayerPanel, ALoopThatArrivesAfterThePanelIsChosenAtTheNextRefreshAndPlays)
{
    if (! burstLoop().existsAsFile())
        GTEST_SKIP() << "no MP3 encoder (lame) installed";
    auto& loops = openPanel();
    ASSERT_TRUE (loops.getSelectedLoopName().isEmpty());

    loops.setVisible (false);
    ASSERT_TRUE (burstLoop().copyFileTo (ScopedUserRoot::loops().getChildFile ("tabla.mp3")));
    loops.setVisible (true);
    EXPECT_EQ (listed(), juce::StringArray ("tabla"));
    EXPECT_EQ (loops.getList().getSelectedRow(), 0);
    EXPECT_EQ (loops.getSelectedLoopName(), "tabla");
    EXPECT_TRUE (loops.getDeleteButton().isVisible());

    ui->click (ui->centreOf (loops.getPlayButton()));
    EXPECT_TRUE (h.processor().getLoopPlayer().isPlaying());
    // A whole second of output is sure to reach into the burst wherever in the loop it starts.
    const auto out = render (48000);
    EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.05f) << "the loop at the processor's output";
    ui->click (ui->centreOf (loops.getPlayButton()));

    // A loop the user chose stays chosen through refreshes, and a loop listed before it does not
    // take its place.
    writeLoop ("another.mp3", "x");
    // So far the refresh had chosen "tabla" by itself; this click makes it the user's choice.
    clickRow ("tabla");
    loops.setVisible (false);
    writeLoop ("a first.mp3", "x");
    loops.setVisible (true);
    // "tabla" is now on row 2, so a selection kept as row 0 would have turned into "a first".
    EXPECT_EQ (listed(), (juce::StringArray { "a first", "another", "tabla" }));
    EXPECT_EQ (loops.getSelectedLoopName(), "tabla");
}

TEST_F (LoopPlayerPanel, PlayOfAMissingOrUnreadableLoopPutsTheButtonBackOff)
{
    writeLoop ("gone.mp3", "x");
    // Plain ASCII contains no 0xFF byte, and each MP3 frame header starts with one, so the file
    // opens but holds no frame to decode.
    writeLoop ("noise.mp3", juce::String::repeatedString ("not an mp3 ", 500));
    auto& loops = openPanel();
    auto& player = h.processor().getLoopPlayer();

    // Deleted after the panel has read the folder, so the name is still listed and can be clicked.
    ScopedUserRoot::loops().getChildFile ("gone.mp3").deleteFile();
    for (const auto* name : { "gone", "noise" })
    {
        SCOPED_TRACE (name);
        clickRow (name);
        EXPECT_EQ (loops.getSelectedLoopName(), name);
        ui->click (ui->centreOf (loops.getPlayButton()));
        EXPECT_FALSE (loops.getPlayButton().getToggleState());
        EXPECT_FALSE (player.isPlaying());
        UiDriver::pump (UiDriver::separateClicksMs);
    }
}

TEST_F (LoopPlayerPanel, ImportCopiesTheChosenFileUnderAFreeName)
{
    writeLoop ("tabla.mp3", "the first tabla");
    const TemporaryFolder outside;
    const auto source = outside.folder.getChildFile ("tabla.mp3");
    ASSERT_TRUE (source.replaceWithText ("an imported tabla"));

    auto& loops = openPanel();
    // The same source is imported twice: "tabla" is taken, so the first copy gets -1, and then
    // that is taken too, so the second gets -2.
    for (const char* expected : { "tabla-1.mp3", "tabla-2.mp3" })
    {
        SCOPED_TRACE (expected);
        clickButton (loops.getImportButton());
        EXPECT_FALSE (loops.getImportButton().getToggleState());
        ASSERT_TRUE (chooser.isOpen());
        EXPECT_EQ (chooser.last().title, "Loop import");
        EXPECT_EQ (chooser.last().initialFile, quarn::PresetManager::getCommonDataFolder());
        EXPECT_EQ (chooser.last().patterns, "*.mp3");
        ASSERT_TRUE (chooser.choose (source));
        EXPECT_EQ (ScopedUserRoot::loops().getChildFile (expected).loadFileAsString(), "an imported tabla");
    }
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("tabla.mp3").loadFileAsString(), "the first tabla");
    EXPECT_EQ (listed(), (juce::StringArray { "tabla", "tabla-1", "tabla-2" }));
    EXPECT_EQ (loops.getList().getSelectedRow(), 0) << "the selection is unchanged";
    source.deleteFile();

    // A cancelled chooser, and a file gone by the time it is chosen, leave the folder as it was.
    clickButton (loops.getImportButton());
    ASSERT_TRUE (chooser.cancel());
    clickButton (loops.getImportButton());
    ASSERT_TRUE (chooser.choose (source));
    // Folders are counted as well as files, so anything a failed import left behind, under
    // whatever name, would raise the count above the three loops.
    EXPECT_EQ (ScopedUserRoot::loops().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 3);
}

TEST_F (LoopPlayerPanel, ImportIntoAMissingFolderCreatesIt)
{
    ScopedUserRoot::loops().deleteRecursively();
    const TemporaryFolder outside;
    const auto source = outside.folder.getChildFile ("drums.mp3");
    ASSERT_TRUE (source.replaceWithText ("drums"));

    auto& loops = openPanel();
    clickButton (loops.getImportButton());
    ASSERT_TRUE (chooser.choose (source));
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("drums.mp3").loadFileAsString(), "drums");
    EXPECT_EQ (listed().size(), 1);
}

TEST_F (LoopPlayerPanel, RenamingMovesTheFileAndAsksBeforeReplacingOne)
{
    writeLoop ("old.mp3", "old loop");
    writeLoop ("taken.mp3", "taken loop");
    auto& loops = openPanel();

    rename ("old", "fresh");
    EXPECT_FALSE (loops.getConfirmDialog().isVisible());
    EXPECT_FALSE (ScopedUserRoot::loops().getChildFile ("old.mp3").exists());
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("fresh.mp3").loadFileAsString(), "old loop");
    EXPECT_EQ (listed(), (juce::StringArray { "fresh", "taken" }));
    // A rename leaves nothing selected, which hides the rename button; this is why rename() clicks
    // the row each time.
    EXPECT_EQ (loops.getList().getSelectedRow(), -1);
    EXPECT_FALSE (loops.getRenameButton().isVisible());

    // Onto an existing loop: the question first; Cancel keeps both.
    rename ("fresh", "taken");
    auto& confirm = loops.getConfirmDialog();
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Overwrite existing 'taken'?");
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Replace");
    answer (confirm, false);
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("fresh.mp3").loadFileAsString(), "old loop");
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("taken.mp3").loadFileAsString(), "taken loop");

    rename ("fresh", "taken");
    answer (loops.getConfirmDialog(), true);
    EXPECT_FALSE (ScopedUserRoot::loops().getChildFile ("fresh.mp3").exists());
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("taken.mp3").loadFileAsString(), "old loop");
    EXPECT_EQ (listed(), juce::StringArray ("taken"));

    // To its own name: asked, and the file stays as it is.
    rename ("taken", "taken");
    // The target exists, so the question appears even though it is the same file. Removing the
    // target before the move would lose the loop here.
    ASSERT_TRUE (loops.getConfirmDialog().isVisible());
    answer (loops.getConfirmDialog(), true);
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("taken.mp3").loadFileAsString(), "old loop");

    // An empty name changes nothing.
    rename ("taken", "");
    EXPECT_FALSE (loops.getConfirmDialog().isVisible());
    EXPECT_EQ (listed(), juce::StringArray ("taken"));

    // A name is one file of the folder, never a path out of it.
    EXPECT_EQ (quarn::V2LoopPlayer::loopFile ("../escape"), juce::File());
    EXPECT_EQ (quarn::V2LoopPlayer::loopFile ("a/b"), juce::File());
    // Two dots without a slash are no path, so the result must lie directly in the loops folder
    // and not be its parent.
    EXPECT_EQ (quarn::V2LoopPlayer::loopFile ("..").getParentDirectory(), ScopedUserRoot::loops());
}

TEST_F (LoopPlayerPanel, ARenameThatCannotMoveTheFileKeepsIt)
{
    writeLoop ("keep.mp3", "kept loop");
    // A folder in the way: the move fails.
    ASSERT_TRUE (ScopedUserRoot::loops().getChildFile ("blocked.mp3").getChildFile ("inside").createDirectory());
    // "blocked.mp3" is a folder and so is not listed, yet its name counts as taken: the replace
    // question must appear, since answer() requires a visible dialog. The folder inside it keeps
    // it from being empty.
    auto& loops = openPanel();

    rename ("keep", "blocked");
    answer (loops.getConfirmDialog(), true);
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("keep.mp3").loadFileAsString(), "kept loop");
    EXPECT_TRUE (ScopedUserRoot::loops().getChildFile ("blocked.mp3").isDirectory());
}

TEST_F (LoopPlayerPanel, ARenameInAFolderTheUserMayNotWriteToKeepsTheFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write to read-only folders";
    writeLoop ("keep.mp3", "kept loop");
    openPanel();
    // Set after the loop is written and the panel is open. Renaming a file needs write permission
    // on its folder and not on the file, so the change is not applied recursively.
    ScopedUserRoot::loops().setReadOnly (true, false);
    rename ("keep", "moved");
    EXPECT_EQ (ScopedUserRoot::loops().getChildFile ("keep.mp3").loadFileAsString(), "kept loop");
    EXPECT_FALSE (ScopedUserRoot::loops().getChildFile ("moved.mp3").exists());
}

TEST_F (LoopPlayerPanel, DeleteMovesTheLoopToTheTrashAfterAsking)
{
    // Any name the folder holds, also one that a prompt would not let through.
    const auto loop = writeLoop ("drums: 90?.mp3", "drum loop");
    writeLoop ("bass.mp3", "bass loop");
    auto& loops = openPanel();
    const auto trash = quarn::Trash::getTrashFolder();

    clickRow ("drums: 90?");
    clickButton (loops.getDeleteButton());
    EXPECT_FALSE (loops.getDeleteButton().getToggleState());
    auto& confirm = loops.getConfirmDialog();
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to delete 'drums: 90?'?");
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Delete");
    answer (confirm, false);
    EXPECT_TRUE (loop.existsAsFile());

    clickRow ("drums: 90?");
    clickButton (loops.getDeleteButton());
    answer (loops.getConfirmDialog(), true);
    EXPECT_FALSE (loop.exists());
    // Follows the desktop trash layout: the content goes to "files" and a record of the same name
    // plus ".trashinfo" goes to "info".
    EXPECT_EQ (trash.getChildFile ("files").getChildFile ("drums: 90?.mp3").loadFileAsString(), "drum loop");
    EXPECT_TRUE (trash.getChildFile ("info").getChildFile ("drums: 90?.mp3.trashinfo").existsAsFile());
    EXPECT_EQ (listed(), juce::StringArray ("bass"));
    EXPECT_FALSE (loops.getDeleteButton().isVisible());

    // The list's delete key asks the same question.
    clickRow ("bass");
    // The row click before this gives the list the keyboard focus that the key needs; the
    // assertion stops the test if nothing took the key.
    ASSERT_TRUE (ui->key (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_TRUE (loops.getConfirmDialog().isVisible());
    EXPECT_EQ (loops.getConfirmDialog().getMessageLabel().getText(), "Confirm to delete 'bass'?");
    answer (loops.getConfirmDialog(), true);
    EXPECT_EQ (loops.getModel().getNumRows(), 0);
}

TEST_F (LoopPlayerPanel, TheLevelKnobSetsTheLoopLevel)
{
    auto& loops = openPanel();
    auto& knob = loops.getLevelKnob();
    EXPECT_EQ (knob.getParameterId(), "loop level");
    EXPECT_EQ (knob.getCaption(), "Level");

    const auto* level = h.processor().getValueTreeState().getParameter ("loop level");
    const float before = level->getValue();
    const auto centre = ui->centreOf (knob);
    // The y axis points down, so -40 is an upward drag, which must raise the normalised value.
    ui->drag (centre, centre.translated (0, -40));
    EXPECT_GT (level->getValue(), before);
}
