/*
 * Drives the preset page of a plug-in editor with simulated clicks and keys, then checks the
 * lists, dialogs, parameters and files on disk that result. A small preset library is written to
 * disk before the editor harness is built, so the page opens on known banks, categories and
 * levels. Page controls are clicked through one driver and dialogs through another that is
 * attached to the whole editor, while file choosers are answered by a script. Names seen in the
 * lists come from the page's own models, so a change made directly on disk needs a refresh or a
 * new showing before it appears there.
 */
#include "content/ContentFolders.h"
#include "content/Trash.h"
#include "core/Synth.h"
#include "support/EditorHarness.h"
#include "support/ScriptedFileChooser.h"
#include "support/UiSnapshot.h"
#include "ui/panels/PresetEditor.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;
namespace folders = quarn::ContentFolders;
using Page = quarn::V2PresetEditor;

namespace
{
// The strings go into the XML unescaped, so names and categories used here must be free of quotes,
// ampersands and angle brackets.
juce::String presetText (const juce::String& name, const juce::String& category, const juce::String& masterLevel)
{
    return "<lumivane2_preset version=\"1.0\" name=\"" + name + "\" category=\"" + category
         + "\"><param id=\"MASTER level\" value=\"" + masterLevel + "\"/></lumivane2_preset>";
}

// bankAndCategory is a relative path of the form "Bank/Category". It serves both as the folder,
// created if needed, and as the source of the category attribute, so the two agree. An existing
// preset of that name is overwritten.
juce::File writePreset (const juce::File& presets, const juce::String& bankAndCategory, const juce::String& name,
                        const juce::String& level = "-6.00 dB")
{
    const auto file = presets.getChildFile (bankAndCategory).getChildFile (name + ".lumivane2preset");
    file.getParentDirectory().createDirectory();
    // The text after the first slash becomes the category: "Sarvik/Leads" gives "Leads". Without a
    // slash the category would be empty.
    file.replaceWithText (presetText (name, bankAndCategory.fromFirstOccurrenceOf ("/", false, false), level));
    return file;
}

// Two banks in the test's own roots: the factory bank "Sarvik" (Leads and Bass) and the user bank
// "Studio" (Pads); the installation adds the user bank "User".
struct TwoBankLibrary
{
    // Roots are cleared and the installation redone before the presets are written, so the files
    // added here belong to the fresh state. Each preset gets a different level, which lets a test
    // tell from "MASTER level" which one was really loaded.
    TwoBankLibrary()
    {
        InstallableFactoryContent::clearRoots();
        reinstallFactorySine();
        const auto factory = folders::getFactoryPresetsFolder();
        writePreset (factory, "Sarvik/Leads", "Bright Lead", "-3.00 dB");
        writePreset (factory, "Sarvik/Leads", "Soft Lead", "-9.00 dB");
        writePreset (factory, "Sarvik/Bass", "Deep Bass", "-12.00 dB");
        writePreset (folders::getUserPresetsFolder(), "Studio/Pads", "Glass Pad", "-4.00 dB");
        writePreset (folders::getUserPresetsFolder(), "Studio/Pads", "Warm Pad", "-5.00 dB");
    }

    // The trash is emptied as well, because tests look there for exact names such as
    // "files/Alpha"; a leftover from an earlier test could satisfy such a check by itself.
    ~TwoBankLibrary()
    {
        InstallableFactoryContent::clearRoots();
        reinstallFactorySine();
        quarn::Trash::getTrashFolder().deleteRecursively();
    }
};

// Member order matters. The library is constructed before the harness, so its presets are on disk
// when the processor starts, and it is destroyed after the harness. The page is released in
// TearDown, before the chooser and the harness go.
struct PresetEditorPage : ::testing::Test
{
    TwoBankLibrary library;
    EditorHarness h;
    ScriptedFileChooser chooser;
    std::unique_ptr<Page> page;
    // ui takes its coordinates from the page, editorUi from the whole editor. Dialogs are clicked
    // and typed into through editorUi.
    std::unique_ptr<UiDriver> ui, editorUi;

    void SetUp() override
    {
        // The plug-in layout's size: two panel bands of 236.
        page = h.makePanel<Page> (1150, 472);
        // The reference height is assigned after makePanel has returned, so the layout is run
        // again by hand to use it.
        page->referenceHeight = 236;
        page->resized();
        ui = std::make_unique<UiDriver> (*page);
        editorUi = std::make_unique<UiDriver> (*h.editor);
        page->prepareToShow();
    }

    // The drivers were built on references to the page and the editor, so they go first. Resetting
    // a pointer that a test has already emptied does nothing.
    void TearDown() override
    {
        ui.reset();
        editorUi.reset();
        page.reset();
    }

    quarn::PresetManager& manager() { return h.processor().getPresetManager(); }

    // Returns a copy of the model's names, so a caller can keep it and compare it with the list
    // after a later refresh. The list's model must be a V2PresetListContents, since the cast
    // result is used directly.
    static juce::StringArray namesOf (quarn::ListBox& list) { return dynamic_cast<quarn::V2PresetListContents*> (list.getModel())->names; }

    juce::String selectedName (quarn::ListBox& list)
    {
        const int row = list.getSelectedRow();
        return row < 0 ? juce::String ("<none>") : namesOf (list)[row];
    }

    // Finds the row by the name the list holds now, even if the disk has changed since, and
    // scrolls it into view so that the click lands on it. A failed ASSERT here leaves this helper
    // but not the calling test, which goes on after the recorded failure.
    void clickRow (quarn::ListBox& list, const juce::String& name)
    {
        const int row = namesOf (list).indexOf (name);
        ASSERT_GE (row, 0) << name;
        list.scrollToEnsureRowIsOnscreen (row);
        ui->click (ui->pointIn (list, list.getRowPosition (row, true).getCentre().toFloat()));
    }

    // Clicks through the page like a user, so the button must be visible. The toggle check
    // afterwards requires that the button does not stay lit once its action has run.
    void clickButton (Page::ButtonId id)
    {
        auto& button = page->getButton (id);
        ASSERT_TRUE (button.isVisible()) << button.getButtonText();
        ui->click (ui->centreOf (button));
        EXPECT_FALSE (button.getToggleState());
    }

    // The dialog's answer, clicked as a user does.
    void answer (quarn::V2AlertDialog& dialog, bool ok)
    {
        ASSERT_TRUE (dialog.isVisible());
        editorUi->click (editorUi->centreOf (ok ? dialog.getOkButton() : dialog.getCancelButton()));
    }

    // The prompt opens with a proposed name, so it is cleared before the field is clicked for
    // focus and the text typed. An empty text therefore leaves an empty field, which the New Bank
    // test relies on.
    void typeIntoPrompt (const juce::String& text)
    {
        auto& prompt = page->getPromptDialog();
        ASSERT_TRUE (prompt.isVisible());
        editorUi->click (editorUi->centreOf (prompt.getClearButton()));
        editorUi->click (editorUi->centreOf (prompt.getTextField()));
        editorUi->type (text);
    }

    // False means that at least one of the two buttons is hidden, not necessarily both.
    bool exportAndDeleteShown() { return page->getButton (Page::exportPresetId).isVisible() && page->getButton (Page::deletePresetId).isVisible(); }
};
} // namespace

TEST_F (PresetEditorPage, ShowingSelectsTheCurrentRowsAndAnotherCategoryHidesExportAndDelete)
{
    // After the installation the first preset of the first bank was loaded.
    EXPECT_EQ (manager().getCurrentPresetName(), "Bright Lead");
    EXPECT_EQ (namesOf (page->getBankList()), (juce::StringArray { "Sarvik", "Studio", "User" }));
    EXPECT_EQ (selectedName (page->getBankList()), "Sarvik");
    EXPECT_EQ (selectedName (page->getCategoryList()), "All");
    EXPECT_EQ (selectedName (page->getPresetList()), "Bright Lead");
    EXPECT_TRUE (exportAndDeleteShown());

    const auto picture = writeSnapshot (*page, "preset-editor");
    EXPECT_EQ (picture.getWidth(), 1150);
    EXPECT_EQ (picture.getHeight(), 472);
    // The bound is 18000 pixels, from three highlights of 300 by 20. The lists are about 375 wide,
    // so the text drawn over a highlight may take some of its pixels without failing the check.
    EXPECT_GT (countPixels (picture, quarn::getThemeColour ("buttonOn"), 4), 3 * 300 * 20); // three selected rows

    clickRow (page->getCategoryList(), "Bass");
    EXPECT_EQ (manager().getCurrentCategory(), "Bass");
    // Choosing a category narrows the list but loads nothing, so "Deep Bass" is listed and not
    // selected. With the current preset's row out of the list, Export and Delete disappear while
    // the other buttons stay.
    EXPECT_EQ (namesOf (page->getPresetList()), juce::StringArray { "Deep Bass" });
    EXPECT_EQ (selectedName (page->getPresetList()), "<none>");
    EXPECT_FALSE (page->getButton (Page::exportPresetId).isVisible());
    EXPECT_FALSE (page->getButton (Page::deletePresetId).isVisible());
    for (auto id : { Page::saveId, Page::importPresetId, Page::newBankId, Page::importBankId, Page::exportBankId, Page::deleteBankId,
                     Page::initId, Page::initModId })
        EXPECT_TRUE (page->getButton (id).isVisible()) << page->getButton (id).getButtonText();
    writeSnapshot (*page, "preset-editor-other-category");

    // Another bank keeps the category name; one the bank lacks selects nothing and lists nothing.
    clickRow (page->getBankList(), "Studio");
    EXPECT_EQ (manager().getCurrentBank(), "Studio");
    // "Studio" has only "Pads", so the kept name "Bass" finds no match there. The empty category
    // that results is not the same as "All", which would list both pads.
    EXPECT_EQ (manager().getCurrentCategory(), "");
    EXPECT_EQ (selectedName (page->getCategoryList()), "<none>");
    EXPECT_TRUE (namesOf (page->getPresetList()).isEmpty());
}

TEST_F (PresetEditorPage, TheLayoutFollowsThePanelNumbers)
{
    // The bank list gives up the scroll bar's thickness from its 375 pixel column, while the
    // preset list keeps the full width. Both end at 37 + 406 = 443, four pixels above the button
    // row at 447.
    EXPECT_EQ (page->getBankList().getBounds(), juce::Rectangle<int> (11, 37, 375 - page->getBankList().getViewport()->getScrollBarThickness(), 406));
    EXPECT_EQ (page->getPresetList().getBounds(), juce::Rectangle<int> (750, 37, 375, 406));
    EXPECT_EQ (page->getButton (Page::newBankId).getBounds(), juce::Rectangle<int> (11, 447, 59, 20));
    // Buttons are 59 wide with a gap of 4, so they repeat every 63 pixels. The fourth bank button
    // starts at 11 + 189 = 200, and Init, the sixth in its row, at 750 + 315 = 1065.
    EXPECT_EQ (page->getButton (Page::deleteBankId).getX(), 11 + 3 * 63);
    EXPECT_EQ (page->getButton (Page::saveId).getBounds(), juce::Rectangle<int> (750, 447, 59, 20));
    EXPECT_EQ (page->getButton (Page::initModId).getX(), 750 + 4 * 63);
    EXPECT_EQ (page->getButton (Page::initId).getX(), 750 + 5 * 63);
}

TEST_F (PresetEditorPage, AClickLoadsThePresetWithAnEmptyUndoHistoryAndSaveProposesItsName)
{
    // Builds an undo history for the preset load to clear. copyState pushes the changed parameter
    // into the state tree at once instead of waiting for the timer, and the two different values
    // are flushed in separate transactions.
    setPlain (h.processor(), "MASTER pan", 0.5f);
    h.processor().getValueTreeState().copyState();
    h.processor().getUndoManager().beginNewTransaction();
    setPlain (h.processor(), "MASTER pan", -0.5f);
    h.processor().getValueTreeState().copyState();
    ASSERT_TRUE (h.processor().getUndoManager().canUndo());

    clickRow (page->getPresetList(), "Soft Lead");
    EXPECT_EQ (manager().getCurrentPresetName(), "Soft Lead");
    // The level was written to this preset's file only as -9.00 dB, so the check proves that the
    // sound was loaded and not just the name.
    EXPECT_EQ (param (h.processor(), "MASTER level").getCurrentValueAsText(), "-9.00 dB");
    // With the history emptied, an undo cannot bring values of the previous preset into the new
    // one.
    EXPECT_FALSE (h.processor().getUndoManager().canUndo());
    EXPECT_EQ (selectedName (page->getPresetList()), "Soft Lead");

    clickButton (Page::saveId);
    auto& prompt = page->getPromptDialog();
    EXPECT_TRUE (prompt.isVisible());
    EXPECT_EQ (prompt.getTitleLabel().getText(), "Save");
    EXPECT_EQ (prompt.getTextField().getText(), "Soft Lead");
    answer (prompt, false);
}

TEST_F (PresetEditorPage, SavingOverANameAsksFirstAndCancelWritesNothing)
{
    clickRow (page->getBankList(), "Studio");
    clickRow (page->getCategoryList(), "All");
    clickRow (page->getPresetList(), "Warm Pad");
    ASSERT_EQ (manager().getCurrentPresetName(), "Warm Pad");
    const auto file = folders::getUserPresetsFolder().getChildFile ("Studio/Pads/Warm Pad.lumivane2preset");
    const auto before = file.loadFileAsString();
    // Moves the sound away from the stored -5.00 dB. Without this a save could write the same
    // level again, and the checks for a cancelled and a confirmed replacement would prove less.
    setPlain (h.processor(), "MASTER level", -20.0f);

    auto& confirm = page->getConfirmDialog();
    clickButton (Page::saveId);
    // Accepts the proposed name "Warm Pad" unchanged. That name already exists in the bank, which
    // is what brings up the second question.
    answer (page->getPromptDialog(), true);
    EXPECT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Replace Preset");
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to replace?");
    EXPECT_EQ (confirm.getMessageLabel().findColour (juce::Label::textColourId), juce::Colour (0xffdb7093));
    answer (confirm, false);
    EXPECT_EQ (file.loadFileAsString(), before);

    clickButton (Page::saveId);
    answer (page->getPromptDialog(), true);
    answer (confirm, true);
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_TRUE (file.loadFileAsString().contains ("-20.00 dB"));

    // A new name is written at once and listed.
    clickButton (Page::saveId);
    typeIntoPrompt ("Fresh Pad");
    answer (page->getPromptDialog(), true);
    EXPECT_FALSE (confirm.isVisible());
    // With "All" selected there is no single category to save into, and the new preset lands in
    // the bank's "Other" folder, although the pad loaded before it sits in "Pads".
    EXPECT_TRUE (folders::getUserPresetsFolder().getChildFile ("Studio/Other/Fresh Pad.lumivane2preset").existsAsFile());
    EXPECT_TRUE (namesOf (page->getPresetList()).contains ("Fresh Pad"));

    // A name that cannot be a file reaches the library as typed and fails there.
    clickButton (Page::saveId);
    typeIntoPrompt ("..");
    answer (page->getPromptDialog(), true);
    EXPECT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Save Preset");
    EXPECT_EQ (confirm.getMessageLabel().getText(), "File error while saving.");
    // This dialog reports a result and asks nothing, so it offers just the OK button, and OK
    // closes it without a further step.
    EXPECT_FALSE (confirm.getCancelButton().isVisible());
    answer (confirm, true);
    EXPECT_FALSE (confirm.isVisible());
}

TEST_F (PresetEditorPage, NewBankMakesABankWithTheNineCategoriesAndRefusesUnusableNames)
{
    const auto userPresets = folders::getUserPresetsFolder();
    clickButton (Page::newBankId);
    auto& prompt = page->getPromptDialog();
    EXPECT_EQ (prompt.getTitleLabel().getText(), "New Bank");
    EXPECT_EQ (prompt.getTextField().getText(), "New Bank");
    typeIntoPrompt ("Keys");
    answer (prompt, true);

    const auto keys = userPresets.getChildFile ("Keys");
    ASSERT_TRUE (keys.isDirectory());
    juce::StringArray made;
    for (const auto& folder : keys.findChildFiles (juce::File::findDirectories, false))
        made.add (folder.getFileName());
    // The order in which a directory is listed is not guaranteed, so the names are sorted before
    // the comparison.
    made.sort (false);
    EXPECT_EQ (made, (juce::StringArray { "Bass", "Brass", "FX", "Keyboards", "Leads", "Other", "Pads", "Strings", "Synth" }));
    EXPECT_TRUE (namesOf (page->getBankList()).contains ("Keys"));
    EXPECT_EQ (selectedName (page->getBankList()), "Sarvik"); // listed, not selected

    auto& confirm = page->getConfirmDialog();
    // Counted after "Keys" was made, so any difference inside the loop comes from a refused name.
    const auto bankCount = userPresets.getNumberOfChildFiles (juce::File::findDirectories);
    // An empty name, the two relative folder names, and a name made only of characters that
    // Windows forbids in file names. Each must bring up the notice and leave the number of bank
    // folders unchanged.
    for (const juce::String name : { "", ".", "..", ":?*" })
    {
        clickButton (Page::newBankId);
        typeIntoPrompt (name);
        answer (prompt, true);
        EXPECT_EQ (userPresets.getNumberOfChildFiles (juce::File::findDirectories), bankCount) << name;
        // ASSERT rather than EXPECT, because the rest of the round reads and answers this dialog.
        ASSERT_TRUE (confirm.isVisible()) << name;
        EXPECT_EQ (confirm.getMessageLabel().getText(), "This name can't be used for a bank.");
        EXPECT_EQ (confirm.getTitleLabel().getText(), "New Bank");
        answer (confirm, true);
    }

    // A usable name the library still cannot make.
    userPresets.getChildFile ("Blocked").replaceWithText ("a file, not a folder");
    // The plain file just written occupies the path, so a folder called "Blocked" cannot be
    // created even though the name itself is acceptable.
    clickButton (Page::newBankId);
    typeIntoPrompt ("Blocked");
    answer (prompt, true);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Maximum number of banks reached (128)");
    answer (confirm, true);

    // Cancel makes nothing.
    clickButton (Page::newBankId);
    typeIntoPrompt ("Never");
    answer (prompt, false);
    EXPECT_FALSE (userPresets.getChildFile ("Never").exists());
}

TEST_F (PresetEditorPage, DeletingTheFirstBankSelectsTheNewFirstAnotherTheOneAbove)
{
    // Only user banks, so that the first can go.
    folders::getFactoryPresetsFolder().getChildFile ("Sarvik").deleteRecursively();
    writePreset (folders::getUserPresetsFolder(), "Alpha/Leads", "Alpha Lead");
    // The bank was removed and another added directly on disk, so the page has to be shown again
    // before its lists match.
    page->prepareToShow();
    ASSERT_EQ (namesOf (page->getBankList()), (juce::StringArray { "Alpha", "Studio", "User" }));

    auto& confirm = page->getConfirmDialog();
    clickRow (page->getBankList(), "Alpha");
    clickButton (Page::deleteBankId);
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to delete all presets in this bank?");
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Delete Bank");
    answer (confirm, false);
    EXPECT_TRUE (folders::getUserPresetsFolder().getChildFile ("Alpha").isDirectory());

    clickButton (Page::deleteBankId);
    answer (confirm, true);
    EXPECT_FALSE (folders::getUserPresetsFolder().getChildFile ("Alpha").exists());
    // A deleted bank is moved with its category folders intact under "files", and a matching
    // record named after the bank goes under "info".
    EXPECT_TRUE (quarn::Trash::getTrashFolder().getChildFile ("files/Alpha/Leads/Alpha Lead.lumivane2preset").existsAsFile());
    EXPECT_TRUE (quarn::Trash::getTrashFolder().getChildFile ("info/Alpha.trashinfo").existsAsFile());
    EXPECT_EQ (namesOf (page->getBankList()), (juce::StringArray { "Studio", "User" }));
    // "Alpha" was row 0, so there is no row above it and the new row 0, "Studio", is selected.
    // Deleting "User" from row 1 further down selects row 0 above it.
    EXPECT_EQ (selectedName (page->getBankList()), "Studio");
    EXPECT_EQ (manager().getCurrentBank(), "Studio");

    // The Delete key in the bank list asks the same question.
    clickRow (page->getBankList(), "User");
    // The key goes to whatever has the focus, so the row click just before it is needed to put the
    // focus in the bank list.
    ui->key (juce::KeyPress (juce::KeyPress::deleteKey));
    answer (confirm, true);
    EXPECT_EQ (namesOf (page->getBankList()), juce::StringArray { "Studio" });
    EXPECT_EQ (selectedName (page->getBankList()), "Studio");
    EXPECT_EQ (manager().getCurrentBank(), "Studio");
    EXPECT_EQ (namesOf (page->getPresetList()), (juce::StringArray { "Glass Pad", "Warm Pad" }));
}

TEST_F (PresetEditorPage, TheBankAskedAboutIsTheOneDeleted)
{
    clickRow (page->getBankList(), "Studio");
    clickButton (Page::deleteBankId);
    // Meanwhile the selection moves to the factory bank, which a deletion must never touch.
    manager().selectBankByIndex (0);
    // The selection was changed through the manager and not by a click, so the lists are refreshed
    // to show it. The dialog opened for "Studio" is still waiting for its answer.
    page->refreshLists();
    ASSERT_EQ (selectedName (page->getBankList()), "Sarvik");
    // If the page looked up the selected bank only now, it would act on "Sarvik" and "Studio"
    // would survive. The bank must be remembered from when the question was asked.
    answer (page->getConfirmDialog(), true);
    EXPECT_FALSE (folders::getUserPresetsFolder().getChildFile ("Studio").exists());
    EXPECT_TRUE (folders::getFactoryPresetsFolder().getChildFile ("Sarvik").isDirectory());

    // A factory bank is not deleted, and the selection stays.
    clickRow (page->getBankList(), "Sarvik");
    clickButton (Page::deleteBankId);
    // The question is asked for a factory bank too, and it is the confirmed deletion that has no
    // effect.
    answer (page->getConfirmDialog(), true);
    EXPECT_TRUE (folders::getFactoryPresetsFolder().getChildFile ("Sarvik").isDirectory());
    EXPECT_EQ (selectedName (page->getBankList()), "Sarvik");
}

TEST_F (PresetEditorPage, AProgramChangeBetweenDeleteAndOkStillTrashesTheNamedPreset)
{
    clickRow (page->getBankList(), "Studio");
    clickRow (page->getCategoryList(), "All");
    clickRow (page->getPresetList(), "Glass Pad");
    ASSERT_EQ (manager().getCurrentPresetName(), "Glass Pad");

    clickButton (Page::deletePresetId);
    auto& confirm = page->getConfirmDialog();
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to delete 'Glass Pad'?");
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Delete");

    // Programs count through the listed presets from 0, so 1 is "Warm Pad". This stands for a host
    // changing the program while the dialog is open.
    manager().setCurrentProgram (1);
    ASSERT_EQ (manager().getCurrentPresetName(), "Warm Pad");
    answer (confirm, true);

    const auto pads = folders::getUserPresetsFolder().getChildFile ("Studio/Pads");
    EXPECT_FALSE (pads.getChildFile ("Glass Pad.lumivane2preset").exists());
    EXPECT_TRUE (pads.getChildFile ("Warm Pad.lumivane2preset").existsAsFile());
    // A single preset goes to the trash under its bare file name, without bank or category
    // folders, and its record appends ".trashinfo" to the complete name including the extension.
    EXPECT_TRUE (quarn::Trash::getTrashFolder().getChildFile ("files/Glass Pad.lumivane2preset").existsAsFile());
    EXPECT_TRUE (quarn::Trash::getTrashFolder().getChildFile ("info/Glass Pad.lumivane2preset.trashinfo").existsAsFile());
    EXPECT_EQ (namesOf (page->getPresetList()), juce::StringArray { "Warm Pad" });
    EXPECT_EQ (selectedName (page->getPresetList()), "Warm Pad");

    // The Delete key deletes the current preset, whichever row is selected.
    writePreset (folders::getUserPresetsFolder(), "Studio/Pads", "Other Pad");
    page->refreshLists();
    // Besides loading the preset, the click gives the preset list the focus that the key press
    // below needs.
    clickRow (page->getPresetList(), "Other Pad");
    manager().setCurrentProgram (1); // "Warm Pad"
    // Moves the highlight to "Other Pad" without loading it, so the selected row and the current
    // preset now differ. The question must name "Warm Pad".
    page->getPresetList().selectRow (0);
    ui->key (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to delete 'Warm Pad'?");
    answer (confirm, true);
    EXPECT_FALSE (pads.getChildFile ("Warm Pad.lumivane2preset").exists());
    EXPECT_TRUE (pads.getChildFile ("Other Pad.lumivane2preset").existsAsFile());
}

TEST_F (PresetEditorPage, ChoosersStartInHomeAndProposeTheWrittenNames)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_EQ (manager().getCurrentBank(), "Sarvik");

    clickButton (Page::exportBankId);
    ASSERT_TRUE (chooser.isOpen());
    EXPECT_EQ (chooser.last().title, "Bank export to...");
    EXPECT_EQ (chooser.last().initialFile, home.getChildFile ("Sarvik.lumivane2bank"));
    EXPECT_EQ (chooser.last().patterns, "*.lumivane2bank");
    EXPECT_NE (chooser.last().flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_EQ (chooser.last().parent, page->getTopLevelComponent()); // the plug-in's window owns it
    const auto archive = home.getChildFile ("exported/Sarvik.lumivane2bank");
    // The scripted answer just hands over a path, so the target folder is created here first.
    archive.getParentDirectory().createDirectory();
    chooser.choose (archive);
    EXPECT_TRUE (archive.existsAsFile());

    // A cancelled chooser changes nothing.
    clickButton (Page::importBankId);
    EXPECT_EQ (chooser.last().title, "Bank import");
    EXPECT_EQ (chooser.last().initialFile, home);
    EXPECT_NE (chooser.last().flags & juce::FileBrowserComponent::openMode, 0);
    chooser.cancel();
    // The three banks are "Sarvik", "Studio" and "User", as at the start.
    EXPECT_EQ (namesOf (page->getBankList()).size(), 3);

    clickButton (Page::importBankId);
    chooser.choose (archive);
    // An imported bank becomes a user bank. Its name is already taken by the factory bank, so it
    // gets the suffix "-1", and its three presets come along in their category folders.
    EXPECT_EQ (namesOf (page->getBankList()), (juce::StringArray { "Sarvik", "Sarvik-1", "Studio", "User" }));
    EXPECT_EQ (folders::getUserPresetsFolder().getChildFile ("Sarvik-1").findChildFiles (juce::File::findFiles, true, "*.lumivane2preset").size(), 3);

    clickButton (Page::exportPresetId);
    EXPECT_EQ (chooser.last().title, "Preset export to...");
    // The proposed name is still "Bright Lead", so importing a bank has not changed the current
    // preset.
    EXPECT_EQ (chooser.last().initialFile, home.getChildFile ("Bright Lead.lumivane2preset"));
    EXPECT_EQ (chooser.last().patterns, "*.lumivane2preset");
    const auto exported = home.getChildFile ("exported/Bright Lead.lumivane2preset");
    chooser.choose (exported);
    EXPECT_TRUE (exported.loadFileAsString().contains ("lumivane2_preset"));

    // A second chooser replaces the first: the first one's answer never arrives.
    clickButton (Page::importPresetId);
    EXPECT_EQ (chooser.last().title, "Preset import");
    clickButton (Page::importPresetId);
    // Six requests so far: one bank export, two bank imports, one preset export and two preset
    // imports. The cancelled and the replaced ones count as well.
    EXPECT_EQ (chooser.requests.size(), 6u);
    chooser.choose (exported);
    EXPECT_TRUE (folders::getUserPresetsFolder().getChildFile ("User/Imported/Bright Lead.lumivane2preset").existsAsFile());
    // Counting the whole "User" bank would also reveal a second copy stored under another name or
    // category.
    EXPECT_EQ (folders::getUserPresetsFolder().getChildFile ("User").findChildFiles (juce::File::findFiles, true, "*.lumivane2preset").size(), 1);

    // A page that is gone hears nothing.
    clickButton (Page::importPresetId);
    // The driver refers to the page and so goes first. Destroying the page with a chooser open
    // must close that chooser, and a later answer then finds no receiver, which choose reports as
    // false.
    ui.reset();
    page.reset();
    EXPECT_FALSE (chooser.isOpen());
    EXPECT_FALSE (chooser.choose (exported));
}

TEST_F (PresetEditorPage, InitModRestoresTheDefaultMatrixInEveryVoiceAsOneUndoStep)
{
    // Puts a single route into source row 3 and leaves the other rows at their initial state,
    // giving a matrix to compare before and after the reset.
    quarn::ModulationMatrix::SourceTable changed {};
    changed[3].routes = { { 5, 0.7, true, true } };
    h.processor().setModulationSources (changed);
    // 40 differs from all four defaults, 14 to 17, so both the reset and its undo are visible in
    // the values.
    for (const char* id : { "MM0 cc", "MM1 cc", "MM2 cc", "MM3 cc" })
        setPlain (h.processor(), id, 40.0f);
    // The order matters: the values of 40 are first pushed into the state tree and only then is
    // the history cleared. They become the baseline to which an undo returns.
    h.processor().getValueTreeState().copyState();
    h.processor().getUndoManager().clearUndoHistory();
    // Created after the setup so that the gestures it counts come from the button and not from the
    // assignments above.
    HostRecorder recorder (h.processor());

    clickButton (Page::initModId);
    auto& confirm = page->getConfirmDialog();
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Initialize the Modulation Matrix?");
    // The title carries the whole question here, so the message takes no height.
    EXPECT_EQ (confirm.getMessageHeight(), 0);
    answer (confirm, false);
    EXPECT_EQ (h.processor().getModulationSources()[3].routes.size(), 1u);

    clickButton (Page::initModId);
    answer (confirm, true);

    quarn::ModulationMatrix::SourceTable defaults;
    quarn::ModulationMatrix::makeDefaultSources (defaults);
    auto& voices = h.processor().getSynth().getInstrument().getVoiceManager();
    // Checks the matrices the voices hold, not just the processor's table, because a reset that
    // missed a voice would be heard only when that voice plays.
    for (int v = 0; v < 16; ++v)
        for (size_t row = 0; row < defaults.size(); ++row)
        {
            const auto routes = voices.getVoice (v).getMatrix().getSources()[row].routes;
            // Sizes are asserted before the inner loop, since it uses one index for both route
            // lists.
            ASSERT_EQ (routes.size(), defaults[row].routes.size()) << "voice " << v << " row " << row;
            for (size_t r = 0; r < routes.size(); ++r)
            {
                EXPECT_EQ (routes[r].destination_index, defaults[row].routes[r].destination_index);
                EXPECT_EQ (routes[r].mod_intensity, defaults[row].routes[r].mod_intensity);
                EXPECT_EQ (routes[r].enabled, defaults[row].routes[r].enabled);
            }
        }

    // The value rises by one per parameter through the post-increment below: "MM0 cc" expects 14,
    // "MM1 cc" 15, "MM2 cc" 16 and "MM3 cc" 17.
    float expected = 14.0f;
    for (const char* id : { "MM0 cc", "MM1 cc", "MM2 cc", "MM3 cc" })
    {
        auto& p = param (h.processor(), id);
        EXPECT_EQ (p.convertFrom0to1 (p.getValue()), expected++) << id;
        // Exactly one begin and one end per parameter, so a host sees each reset as one complete
        // gesture.
        EXPECT_EQ (recorder.gestureBegins (p.getParameterIndex()), 1) << id;
        EXPECT_EQ (recorder.gestureEnds (p.getParameterIndex()), 1) << id;
    }

    // Flushes the reset values into the state tree first, so the undo has them to revert. One key
    // press then has to restore all four parameters, which it can do only if they share a
    // transaction.
    h.processor().getValueTreeState().copyState();
    h.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    for (const char* id : { "MM0 cc", "MM1 cc", "MM2 cc", "MM3 cc" })
        EXPECT_EQ (param (h.processor(), id).convertFrom0to1 (param (h.processor(), id).getValue()), 40.0f) << id;
}

TEST_F (PresetEditorPage, InitLoadsTheInitialSoundAfterTheQuestion)
{
    clickButton (Page::initId);
    auto& confirm = page->getConfirmDialog();
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Initialize the Preset?");
    answer (confirm, false);
    EXPECT_EQ (manager().getCurrentPresetName(), "Bright Lead");

    clickButton (Page::initId);
    answer (confirm, true);
    EXPECT_EQ (manager().getCurrentPresetName(), "INIT");
    // The initial sound has no entry in the library, so no row matches it and the buttons for the
    // current preset are hidden.
    EXPECT_EQ (selectedName (page->getPresetList()), "<none>");
    EXPECT_FALSE (exportAndDeleteShown());
}

TEST_F (PresetEditorPage, RepaintsReadNoFolderAndTheDiskIsReadAtTheNextShowing)
{
    // Keeps a copy of the names, because the list itself changes when the page is shown again.
    const auto rows = namesOf (page->getPresetList());
    writePreset (folders::getFactoryPresetsFolder(), "Sarvik/Leads", "Added Lead");
    // Painting happens often, so it must work from the names in memory. The preset added just
    // before would show up in the list if a repaint read the folder.
    for (int i = 0; i < 100; ++i)
        page->createComponentSnapshot (page->getLocalBounds());
    EXPECT_EQ (namesOf (page->getPresetList()), rows);
    EXPECT_EQ (page->getPresetList().getModel()->getNumRows(), rows.size());

    page->prepareToShow();
    EXPECT_TRUE (namesOf (page->getPresetList()).contains ("Added Lead"));
    EXPECT_EQ (page->getPresetList().getModel()->getNumRows(), rows.size() + 1);
}

TEST_F (PresetEditorPage, AClickLoadsTheClickedNameWhereverItIsNowOrRefreshesWhenItIsGone)
{
    ASSERT_EQ (namesOf (page->getPresetList()), (juce::StringArray { "Bright Lead", "Deep Bass", "Soft Lead" }));

    // A preset added on disk before the clicked one moves it down a place.
    writePreset (folders::getFactoryPresetsFolder(), "Sarvik/Bass", "Another Bass");
    // On disk the order is now "Another Bass", "Bright Lead", "Deep Bass", "Soft Lead", while the
    // page still shows "Soft Lead" in row 2. Loading by row number would give "Deep Bass" at
    // -12.00 dB, so the name has to be looked up again.
    clickRow (page->getPresetList(), "Soft Lead");
    EXPECT_EQ (manager().getCurrentPresetName(), "Soft Lead");
    EXPECT_EQ (param (h.processor(), "MASTER level").getCurrentValueAsText(), "-9.00 dB");
    EXPECT_TRUE (namesOf (page->getPresetList()).contains ("Another Bass"));

    // One removed on disk loads nothing; the list shows what is there.
    folders::getFactoryPresetsFolder().getChildFile ("Sarvik/Bass/Deep Bass.lumivane2preset").deleteFile();
    // Lets a repaint go by after the deletion. The outdated row must still be listed, or there
    // would be nothing for the next step to click.
    page->getPresetList().repaint();
    UiDriver::pump();
    clickRow (page->getPresetList(), "Deep Bass");
    // The failed lookup leaves the loaded preset as it was and only refreshes the list, which then
    // drops the missing name.
    EXPECT_EQ (manager().getCurrentPresetName(), "Soft Lead");
    EXPECT_FALSE (namesOf (page->getPresetList()).contains ("Deep Bass"));
}
