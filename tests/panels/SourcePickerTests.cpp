/*
 * Drives the source picker through real clicks, keys and dialogs in a temporary library and
 * compares four things after each action: the files on disk, the slots' value texts, the picker's
 * lists and what the host and the undo history were told. The fixture builds the library first,
 * then the processor and editor, and opens the page for the first slot. Tests write files, rescan
 * so that the new entries can be chosen, set the slots, and then act through the click, rename and
 * answer helpers. The source list is shared by the process, so the library restores it at the end.
 */
#include "content/ContentFolders.h"
#include "content/Trash.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "sources/SourceManager.h"
#include "support/EditorHarness.h"
#include "support/SampleSetFixtures.h"
#include "support/ScriptedFileChooser.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/panels/SourcePicker.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumivane::test;
namespace folders = quarn::ContentFolders;
using Picker = quarn::V2SourcePicker;

namespace
{
constexpr const char* slotIds[] = { "model1", "model2", "model3", "model4" };

juce::File userSources() { return folders::getUserSourcesFolder(); }
juce::File factorySources() { return folders::getFactorySourcesFolder(); }

// A source set of its own sound (a partial at that frequency), so that files can be told apart.
juce::File writeSource (const juce::File& file, float fundamental = 440.0f)
{
    // EXPECT, because a fatal ASSERT returns without a value and cannot stand in a function that
    // returns one; a failed write is reported and the test runs on.
    EXPECT_TRUE (lumivane::fixtures::write_set (file.getFullPathName().toStdString(), file.getFileNameWithoutExtension().toStdString(),
                                      { lumivane::fixtures::one_partial (fundamental) }))
        << file.getFullPathName();
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // A file that cannot be read gives an empty block, not a failure.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Keeps every path in the order of the calls, repeats included, so a request delivered twice shows
// as two entries.
struct Listener : Picker::Listener
{
    void sourceEditRequested (const juce::String& path) override { paths.add (path); }
    juce::StringArray paths;
};

// The test's own library: the factory categories "Keys" (EP) and "Synth" (Saw, Sine), an empty
// user sources folder, and a folder of files to import from.
struct SourceLibrary
{
    SourceLibrary()
    {
        // The roots are cleared before anything is written, so the two sets below join a library
        // that holds just the sine. The category of a factory source is the folder it lies in.
        InstallableFactoryContent::clearRoots();
        reinstallFactorySine();
        writeSource (factorySources().getChildFile ("Synth/Saw.smset"), 220.0f);
        writeSource (factorySources().getChildFile ("Keys/EP.smset"), 330.0f);
        incoming.createDirectory();
    }

    ~SourceLibrary()
    {
        // Files go first and the lists are rebuilt last; the other way round, the rebuilt lists
        // would still name the deleted sources.
        incoming.deleteRecursively();
        InstallableFactoryContent::clearRoots();
        reinstallFactorySine();
        quarn::Trash::getTrashFolder().deleteRecursively();
        // The source list is the process's: later tests find the library as it is now.
        quarn::ParameterChoices::rebuildDynamicChoiceLists();
        quarn::PresetManager::getAllSources (true);
    }

    // The name is one not yet in use in the temp folder, so the recursive delete at the end
    // removes only what this test put there.
    const juce::File incoming { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("incoming", "") };
};

// The picker of the plug-in layout's source page, opened for slot A, in that library.
struct SourcePicker : ::testing::Test
{
    void SetUp() override
    {
        // The user folder must exist before the processor reads the library again; the tests then
        // start with it present and empty.
        userSources().createDirectory();
        h.processor().refreshSourceModels();
        content = dynamic_cast<quarn::V2PluginComponent*> (h.editor->getContent());
        ASSERT_NE (content, nullptr);
        ui = std::make_unique<UiDriver> (*h.editor);
        // The slot is set before the page opens, because opening is what selects the category and
        // row of the slot's source.
        setSlot ("model1", "/Synth/Sine");
        open ("model1");
    }

    // The driver refers to the editor, so it goes before the harness is destroyed.
    void TearDown() override { ui.reset(); }

    quarn::V2SourceManager& page() { return content->getSourceManager(); }
    Picker& picker() { return page().getSourcePicker(); }
    juce::RangedAudioParameter& slot (const char* id) { return param (h.processor(), id); }
    juce::String textOf (const char* id) { return slot (id).getCurrentValueAsText(); }

    // The slot on the source of that path text, as a host would set it.
    void setSlot (const char* id, const juce::String& path)
    {
        // The text is turned into the parameter's normalised value and read back. A path that is
        // not in the current list fails the comparison, so files written by a test need rescan()
        // first. A failed ASSERT leaves only this helper, not the calling test.
        auto& p = slot (id);
        p.setValueNotifyingHost (p.getValueForText (path));
        ASSERT_EQ (p.getCurrentValueAsText(), path);
    }

    // The source page for the slot, as the sources panel opens it.
    void open (const char* id)
    {
        content->sourceManagerRequested (true, &slot (id));
        ASSERT_TRUE (page().isVisible());
    }

    // New files in the library: the processor and the picker read them again.
    void rescan()
    {
        // The processor reads the folders first; the picker updated before that would still list
        // the old entries.
        h.processor().refreshSourceModels();
        picker().updateSelection();
    }

    juce::String selected (quarn::ListBox& list, quarn::V2SourcePickerListContents& model)
    {
        // No selected row and several selected rows both give "(none)", so a match with a name
        // also proves that it is the only selected row.
        return list.getNumSelectedRows() == 1 ? model.nameAt (list.getSelectedRow (0)) : juce::String ("(none)");
    }
    juce::String selectedCategory() { return selected (picker().getCategoryList(), picker().getCategoryModel()); }
    juce::String selectedSource() { return selected (picker().getSourceList(), picker().getSourceModel()); }

    void clickRow (quarn::ListBox& list, int row)
    {
        // The callers pass indexOf(), which is -1 for a name that is not listed; that fails here
        // instead of clicking outside the rows.
        ASSERT_TRUE (juce::isPositiveAndBelow (row, list.getModel()->getNumRows()));
        // With true the row's position is relative to the list box itself, so a scrolled list is
        // allowed for.
        ui->click (ui->pointIn (list, list.getRowPosition (row, true).getCentre().toFloat()));
        // Lets enough time pass for the next click to count as a separate one, not as the second
        // half of a double-click.
        UiDriver::pump (UiDriver::separateClicksMs);
    }
    void clickCategory (const juce::String& name) { clickRow (picker().getCategoryList(), picker().getCategoryModel().names.indexOf (name)); }
    void clickSource (const juce::String& entry) { clickRow (picker().getSourceList(), picker().getSourceModel().names.indexOf (entry)); }
    void click (Picker::ButtonId id)
    {
        auto& button = picker().getButton (id);
        // isShowing() also needs every parent to be visible, which is stricter than the
        // isVisible() that buttonsShown() reads.
        ASSERT_TRUE (button.isShowing()) << button.getButtonText();
        ui->click (ui->centreOf (button));
    }

    std::vector<bool> buttonsShown()
    {
        // One flag for each button, in the order of ButtonId; the expected vectors in the tests
        // depend on that order.
        std::vector<bool> shown;
        for (int i = 0; i < Picker::numButtons; ++i)
            shown.push_back (picker().getButton ((Picker::ButtonId) i).isVisible());
        return shown;
    }

    // Answers the dialog that shows: Ok or Cancel.
    void answer (quarn::V2AlertDialog& dialog, bool ok)
    {
        ASSERT_TRUE (dialog.isVisible());
        ui->click (ui->centreOf (ok ? dialog.getOkButton() : dialog.getCancelButton()));
        // Only the name prompt has to be gone after its answer. For the confirm dialog the
        // condition is false whatever it shows, so tests that care check it themselves.
        EXPECT_FALSE (dialog.isVisible() && &dialog == &picker().getPromptDialog());
    }

    // Renames the selected user source through the prompt.
    void rename (const juce::String& name)
    {
        // Needs a selected user source. It ends with Ok in the prompt; a question or message that
        // follows appears in the confirm dialog and is left to the caller.
        click (Picker::renameId);
        auto& prompt = picker().getPromptDialog();
        ASSERT_TRUE (prompt.isVisible());
        EXPECT_EQ (prompt.getTitleLabel().getText(), "Rename");
        prompt.getTextField().setText (name);
        answer (prompt, true);
    }

    // A host's change of the master level, filed into the undo history as the editor files it.
    float hostEdit (float value)
    {
        // The value is normalised, 0 to 1. The pump lets the value tree file the change before the
        // test's next action, so the two do not merge into one undo step. The value is read back,
        // since a parameter may snap what it is given.
        auto& level = slot ("MASTER level");
        level.setValueNotifyingHost (value);
        UiDriver::pump (80);
        return level.getValue();
    }

    // The value texts of slots 2 to 4, which the tests leave on other sources.
    juce::StringArray others() { return { textOf ("model2"), textOf ("model3"), textOf ("model4") }; }

    // Declared before the harness, so the files exist when the processor and editor are built and
    // are deleted only after both are gone. The reference below needs it constructed first as
    // well.
    SourceLibrary library;
    const juce::File& incoming = library.incoming;
    EditorHarness h;
    ScriptedFileChooser chooser;
    quarn::V2PluginComponent* content = nullptr;
    std::unique_ptr<UiDriver> ui;
};
} // namespace

//==============================================================================
TEST_F (SourcePicker, OpenedForASlotItSelectsTheCategoryAndRowOfTheSlotsSource)
{
    // "User" is listed although its folder is still empty.
    EXPECT_EQ (picker().getCategoryModel().names, juce::StringArray ({ "Keys", "Synth", "User" }));
    EXPECT_EQ (selectedCategory(), "Synth");
    EXPECT_EQ (selectedSource(), "/Synth/Sine");
    EXPECT_EQ (picker().getSourceModel().names, juce::StringArray ({ "/Synth/Saw", "/Synth/Sine" }));
    // All five buttons are hidden while a factory source is selected.
    EXPECT_EQ (buttonsShown(), (std::vector<bool> (5, false)));

    writeSource (userSources().getChildFile ("Bell.smset"));
    rescan();
    for (const auto& [id, category, entry] : { std::tuple { "model2", "Keys", "/Keys/EP" }, std::tuple { "model3", "User", "/sources/Bell" },
                                                std::tuple { "model4", "Synth", "/Synth/Saw" } })
    {
        SCOPED_TRACE (id);
        setSlot (id, entry);
        open (id);
        // Both the category and the row have to move, since each slot in the loop plays from
        // another category than the one before.
        EXPECT_EQ (selectedCategory(), category);
        EXPECT_EQ (selectedSource(), entry);
    }

    // Each row shows the source's name; the rows' colour is the slot's (C: "source3").
    const auto image = writeSnapshot (picker(), "source-picker");
    EXPECT_EQ (image.getWidth(), picker().getWidth());
    EXPECT_FALSE (isUniform (image));
    // The loop ended on model4, so the rows are drawn in that slot's colour; only the area of the
    // source list is counted.
    EXPECT_GT (countPixels (image, quarn::getThemeColour ("source3"), 2, picker().getSourceList().getBounds()), 500);
}

TEST_F (SourcePicker, AnEmptyUserCategoryOffersOnlyImportAndAFactoryOneNoButton)
{
    clickCategory ("User");
    EXPECT_EQ (selectedCategory(), "User");
    EXPECT_TRUE (picker().getSourceModel().names.isEmpty());
    // Only the second button in ButtonId order shows; the other four would have no source to act
    // on.
    EXPECT_EQ (buttonsShown(), (std::vector<bool> { false, true, false, false, false }));
    writeSnapshot (picker(), "source-picker-empty-user");

    clickCategory ("Keys");
    EXPECT_EQ (buttonsShown(), (std::vector<bool> (5, false)));
    // The slot's source is not in the category: no row is selected.
    EXPECT_EQ (selectedSource(), "(none)");

    writeSource (userSources().getChildFile ("Bell.smset"));
    rescan();
    clickCategory ("User");
    // No source was clicked and model1 is still on "/Synth/Sine": the buttons appear because the
    // category now holds a source, not because a row is selected.
    EXPECT_EQ (buttonsShown(), (std::vector<bool> (5, true)));
    writeSnapshot (picker(), "source-picker-user");
}

TEST_F (SourcePicker, AClickedSourceIsOneUndoStepToldToTheHostAndWithoutASlotNothingChanges)
{
    setSlot ("model1", "/Synth/Sine");
    // Created after the slot was set, so the gesture counts below belong to the click alone.
    HostRecorder host (h.processor());
    UiDriver::pump (80); // the tree files the host's write before the click
    const int index = slot ("model1").getParameterIndex();

    clickSource ("/Synth/Saw");
    EXPECT_EQ (textOf ("model1"), "/Synth/Saw");
    // Exactly one begin and one end: a host sees the pick as a single complete edit.
    EXPECT_EQ (host.gestureBegins (index), 1);
    EXPECT_EQ (host.gestureEnds (index), 1);

    // Ctrl+Z takes back the pick alone, not the host's edit before it.
    const float level = hostEdit (0.3f);
    // Two picks follow the host's edit. One undo has to return to Sine, the first of them, which
    // shows that each click is a step of its own.
    clickSource ("/Synth/Sine");
    clickSource ("/Synth/Saw");
    ASSERT_EQ (textOf ("model1"), "/Synth/Saw");
    EXPECT_TRUE (h.undo());
    EXPECT_EQ (textOf ("model1"), "/Synth/Sine");
    EXPECT_EQ (slot ("MASTER level").getValue(), level);

    // Picked after a slot button, the source goes to that slot.
    setSlot ("model4", "/Synth/Sine");
    // Slot buttons count from 0, so 3 is model4.
    ui->click (ui->centreOf (page().getSlotButton (3)));
    clickCategory ("Keys");
    clickSource ("/Keys/EP");
    EXPECT_EQ (textOf ("model4"), "/Keys/EP");
    EXPECT_EQ (textOf ("model1"), "/Synth/Sine");

    // Unbound, a click changes nothing, and nothing is asked of the host.
    picker().attachParameter (nullptr);
    // Drops the counts of the earlier picks, so that the total below must be zero.
    host.clear();
    clickSource ("/Keys/EP");
    // The picker is also asked from code, with a source that model4 does not play; a write to the
    // slot that was bound before would change its text.
    picker().selectSourceByPath ("Synth", "/Synth/Saw");
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    EXPECT_EQ (textOf ("model4"), "/Keys/EP");
}

TEST_F (SourcePicker, ImportsThroughTheChooserNumberTakenNamesAndTheSlotPlaysTheNewest)
{
    // The two files share a name but differ in frequency and so in their bytes, which tells a copy
    // from an overwrite.
    writeSource (userSources().getChildFile ("Bell.smset"), 500.0f);
    const auto bell = writeSource (incoming.getChildFile ("Bell.smset"), 600.0f);
    rescan();
    setSlot ("model2", "/Synth/Saw");
    setSlot ("model3", "/sources/Bell");
    setSlot ("model4", "/Keys/EP");
    const auto before = others();
    clickCategory ("User");

    // The same file is imported twice. "Bell" is taken, so the first copy becomes "Bell-1"; then
    // that is taken too and the second becomes "Bell-2".
    for (const char* expected : { "Bell-1", "Bell-2" })
    {
        click (Picker::importId);
        ASSERT_TRUE (chooser.isOpen());
        EXPECT_EQ (chooser.last().title, "Source import");
        EXPECT_EQ (chooser.last().initialFile, quarn::PresetManager::getCommonDataFolder());
        EXPECT_EQ (chooser.last().patterns, "*.smset");
        // The flags are a bit set, so only the open bit is tested, whatever else is set with it.
        EXPECT_NE (chooser.last().flags & juce::FileBrowserComponent::openMode, 0);
        ASSERT_TRUE (chooser.choose (bell));

        const auto copy = userSources().getChildFile (juce::String (expected) + ".smset");
        EXPECT_EQ (bytesOf (copy), bytesOf (bell)) << expected;
        EXPECT_EQ (textOf ("model1"), "/sources/" + juce::String (expected));
        EXPECT_EQ (selectedSource(), "/sources/" + juce::String (expected));
        // New entries may shift the positions of others in the list; the other slots must still
        // name the sources they had.
        EXPECT_EQ (others(), before);
    }
    // The user's own Bell still holds its 500 Hz set, not the imported 600 Hz one.
    EXPECT_NE (bytesOf (userSources().getChildFile ("Bell.smset")), bytesOf (bell));

    // A cancelled chooser imports nothing.
    click (Picker::importId);
    ASSERT_TRUE (chooser.cancel());
    // Bell, Bell-1 and Bell-2; the cancelled round adds no fourth file.
    EXPECT_EQ (userSources().findChildFiles (juce::File::findFiles, false).size(), 3);
    EXPECT_EQ (textOf ("model1"), "/sources/Bell-2");
}

TEST_F (SourcePicker, AnImportKeepsAnotherExtensionOnceThenNumbersItAsASourceSet)
{
    const auto wav = incoming.getChildFile ("hit.wav");
    ASSERT_TRUE (wav.replaceWithText ("RIFF and more"));
    // Called directly, without the chooser and its "*.smset" pattern, so another extension can get
    // this far. The name is free and is kept as it is.
    EXPECT_TRUE (picker().importSourceFile (juce::URL (wav)));
    EXPECT_TRUE (userSources().getChildFile ("hit.wav").existsAsFile());
    // "hit.wav" is now taken: the stem gets a number and the extension becomes that of a source
    // set, giving "hit-1.smset" with unchanged content. The third import finds that taken and
    // gives "hit-2.smset".
    EXPECT_TRUE (picker().importSourceFile (juce::URL (wav)));
    EXPECT_EQ (userSources().getChildFile ("hit-1.smset").loadFileAsString(), "RIFF and more");
    EXPECT_TRUE (picker().importSourceFile (juce::URL (wav)));
    EXPECT_TRUE (userSources().getChildFile ("hit-2.smset").existsAsFile());
    // An empty URL names no file and is refused.
    EXPECT_FALSE (picker().importSourceFile (juce::URL()));
}

TEST_F (SourcePicker, ImportsTakeOnlyWholeLocalFilesWithinTheCapAndNeverWriteOverAFile)
{
    // Recursive, with folders and hidden files included, so a partial or temporary copy left by a
    // refused import would show up too.
    const auto listing = [] { return userSources().findChildFiles (juce::File::findFilesAndDirectories, true, "*"); };
    const auto empty = listing();
    const auto slotBefore = textOf ("model1");

    // A file one byte over the cap (sparse: nothing is really written).
    const auto big = incoming.getChildFile ("Huge.smset");
    // resize_file() needs an existing file, so an empty one is created first and then extended.
    ASSERT_TRUE (big.create());
    std::filesystem::resize_file (big.getFullPathName().toStdString(), (std::uintmax_t) Picker::maxImportBytes + 1);

    // Two web URLs, the file over the cap, a missing file and a folder. Each one must return false
    // and leave both the user folder and the slot as they were.
    for (const auto& url : { juce::URL ("http://127.0.0.1:9/Bell.smset"), juce::URL ("https://example.invalid/Bell.smset"), juce::URL (big),
                             juce::URL (incoming.getChildFile ("Missing.smset")), juce::URL (incoming) })
    {
        SCOPED_TRACE (url.toString (false));
        EXPECT_FALSE (picker().importSourceFile (url));
        EXPECT_EQ (listing(), empty);
        EXPECT_EQ (textOf ("model1"), slotBefore);
    }

    // A file exactly at the cap is taken whole.
    std::filesystem::resize_file (big.getFullPathName().toStdString(), (std::uintmax_t) Picker::maxImportBytes);
    // The same file, one byte shorter, passes: the cap itself is still allowed.
    EXPECT_TRUE (picker().importSourceFile (juce::URL (big)));
    EXPECT_EQ (userSources().getChildFile ("Huge.smset").getSize(), Picker::maxImportBytes);
}

TEST_F (SourcePicker, RenamingOntoAnotherSourceAsksAndReplacesItAndOntoItselfKeepsIt)
{
    // Different frequencies give different bytes, so the file's content shows later which of the
    // two sets it holds.
    const auto bell = writeSource (userSources().getChildFile ("Bell.smset"), 500.0f);
    const auto gong = writeSource (userSources().getChildFile ("Gong.smset"), 700.0f);
    const auto bellBytes = bytesOf (bell);
    rescan();
    // One slot plays the target of the rename and two play sources outside it, so both kinds can
    // be checked at the end.
    setSlot ("model2", "/Synth/Saw");
    setSlot ("model3", "/sources/Gong");
    setSlot ("model4", "/Keys/EP");
    clickCategory ("User");
    clickSource ("/sources/Bell");
    ASSERT_EQ (textOf ("model1"), "/sources/Bell");

    // Onto itself: the same question, and Ok keeps the file.
    rename ("Bell");
    // The same dialog object asks every question in this test, so the reference stays good for the
    // later rounds.
    auto& confirm = picker().getConfirmDialog();
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Replace");
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Overwrite existing 'Bell'?");
    answer (confirm, true);
    EXPECT_EQ (bytesOf (bell), bellBytes);
    EXPECT_EQ (textOf ("model1"), "/sources/Bell");

    // Onto Gong, cancelled: nothing moves.
    clickSource ("/sources/Bell");
    // Bell was clicked again first because a rename acts on the selected row, and a confirmed
    // replacement can leave none selected, as the end of this test shows.
    rename ("Gong");
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Overwrite existing 'Gong'?");
    answer (confirm, false);
    EXPECT_TRUE (bell.existsAsFile());
    // Gong must not hold Bell's bytes yet; the replacement waits for the Ok.
    EXPECT_NE (bytesOf (gong), bellBytes);

    // Confirmed: Gong holds Bell's set and Bell is gone; the slot that played Bell reads its new
    // path, the one that played Gong keeps it.
    clickSource ("/sources/Bell");
    rename ("Gong");
    answer (confirm, true);
    EXPECT_FALSE (bell.exists());
    EXPECT_EQ (bytesOf (gong), bellBytes);
    EXPECT_EQ (textOf ("model1"), "/sources/Gong");
    // model3 played the old Gong and keeps the path, so it now shares the source with model1.
    EXPECT_EQ (others(), juce::StringArray ({ "/Synth/Saw", "/sources/Gong", "/Keys/EP" }));
    // Two entries have become one.
    EXPECT_EQ (picker().getSourceModel().names, juce::StringArray ({ "/sources/Gong" }));
    EXPECT_EQ (selectedSource(), "(none)");
}

TEST_F (SourcePicker, ARenameToAFreeNameMovesTheFileAndTheSlotsOnItFollowIt)
{
    writeSource (userSources().getChildFile ("Bell.smset"));
    writeSource (userSources().getChildFile ("Pad.smset"));
    rescan();
    setSlot ("model2", "/sources/Bell");
    setSlot ("model3", "/sources/Pad");
    setSlot ("model4", "/Synth/Saw");
    clickCategory ("User");
    clickSource ("/sources/Bell");
    // Created after the click on Bell, whose own gesture would otherwise be counted.
    HostRecorder host (h.processor());
    // copyState() first writes pending parameter values into the tree. Without it, the slot
    // changes above could still be filed after the history is cleared and would look like undo
    // steps of the rename.
    h.processor().getValueTreeState().copyState();
    h.processor().getUndoManager().clearUndoHistory();

    rename ("Chime Long");
    EXPECT_FALSE (picker().getConfirmDialog().isVisible());
    EXPECT_FALSE (userSources().getChildFile ("Bell.smset").exists());
    EXPECT_TRUE (userSources().getChildFile ("Chime Long.smset").existsAsFile());
    EXPECT_EQ (textOf ("model1"), "/sources/Chime Long");
    EXPECT_EQ (others(), juce::StringArray ({ "/sources/Chime Long", "/sources/Pad", "/Synth/Saw" }));
    // The slots that followed play what they played: no gesture and no undo step for them.
    for (const char* id : { "model1", "model2" })
        EXPECT_EQ (host.gestureBegins (slot (id).getParameterIndex()), 0) << id;
    // Flushes again, so a step caused by the rename would be in the history before canUndo() is
    // asked.
    h.processor().getValueTreeState().copyState();
    EXPECT_FALSE (h.processor().getUndoManager().canUndo());
    // The new name takes its sorted place, before Pad.
    EXPECT_EQ (picker().getSourceModel().names, juce::StringArray ({ "/sources/Chime Long", "/sources/Pad" }));
}

TEST_F (SourcePicker, NamesThatWouldMakeHiddenOrNoFilesAreRefusedWithAMessage)
{
    writeSource (userSources().getChildFile ("Bell.smset"));
    rescan();
    clickCategory ("User");
    // Two listings are needed: the first skips hidden files, so a source renamed to a dot name
    // would only look missing there; the second finds just the names that begin with a dot.
    const auto files = [] { return userSources().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*"); };
    const auto hidden = [] { return userSources().findChildFiles (juce::File::findFilesAndDirectories, true, ".*"); };

    // Nothing at all, the two folder names, a name that begins with a dot, and blanks only.
    for (const char* name : { "", ".", "..", ".Bell", "   " })
    {
        SCOPED_TRACE (name);
        clickSource ("/sources/Bell");
        rename (name);
        // The refusal comes in the confirm dialog, after the prompt has closed.
        auto& message = picker().getConfirmDialog();
        ASSERT_TRUE (message.isVisible());
        EXPECT_EQ (message.getMessageLabel().getText(), "This name can't be used for a source.");
        EXPECT_EQ (message.getDialogType(), 0);
        answer (message, true);
        // Bell is still the only visible entry, so neither a move nor a copy took place.
        EXPECT_EQ (files().size(), 1);
        EXPECT_TRUE (userSources().getChildFile ("Bell.smset").existsAsFile());
        EXPECT_TRUE (hidden().isEmpty());
    }
}

TEST_F (SourcePicker, ARenameWhoseReplacingMoveFailsKeepsTheOriginalAndTheTarget)
{
    const auto bell = writeSource (userSources().getChildFile ("Bell.smset"));
    writeSource (userSources().getChildFile ("Gong.smset"), 700.0f);
    const auto bellBytes = bytesOf (bell);
    rescan();
    clickCategory ("User");
    clickSource ("/sources/Bell");
    rename ("Gong");
    // The target has been found and the question asked; what changes from here on is met only by
    // the move itself.
    ASSERT_TRUE (picker().getConfirmDialog().isVisible());

    // While the question shows, Gong turns into a folder with content: nothing can replace it.
    const auto gong = userSources().getChildFile ("Gong.smset");
    // Gong is a plain file at this point, and its path must be free before the folder can take its
    // place.
    ASSERT_TRUE (gong.deleteFile());
    ASSERT_TRUE (gong.createDirectory());
    ASSERT_TRUE (gong.getChildFile ("inside").replaceWithText ("kept"));
    answer (picker().getConfirmDialog(), true);

    // Bell is still whole, so the original is not given up before the move has succeeded.
    EXPECT_EQ (bytesOf (bell), bellBytes);
    EXPECT_EQ (gong.getChildFile ("inside").loadFileAsString(), "kept");
    // The slot must not follow a rename that did not happen.
    EXPECT_EQ (textOf ("model1"), "/sources/Bell");
}

TEST_F (SourcePicker, DeletingASourceMovesItsSlotsToTheDefaultAndTheFileToTheTrash)
{
    writeSource (userSources().getChildFile ("Bell.smset"));
    writeSource (userSources().getChildFile ("Pad.smset"));
    rescan();
    setSlot ("model1", "/sources/Bell");
    setSlot ("model2", "/Keys/EP");
    setSlot ("model3", "/sources/Bell");
    setSlot ("model4", "/sources/Pad");
    // Files the four slot changes now, so that the undo at the end meets only the deletion.
    UiDriver::pump (80);
    HostRecorder host (h.processor());
    // Opening on model1 selects Bell without a click, so no pick adds a gesture or an undo step.
    open ("model1");
    ASSERT_EQ (selectedCategory(), "User");
    ASSERT_EQ (selectedSource(), "/sources/Bell");

    const float level = hostEdit (0.3f);
    click (Picker::deleteId);
    auto& confirm = picker().getConfirmDialog();
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Delete");
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to delete 'Bell'?");
    EXPECT_EQ (confirm.getMessageLabel().findColour (juce::Label::textColourId), juce::Colour (0xffdb7093));
    answer (confirm, true);

    // Both slots that played Bell go to the default source; the other two keep theirs although the
    // list has become shorter.
    EXPECT_EQ (textOf ("model1"), "/Synth/Sine");
    EXPECT_EQ (textOf ("model3"), "/Synth/Sine");
    EXPECT_EQ (textOf ("model2"), "/Keys/EP");
    EXPECT_EQ (textOf ("model4"), "/sources/Pad");
    // Each slot that was reset tells the host with one completed gesture.
    for (const char* id : { "model1", "model3" })
        EXPECT_EQ (host.gestureEnds (slot (id).getParameterIndex()), 1) << id;

    EXPECT_FALSE (userSources().getChildFile ("Bell.smset").exists());
    const auto trash = quarn::Trash::getTrashFolder();
    // The file and its info record lie in separate folders, as in the freedesktop trash layout.
    EXPECT_TRUE (trash.getChildFile ("files/Bell.smset").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Bell.smset.trashinfo").existsAsFile());
    EXPECT_EQ (picker().getSourceModel().names, juce::StringArray ({ "/sources/Pad" }));

    // The reset is an undo step of its own: undone, it leaves the host's edit before it.
    EXPECT_TRUE (h.undo());
    // Bell is no longer in the list, so its path cannot be expected here; it is enough that the
    // slot has left the default.
    EXPECT_NE (textOf ("model1"), "/Synth/Sine");
    // Equal values show that one undo took back the reset of both slots together.
    EXPECT_EQ (slot ("model1").getValue(), slot ("model3").getValue());
    EXPECT_EQ (slot ("MASTER level").getValue(), level);
}

TEST_F (SourcePicker, DeleteActsOnTheWholeNameAndNeverInAFactoryCategory)
{
    // Two names where one is the other cut at its dot: removing more than the ".smset" from
    // "My.Bell.smset" would give "My" and hit the wrong file.
    writeSource (userSources().getChildFile ("My.smset"), 300.0f);
    writeSource (userSources().getChildFile ("My.Bell.smset"), 400.0f);
    rescan();
    clickCategory ("User");
    const auto& rows = picker().getSourceModel().names;
    // Both must be listed; their order is left open.
    EXPECT_TRUE (rows.size() == 2 && rows.contains ("/sources/My") && rows.contains ("/sources/My.Bell")) << rows.joinIntoString (", ");

    clickSource ("/sources/My.Bell");
    EXPECT_EQ (textOf ("model1"), "/sources/My.Bell");
    // The key starts the same question as the delete button.
    ui->key (juce::KeyPress (juce::KeyPress::deleteKey));
    auto& confirm = picker().getConfirmDialog();
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to delete 'My.Bell'?");
    answer (confirm, true);
    // The shorter name survives, so the deletion used the whole name.
    EXPECT_TRUE (userSources().getChildFile ("My.smset").existsAsFile());
    EXPECT_FALSE (userSources().getChildFile ("My.Bell.smset").exists());
    EXPECT_TRUE (quarn::Trash::getTrashFolder().getChildFile ("files/My.Bell.smset").existsAsFile());
    EXPECT_EQ (textOf ("model1"), "/Synth/Sine");

    // In a factory category, the Delete key asks nothing and deletes nothing.
    clickCategory ("Synth");
    clickSource ("/Synth/Saw");
    // A factory source is selected here, so the key has a row it could act on and is still
    // ignored.
    ui->key (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_FALSE (confirm.isVisible());
    EXPECT_TRUE (factorySources().getChildFile ("Synth/Saw.smset").existsAsFile());
}

TEST_F (SourcePicker, ExportCopiesTheWholeNamedSourceAndEditHandsItsPathToTheListeners)
{
    const auto source = writeSource (userSources().getChildFile ("My.Bell.smset"), 400.0f);
    writeSource (userSources().getChildFile ("My.smset"), 300.0f);
    rescan();
    Listener listener;
    picker().addListener (&listener);
    // Added twice on purpose: the single path expected below shows that a listener is called once
    // all the same.
    picker().addListener (&listener);
    clickCategory ("User");
    clickSource ("/sources/My.Bell");

    click (Picker::exportId);
    ASSERT_TRUE (chooser.isOpen());
    // The chooser starts at the source's own file, with the dot in its name intact.
    EXPECT_EQ (chooser.last().initialFile, source);
    EXPECT_EQ (chooser.last().patterns, "*.smset");
    EXPECT_NE (chooser.last().flags & juce::FileBrowserComponent::saveMode, 0);
    const auto target = incoming.getChildFile ("Exported.smset");
    // The target already exists with other content, so the export has to replace it and not append
    // to it or refuse.
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (chooser.choose (target));
    EXPECT_EQ (bytesOf (target), bytesOf (source));

    click (Picker::editId);
    // Listeners get the path with its extension, unlike the entry in the list, which has none.
    EXPECT_EQ (listener.paths, juce::StringArray ({ "/sources/My.Bell.smset" }));
    // The listener lives on this test's stack, so it must be removed before the test ends; one
    // call undoes both additions.
    picker().removeListener (&listener);

    // No button stays lit after its action.
    for (auto id : { Picker::exportId, Picker::editId })
        EXPECT_FALSE (picker().getButton (id).getToggleState());
}

//==============================================================================
TEST_F (SourcePicker, TheSourcePageImportsAnOpenedSourceSetForItsSlotAndGivesOtherFilesToTheSampleEditor)
{
    const auto set = writeSource (incoming.getChildFile ("Opened.smset"));
    setSlot ("model3", "/Synth/Saw");
    // One call shows the page for model3, copies the file into the user folder and puts the slot
    // on it; no click is needed.
    page().showForParameter (juce::URL (set), &slot ("model3"));
    EXPECT_TRUE (userSources().getChildFile ("Opened.smset").existsAsFile());
    EXPECT_EQ (textOf ("model3"), "/sources/Opened");
    EXPECT_EQ (selectedSource(), "/sources/Opened");
    EXPECT_TRUE (picker().isVisible());
    // model3 goes with "source2" here and model2 with "source4" below: the numbers in the colour
    // names do not follow those of the slots.
    EXPECT_EQ (page().accentColour, quarn::getThemeColour ("source2"));
    // The buttons count from 0, so 2 is model3.
    EXPECT_TRUE (page().getSlotButton (2).getToggleState());

    const auto image = writeSnapshot (page(), "source-page");
    EXPECT_EQ (image.getWidth(), 1150);
    EXPECT_EQ (image.getHeight(), 472);
    EXPECT_FALSE (isUniform (image));

    // Upper-case letters are not the source extension: nothing is copied, and the sample editor
    // says it cannot read the file.
    const auto upper = writeSource (incoming.getChildFile ("Loud.SMSET"));
    // The content is a valid source set, so it is the extension alone that sends this file to the
    // sample editor.
    page().showForParameter (juce::URL (upper), &slot ("model2"));
    EXPECT_FALSE (userSources().getChildFile ("Loud.SMSET").exists());
    EXPECT_EQ (page().accentColour, quarn::getThemeColour ("source4"));
    EXPECT_TRUE (page().getSampleEditor().isVisible());
    EXPECT_FALSE (picker().isVisible());
    EXPECT_EQ (page().getSampleEditor().getAlertDialog().getMessageLabel().getText(), "Failed to load");
}

// Another instance in the process, A, plays "/sources/Mid" in slot B. Each import, rename and
// deletion in this editor renumbers the process's source list; after each step A's slot, A's
// saved state and a fresh instance restored from that state name and load A's source. A rename
// of A's own source is followed; its deletion leaves the sine.
TEST_F (SourcePicker, AnotherInstanceKeepsItsSourceThroughImportsRenamesAndDeletions)
{
    writeSource (userSources().getChildFile ("Mid.smset"), 500.0f);
    const auto incomingAaa = writeSource (incoming.getChildFile ("Aaa.smset"), 600.0f);
    rescan();
    // A second processor in the same process; it shares the source list but gets none of this
    // editor's clicks.
    ProcessorHarness a;
    auto& slotB = param (*a.processor, "model2");
    slotB.setValueNotifyingHost (slotB.getValueForText ("/sources/Mid"));
    ASSERT_EQ (slotB.getCurrentValueAsText(), "/sources/Mid");
    clickCategory ("User");

    // The click also puts this editor's own slot on the entry, so that slot is reset by the
    // deletion; A's slot must not be, unless it plays the same source.
    const auto remove = [this] (const juce::String& entry) {
        clickSource (entry);
        click (Picker::deleteId);
        answer (picker().getConfirmDialog(), true);
    };
    struct Step
    {
        // Names the step in failure messages.
        const char* what;
        std::function<void()> act;
        const char* rows; // the user sources afterwards
        const char* slotB;
    };
    // The steps build on one another: each starts from the files the one before has left, so their
    // order cannot be changed. The new names sort before or after A's source in turn, which moves
    // its position in the list while its path stays.
    const Step steps[] = {
        { "an import sorting first", [&] { click (Picker::importId); ASSERT_TRUE (chooser.choose (incomingAaa)); }, "Aaa Mid", "/sources/Mid" },
        { "a rename to sort last", [&] { clickSource ("/sources/Aaa"); rename ("Zed"); }, "Mid Zed", "/sources/Mid" },
        { "a rename to sort first", [&] { clickSource ("/sources/Zed"); rename ("Abc"); }, "Abc Mid", "/sources/Mid" },
        { "a deletion of a source before A's", [&] { remove ("/sources/Abc"); }, "Mid", "/sources/Mid" },
        { "a rename of A's source", [&] { clickSource ("/sources/Mid"); rename ("Alto"); }, "Alto", "/sources/Alto" },
        { "a deletion of A's source", [&] { remove ("/sources/Alto"); }, "", "/Synth/Sine" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        juce::StringArray rows;
        // The expected rows are split at the blanks and get their prefix; the empty text of the
        // last step gives no rows.
        for (const auto& name : juce::StringArray::fromTokens (step.rows, " ", ""))
            rows.add ("/sources/" + name);
        // Fatal, because the later steps would work on the wrong files.
        ASSERT_EQ (picker().getSourceModel().names, rows);

        const juce::String entry (step.slotB);
        // The synth's path has no leading slash but has the extension: "/sources/Mid" becomes
        // "sources/Mid.smset".
        const auto path = (entry.substring (1) + ".smset").toStdString();
        EXPECT_EQ (slotB.getCurrentValueAsText(), entry);
        // The synth counts its slots from 1 here: 2 goes with "model2".
        EXPECT_EQ (a.processor->getSynth().getSourcePath (2), path);

        juce::MemoryBlock state;
        // Saved after the step, when the list has already been renumbered. The fresh instance must
        // come back to the same source by name and load it, which a bare list position would not
        // ensure.
        a.processor->getStateInformation (state);
        ProcessorHarness reopened;
        reopened.processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (param (*reopened.processor, "model2").getCurrentValueAsText(), entry);
        EXPECT_EQ (reopened.processor->getSynth().getSourcePath (2), path);
    }
}
