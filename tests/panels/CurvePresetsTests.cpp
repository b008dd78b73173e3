/*
 * Works the curve browser the way a user does, through clicks, keys, dialogs and a scripted file
 * chooser, and checks the results in three places: the files on disk, the curve the LFO's voices
 * hold, and the choices handed to the panel. Most behaviour sits in one table of cases that share
 * a single fixture, and reset() puts folders, curve, history and browser back before each. Files
 * written directly by a case are unknown to the browser until its lists are refreshed or a
 * category is picked.
 */
#include "CurveChecks.h"
#include "PanelHost.h"
#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "content/Trash.h"
#include "support/ScriptedFileChooser.h"
#include "support/UiSnapshot.h"
#include "ui/panels/LfoPanel.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumivane::test;
using quarn::PresetManager;
using quarn::V2AlertDialog;

namespace
{
const juce::String ext (quarn::ContentFolders::curveExtension);
constexpr int lfoIndex = 0;

// A file that cannot be read gives an empty block and no failure, so two missing files would
// compare as equal.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// The browser over the first LFO panel, laid out as on the modulation page, in an empty user
// curves folder; the panel's curve choices are recorded on their way to it.
struct CurveBrowser : ::testing::Test
{
    EditorHarness h;
    PanelHost<quarn::V2Lfo> lfo { h, 575, 166, lfoIndex };
    ScriptedFileChooser chooser;
    std::unique_ptr<UiDriver> ui, dialogs;
    juce::File curves = quarn::ContentFolders::getUserCurvesFolder();
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("curve-browser-tests");
    std::vector<std::pair<juce::String, juce::String>> handed;

    CurveBrowser()
    {
        // Setting the height does not lay the panel out again by itself, so resized() has to
        // follow.
        lfo->referenceHeight = 236;
        lfo->resized();
        ui = std::make_unique<UiDriver> (lfo.parent);
        // The dialogs appear over the whole editor window, not inside the panel, and need a driver
        // of their own.
        dialogs = std::make_unique<UiDriver> (*h.editor);
        // The panel's own handler is kept and called after recording. Without that call a chosen
        // curve would be noted here but never reach the engine.
        auto toPanel = browser().onCurveSelected;
        browser().onCurveSelected = [this, toPanel] (const juce::String& category, const juce::String& name) {
            handed.emplace_back (category, name);
            toPanel (category, name);
        };
    }

    // Removes the scratch folder only; user curves and trash stay until the next reset().
    ~CurveBrowser() override
    {
        dialogs.reset();
        ui.reset();
        scratch.deleteRecursively();
    }

    // A fresh start: no user curves, an empty trash, the browser just opened.
    void reset()
    {
        // A case that failed halfway may have left a dialog open, which would get in the way of
        // the next one.
        for (auto* d : { &browser().getConfirmDialog(), &browser().getSaveDialog(), &browser().getRenameDialog() })
            d->setVisible (false);
        curves.deleteRecursively();
        quarn::Trash::getTrashFolder().deleteRecursively();
        scratch.deleteRecursively();
        scratch.createDirectory();
        handed.clear();
        lfo->getCurveEditor().setCurve (PresetManager::loadCurve ("Defaults", "Sine"));
        // Waiting parameter values are written to the tree before the history is cleared, so they
        // cannot become undo steps afterwards.
        h.processor().getValueTreeState().copyState();
        h.processor().getUndoManager().clearUndoHistory();
        // The button toggles the browser. If it is open, one press closes it, and the next opens
        // it afresh on the folders just emptied.
        if (browser().isVisible())
            press (lfo->getCurveButton());
        press (lfo->getCurveButton());
    }

    quarn::V2CurvePresets& browser() { return lfo->getCurvePresets(); }

    void press (juce::Component& button) { ui->click (ui->centreOf (button)); }
    void clickRow (quarn::ListBox& list, int row)
    {
        // The row's position shifts with scrolling, so it is read only after the row has been
        // brought into view.
        list.scrollToEnsureRowIsOnscreen (row);
        ui->click (ui->pointIn (list, list.getRowPosition (row, true).getCentre().toFloat()));
    }
    void selectCategory (const juce::String& name) { clickRow (browser().getCategoryList(), PresetManager::getCurveCategories().indexOf (name)); }
    // Looks the name up in the list's current items, so a curve file has to be written before its
    // category is picked. A missing name ends only this helper; the calling case goes on.
    void clickCurve (const juce::String& name)
    {
        browser().getCurveList().updateContent();
        const int row = browser().getCurveModel().items.indexOf (name);
        ASSERT_GE (row, 0) << name;
        clickRow (browser().getCurveList(), row);
    }
    void key (int code)
    {
        // The keys are meant for the list, so it must have the focus first.
        browser().getCurveList().grabKeyboardFocus();
        ui->key (juce::KeyPress (code));
    }

    // Answers the dialog that shows, with Ok or Cancel, after typing text into a prompt.
    void answer (V2AlertDialog& dialog, bool ok, const juce::String* text = nullptr)
    {
        ASSERT_TRUE (dialog.isVisible());
        if (text != nullptr)
            dialog.getTextField().setText (*text);
        dialogs->click (dialogs->centreOf (ok ? dialog.getOkButton() : dialog.getCancelButton()));
        // Only the save and rename prompts must be gone after their button is pressed. The confirm
        // dialog is exempt here, so a case that needs it closed checks that itself.
        EXPECT_FALSE (dialog.isVisible() && &dialog != &browser().getConfirmDialog());
    }
    void answerWith (V2AlertDialog& dialog, const juce::String& text) { answer (dialog, true, &text); }

    // The names come in the fixed order of this list, whatever the layout on screen, so a case can
    // compare one string.
    juce::String shownButtons()
    {
        juce::StringArray shown;
        for (auto* b : { &browser().getRenameButton(), &browser().getImportButton(), &browser().getExportButton(), &browser().getSaveButton(),
                         &browser().getDeleteButton() })
            if (b->isVisible())
                shown.add (b->getButtonText());
        return shown.joinIntoString (" ");
    }

    juce::File userCurve (const juce::String& name) { return curves.getChildFile (name + ext); }
    // Goes straight through the preset manager, past the browser and its confirmation, and
    // replaces a user curve of the same name.
    juce::File writeCurve (const juce::String& name, const char* builtIn)
    {
        EXPECT_TRUE (h.processor().getPresetManager().saveCurvePreset (name, PresetManager::loadCurve ("Defaults", builtIn)));
        return userCurve (name);
    }
    juce::StringArray userFiles()
    {
        juce::StringArray names;
        // Searches subfolders and takes files of every kind, so a leftover temporary or backup
        // file shows up too. Sorting makes the result independent of the order the file system
        // gives.
        for (const auto& f : curves.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }

    ::testing::AssertionResult lfoHolds (const char* builtIn)
    {
        const auto table = lengthSum (voiceCurve (h.processor(), CurveTarget::lfoCurve, lfoIndex, 0));
        return allVoicesHold (h.processor(), CurveTarget::lfoCurve, lfoIndex,
                              engineForm (CurveTarget::lfoCurve, PresetManager::loadCurve ("Defaults", builtIn), table));
    }

    juce::String message() { return browser().getConfirmDialog().getMessageLabel().getText(); }
    juce::String title() { return browser().getConfirmDialog().getTitleLabel().getText(); }
};
} // namespace

TEST_F (CurveBrowser, ChoosesSavesImportsExportsRenamesAndDeletesCurves)
{
    auto& b = browser();
    struct Case
    {
        const char* name;
        std::function<void()> run;
    };

    // An ASSERT inside a case returns from that lambda only, so the remaining cases still run.
    const std::vector<Case> cases {
        { "opening selects Defaults and shows only Save",
          [&] {
              writeCurve ("Mine", "Saw");
              selectCategory ("User");
              clickCurve ("Mine");
              // The first press closes the browser and the second opens it again. The User
              // category and the row chosen before must not survive this.
              press (lfo->getCurveButton());
              press (lfo->getCurveButton());
              EXPECT_EQ (b.getSelectedCategory(), "Defaults");
              EXPECT_EQ (b.getCurveList().getSelectedRow (0), -1);
              EXPECT_EQ (shownButtons(), "Save");
          } },
        { "an empty User shows Import and Save, a filled one all five",
          [&] {
              selectCategory ("User");
              EXPECT_EQ (shownButtons(), "Import Save");
              writeCurve ("Mine", "Saw");
              // The file was written behind the browser's back, so the buttons change only after
              // the lists are read again.
              b.refreshLists();
              EXPECT_EQ (shownButtons(), "Rename Import Export Save Delete");
          } },
        { "a chosen curve reaches every voice with no undo step",
          [&] {
              clickCurve ("Saw");
              // Exactly one entry is expected, so a click that handed the curve over twice would
              // fail.
              EXPECT_EQ (handed, (decltype (handed) { { "Defaults", "Saw" } }));
              EXPECT_TRUE (lfoHolds ("Saw"));
              EXPECT_FALSE (h.processor().getUndoManager().canUndo());
              EXPECT_TRUE (b.isVisible()) << "the browser stays open";
          } },
        { "Save writes name.lumivane2curve, replacing only after a confirmation",
          [&] {
              press (b.getSaveButton());
              EXPECT_FALSE (b.getSaveButton().getToggleState());
              EXPECT_EQ (b.getSaveDialog().getTextField().getText(), h.processor().getPresetManager().getCurrentPresetName());
              answerWith (b.getSaveDialog(), "Mine");
              EXPECT_EQ (PresetManager::loadCurve ("User", "Mine"), b.getCurveToSave());

              // Puts a different curve under the same name. The panel still holds Sine, so Cancel
              // has to leave the Linear bytes and Ok has to bring the panel's curve back; with
              // equal contents neither check would show anything.
              writeCurve ("Mine", "Linear");
              const auto before = bytesOf (userCurve ("Mine"));
              press (b.getSaveButton());
              answerWith (b.getSaveDialog(), "Mine");
              EXPECT_EQ (message(), "Confirm to replace?");
              EXPECT_EQ (title(), "Replace Preset");
              answer (b.getConfirmDialog(), false);
              EXPECT_EQ (bytesOf (userCurve ("Mine")), before) << "Cancel keeps it";

              press (b.getSaveButton());
              answerWith (b.getSaveDialog(), "Mine");
              answer (b.getConfirmDialog(), true);
              EXPECT_EQ (PresetManager::loadCurve ("User", "Mine"), b.getCurveToSave());
              EXPECT_EQ (userFiles(), juce::StringArray ("Mine" + ext));
          } },
        { "importing A beside A and A-1 writes A-2 and hands it to the panel",
          [&] {
              // The existing curves are Linear and the imported one is Saw, so the voices show
              // which file was really handed over.
              writeCurve ("A", "Linear");
              writeCurve ("A-1", "Linear");
              const auto source = scratch.getChildFile ("A" + ext);
              PresetManager::writeCurveFile ("A", PresetManager::loadCurve ("Defaults", "Saw"))->writeTo (source);
              selectCategory ("User");
              press (b.getImportButton());
              EXPECT_FALSE (b.getImportButton().getToggleState()) << "switched off before the chooser ends";
              ASSERT_TRUE (chooser.isOpen());
              EXPECT_EQ (chooser.last().title, "Curve import");
              EXPECT_EQ (chooser.last().initialFile, PresetManager::getCommonDataFolder());
              EXPECT_EQ (chooser.last().patterns, "*" + ext);
              chooser.choose (source);
              EXPECT_TRUE (userCurve ("A-2").existsAsFile());
              EXPECT_EQ (handed, (decltype (handed) { { "User", "A-2" } }));
              EXPECT_TRUE (lfoHolds ("Saw"));
          } },
        { "an invalid or unreadable import writes nothing, says so and keeps the curve",
          [&] {
              selectCategory ("User");
              const auto notXml = scratch.getChildFile ("Bad" + ext), notACurve = scratch.getChildFile ("Other" + ext);
              notXml.replaceWithText ("not a curve");
              notACurve.replaceWithText ("<lumivane2_preset/>");
              // Four ways to fail: text that is not XML, XML with another root element, a file
              // that does not exist, and a folder. Each message is answered before the next round,
              // so the dialog seen belongs to the current file.
              for (const auto& file : { notXml, notACurve, scratch.getChildFile ("Missing" + ext), scratch })
              {
                  press (b.getImportButton());
                  chooser.choose (file);
                  EXPECT_TRUE (b.getConfirmDialog().isVisible()) << file.getFileName();
                  EXPECT_TRUE (message().startsWith ("Could not import")) << message();
                  answer (b.getConfirmDialog(), true);
              }
              EXPECT_TRUE (userFiles().isEmpty());
              EXPECT_TRUE (handed.empty());
              EXPECT_TRUE (lfoHolds ("Sine"));

              press (b.getImportButton());
              chooser.cancel();
              EXPECT_FALSE (b.getConfirmDialog().isVisible()) << "a cancelled chooser says nothing";
          } },
        { "the Delete key does nothing in Defaults",
          [&] {
              // The user curve has the same name as the built-in one. A delete that went by name
              // alone and ignored the category would hit this file.
              writeCurve ("Sine", "Saw");
              clickCurve ("Sine");
              key (juce::KeyPress::deleteKey);
              key (juce::KeyPress::backspaceKey);
              EXPECT_FALSE (b.getConfirmDialog().isVisible());
              EXPECT_TRUE (userCurve ("Sine").existsAsFile());
          } },
        { "the Delete key in User trashes the file with its .trashinfo",
          [&] {
              writeCurve ("Mine", "Saw");
              writeCurve ("Other", "Saw");
              selectCategory ("User");
              clickCurve ("Mine");
              key (juce::KeyPress::deleteKey);
              EXPECT_EQ (message(), "Confirm to delete 'Mine'?");
              answer (b.getConfirmDialog(), true);
              EXPECT_EQ (userFiles(), juce::StringArray ("Other" + ext));
              const auto trash = quarn::Trash::getTrashFolder();
              // The trash keeps the file and its record in separate folders, and the record's name
              // is the full file name with .trashinfo added.
              EXPECT_TRUE (trash.getChildFile ("files/Mine" + ext).existsAsFile());
              EXPECT_TRUE (trash.getChildFile ("info/Mine" + ext + ".trashinfo").existsAsFile());
              EXPECT_EQ (b.getCurveList().getSelectedRow (0), -1);

              clickCurve ("Other");
              press (b.getDeleteButton());
              answer (b.getConfirmDialog(), false);
              EXPECT_EQ (userFiles(), juce::StringArray ("Other" + ext)) << "Cancel keeps it";
          } },
        { "renaming to its own name leaves the file byte for byte",
          [&] {
              const auto before = bytesOf (writeCurve ("Mine", "Saw"));
              selectCategory ("User");
              clickCurve ("Mine");
              press (b.getRenameButton());
              // The prompt starts with the current name and is accepted unchanged, so source and
              // target are the same file. Deleting the target before moving the source would lose
              // the curve.
              EXPECT_EQ (b.getRenameDialog().getTextField().getText(), "Mine");
              answer (b.getRenameDialog(), true);
              EXPECT_EQ (message(), "Overwrite existing 'Mine'?");
              answer (b.getConfirmDialog(), true);
              EXPECT_EQ (bytesOf (userCurve ("Mine")), before);
              EXPECT_FALSE (b.getConfirmDialog().isVisible());
          } },
        { "renaming onto another curve replaces it, onto a new name moves it",
          [&] {
              // A and B hold different curves, so B having A's bytes proves that it was replaced,
              // and that the file was moved without being rewritten.
              const auto a = bytesOf (writeCurve ("A", "Saw"));
              writeCurve ("B", "Linear");
              selectCategory ("User");
              clickCurve ("A");
              press (b.getRenameButton());
              answerWith (b.getRenameDialog(), "B");
              EXPECT_EQ (title(), "Replace");
              answer (b.getConfirmDialog(), true);
              EXPECT_EQ (userFiles(), juce::StringArray ("B" + ext));
              EXPECT_EQ (bytesOf (userCurve ("B")), a);

              clickCurve ("B");
              press (b.getRenameButton());
              // No confirmation is answered here. Where the file system ignores case, b already
              // seems to exist as B, and yet this must count as a plain rename and not as
              // replacing another curve.
              answerWith (b.getRenameDialog(), "b");
              EXPECT_EQ (userFiles(), juce::StringArray ("b" + ext)) << "a change of case renames";
              EXPECT_EQ (bytesOf (userCurve ("b")), a);
          } },
        { "an empty or hidden name is refused with a message",
          [&] {
              writeCurve ("Mine", "Saw");
              selectCategory ("User");
              // The curve is selected again for each name, and after each refusal the folder must
              // still hold just the one file.
              for (const juce::String name : { "", ".hidden" })
              {
                  clickCurve ("Mine");
                  press (b.getRenameButton());
                  answerWith (b.getRenameDialog(), name);
                  EXPECT_TRUE (b.getConfirmDialog().isVisible()) << name;
                  EXPECT_EQ (b.getConfirmDialog().getDialogType(), 0);
                  answer (b.getConfirmDialog(), true);
                  EXPECT_EQ (userFiles(), juce::StringArray ("Mine" + ext));
              }
          } },
        { "export writes a byte-identical copy",
          [&] {
              const auto mine = bytesOf (writeCurve ("Mine", "Square"));
              selectCategory ("User");
              clickCurve ("Mine");
              press (b.getExportButton());
              EXPECT_FALSE (b.getExportButton().getToggleState());
              ASSERT_TRUE (chooser.isOpen());
              EXPECT_EQ (chooser.last().title, "Preset export to...");
              EXPECT_EQ (chooser.last().initialFile, userCurve ("Mine"));
              EXPECT_NE (chooser.last().flags & juce::FileBrowserComponent::saveMode, 0);
              const auto target = scratch.getChildFile ("Out" + ext);
              // The target already exists with other contents, so the comparison fails if the
              // export appends to it or leaves it alone.
              target.replaceWithText ("an older file");
              chooser.choose (target);
              EXPECT_EQ (bytesOf (target), mine);
              EXPECT_FALSE (b.getConfirmDialog().isVisible());
          } },
        { "a name with a dot is handed over whole",
          [&] {
              // The dot belongs to the name. Cutting the file name at its first dot would hand
              // over Soft instead of Soft.v2.
              writeCurve ("Soft.v2", "Saw");
              selectCategory ("User");
              clickCurve ("Soft.v2");
              EXPECT_EQ (handed, (decltype (handed) { { "User", "Soft.v2" } }));
              EXPECT_TRUE (lfoHolds ("Saw"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reset();
        c.run();
    }
}

TEST_F (CurveBrowser, RendersOverTheLfoPanelInItsColour)
{
    // Needed here as well, because reset() is what opens the browser.
    reset();
    writeCurve ("Mine", "Saw");
    selectCategory ("User");
    clickCurve ("Mine");
    const auto image = writeSnapshot (*lfo, "curve-presets-user");
    EXPECT_FALSE (isUniform (image, browser().getBounds()));
    // Both the chosen category and the chosen curve are selected at this point, so two rows are
    // filled.
    EXPECT_GT (countPixels (image, quarn::getThemeColour ("lfo"), 8, browser().getBounds()), 500) << "selected rows in the panel's colour";
    for (auto* button : { &browser().getRenameButton(), &browser().getDeleteButton() })
        EXPECT_TRUE (browser().getLocalBounds().contains (button->getBounds())) << button->getButtonText();

    press (browser().getDeleteButton());
    // Taken from the whole editor window, since the dialog lies outside the panel.
    const auto dialog = writeSnapshot (*h.editor, "curve-presets-delete-dialog");
    EXPECT_FALSE (isUniform (dialog));
}
