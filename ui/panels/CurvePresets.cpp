/*
 * Fills and drives a two-list browser for curve presets: the selected category decides which names
 * the second list shows and which buttons are visible. The list models fetch their names from
 * PresetManager again whenever a list counts its rows, so a change on disk shows after
 * updateContent(). Rename and Delete take the selected name, put their question through a dialog,
 * do the file work in its callback and then recount the rows. A clicked or imported curve leaves
 * through onCurveSelected, which attachTo() points at a curve editor.
 */
#include "ui/panels/CurvePresets.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "content/SafePaths.h"
#include "content/Trash.h"
#include "core/PluginProcessor.h"
#include "spectral/MorphKit.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"

#include <system_error>

namespace quarn
{
namespace
{
    const juce::String curveExtension (ContentFolders::curveExtension);
    const juce::String userCategory ("User");

    // The selection colour replaces the row's stripe; the stripes alternate from row 0, which
    // counts as even.
    void paintRow (int row, juce::Graphics& g, int width, int height, bool selected, juce::Colour selectedColour, const juce::String& text,
                   int textWidth)
    {
        paintBrowserRow (g, width, height, selected ? selectedColour : getThemeColour ((row % 2) != 0 ? "listRowOdd" : "listRowEven"), text, textWidth);
    }
} // namespace

//==============================================================================
int V2CurveCategoryListboxContents::getNumRows()
{
    // Counting is also the refresh: painting reads this cached copy, so items is empty until the
    // list has counted its rows once.
    items = PresetManager::getCurveCategories();
    return items.size();
}

void V2CurveCategoryListboxContents::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    paintRow (row, g, width, height, selected, selectedRowColour, items[row], width);
}

void V2CurveCategoryListboxContents::selectedRowsChanged (int)
{
    // The curve list must recount first, because that refills its names for the new category. The
    // repaint is requested separately, as the names differ even when both categories have the same
    // number of rows.
    owner.getCurveList().updateContent();
    owner.updateButtons();
    owner.getCurveList().repaint();
}

int V2CurveListboxContents::getNumRows()
{
    items = PresetManager::getCurveNames (owner.getSelectedCategory());
    return items.size();
}

// The shortening affects the drawn text alone: items keeps the full name, which clicks and file
// operations work with. The text width ends 10 pixels short of the row.
void V2CurveListboxContents::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A name with a "." in it is listed by the part before the first one.
    paintRow (row, g, width, height, selected, selectedRowColour, getFileBaseName (items[row]), width - 10);
}

void V2CurveListboxContents::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Both checks are needed: calling an empty std::function throws, and a row outside items has
    // no name to pass on.
    if (onItemClicked && juce::isPositiveAndBelow (row, items.size()))
        onItemClicked (items[row], row);
}

void V2CurveListboxContents::deleteKeyPressed (int row)
{
    if (onDeleteKey && juce::isPositiveAndBelow (row, items.size()))
        onDeleteKey (items[row], row);
}

//==============================================================================
V2CurvePresets::V2CurvePresets (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    for (auto* list : { &categoryList, &curveList })
    {
        list->prepareAsBrowserList();
        addAndMakeVisible (*list);
    }

    curveModel.onItemClicked = [this] (const juce::String& name, int) { chooseCurve (name); };
    // Only user curves can be deleted: with a built-in curve selected the key does nothing.
    curveModel.onDeleteKey = [this] (const juce::String&, int) {
        if (getSelectedCategory() == userCategory)
            deleteCurve();
    };

    const std::pair<juce::TextButton*, std::function<void()>> buttons[] {
        { &renameButton, [this] { renameCurve(); } }, { &importButton, [this] { importCurveHandler(); } },
        { &exportButton, [this] { exportCurve(); } }, { &saveButton, [this] { saveCurve(); } },
        { &deleteButton, [this] { deleteCurve(); } },
    };
    for (const auto& [button, handler] : buttons)
    {
        button->setLookAndFeel (&buttonLook);
        // A click switches the button on; its handler switches it off again without a
        // notification, so it behaves like a push button.
        button->setClickingTogglesState (true);
        button->onClick = handler;
        addAndMakeVisible (*button);
    }

    // Added to the editor, so that a dialog covers the whole editor when it shows.
    for (auto* dialog : { &confirmDialog, &saveDialog, &renameDialog })
    {
        if (editor != nullptr)
            editor->addChildComponent (*dialog);
        else
            addChildComponent (*dialog);
    }

    // Gives the button look and both models their first colour; until then a selected row would be
    // painted in the transparent default.
    setAccentColour (getThemeColour ("modTransform"));
}

V2CurvePresets::~V2CurvePresets()
{
    for (auto* button : { &renameButton, &importButton, &exportButton, &saveButton, &deleteButton })
        button->setLookAndFeel (nullptr);
    // Members are destroyed in reverse order, so curveList goes before categoryList. Without its
    // model, categoryList can no longer pass on a selection change that would reach into
    // curveList.
    categoryList.setModel (nullptr);
    curveList.setModel (nullptr);
}

void V2CurvePresets::setAccentColour (juce::Colour colour)
{
    V2ComponentHelper::setAccentColour (colour);
    buttonLook.setColour (juce::TextButton::buttonOnColourId, colour);
    categoryModel.selectedRowColour = colour;
    curveModel.selectedRowColour = colour;
    repaint();
}

// Fetches the names again instead of reading categoryModel.items, so the answer does not depend on
// the list having counted its rows. A row past the end gives an empty string, as juce::StringArray
// does for any index out of range.
juce::String V2CurvePresets::getSelectedCategory() const
{
    const int row = categoryList.getSelectedRow (0);
    if (row < 0)
        return {};
    const auto categories = PresetManager::getCurveCategories();
    return categories[row];
}

// Returns the full name, not the shortened one on screen, and an empty string while nothing is
// selected. Rename, Export and Delete rely on that empty result to stop early.
juce::String V2CurvePresets::selectedCurve() const
{
    const int row = curveList.getSelectedRow (0);
    return row >= 0 ? curveModel.items[row] : juce::String();
}

// Expects the bare name as listed; the extension is added here, so a caller that added it too
// would double it.
juce::File V2CurvePresets::userCurveFile (const juce::String& name) const
{
    return SafePaths::childWithin (ContentFolders::getUserCurvesFolder(), name + curveExtension);
}

void V2CurvePresets::showForCurve (SegmentList list)
{
    curveToSave = std::move (list);
    setVisible (true);
    // The category is selected before the refresh, because the curve rows and the buttons depend
    // on it. Clearing the curve selection keeps Rename, Export and Delete from acting on a row
    // left over from the last opening.
    categoryList.selectRow (0, false, true);
    curveList.deselectAllRows();
    refreshLists();
}

// The lambdas keep references, so toggle and curveEditor must live as long as they can be called,
// and toggle must not be clicked once the browser is gone. onCurveSelected holds one target: a
// second attachTo() sends chosen curves to its own editor instead.
void V2CurvePresets::attachTo (juce::TextButton& toggle, SegmentCurveEditor& curveEditor)
{
    toggle.setClickingTogglesState (true);
    toggle.onClick = [this, &toggle, &curveEditor] {
        // JUCE flips the toggle state before it calls onClick, so this is already the new state.
        if (toggle.getToggleState())
            showForCurve (curveEditor.getSegments());
        else
            setVisible (false);
    };
    onCurveSelected = [&curveEditor] (const juce::String& category, const juce::String& name) {
        curveEditor.setCurve (PresetManager::loadCurve (category, name));
    };
}

void V2CurvePresets::close (juce::TextButton& toggle)
{
    toggle.setToggleState (false, juce::dontSendNotification);
    // The silent switch above does not run the onClick handler, so the hiding has to be done here.
    setVisible (false);
}

void V2CurvePresets::refreshLists()
{
    categoryList.updateContent();
    curveList.updateContent();
    updateButtons();
    categoryList.repaint();
    curveList.repaint();
}

void V2CurvePresets::updateButtons()
{
    const bool user = getSelectedCategory() == userCategory;
    // Rename, Export and Delete appear as soon as one user curve exists, whether or not it is
    // selected, so their handlers must still cope with an empty selection.
    const bool filled = user && ! PresetManager::getCurveNames (userCategory).isEmpty();
    renameButton.setVisible (filled);
    exportButton.setVisible (filled);
    deleteButton.setVisible (filled);
    importButton.setVisible (user);
    saveButton.setVisible (true);
}

void V2CurvePresets::ask (const juce::String& title, const juce::String& question, std::function<void()> onOk)
{
    // confirmDialog serves questions and messages alike, so a cancel callback left on it is
    // cleared before the next use.
    confirmDialog.onCancel = nullptr;
    if (onOk != nullptr)
        confirmDialog.ask (title, question, juce::Colours::palevioletred, std::move (onOk), editor);
    else
        confirmDialog.tell (title, question, juce::Colours::palevioletred, editor);
}

void V2CurvePresets::tell (const juce::String& title, const juce::String& message) { ask (title, message, nullptr); }

void V2CurvePresets::afterFileChange()
{
    curveList.updateContent();
    updateButtons();
    // A rename or delete can shift the rows, and the old row number could then stand for another
    // curve. Clearing the selection keeps a second Delete from hitting that neighbour.
    curveList.deselectAllRows();
}

//==============================================================================
void V2CurvePresets::chooseCurve (const juce::String& name)
{
    if (onCurveSelected)
        onCurveSelected (getSelectedCategory(), name);
}

void V2CurvePresets::saveCurve()
{
    saveButton.setToggleState (false, juce::dontSendNotification);
    saveDialog.setMessage (processor->getPresetManager().getCurrentPresetName(), true);
    // The inner lambda copies name, because it may run after the reference passed to this callback
    // has ended.
    saveDialog.onConfirm = [this] (const juce::String& name) {
        if (PresetManager::curveExists (name))
            ask ("Replace Preset", "Confirm to replace?", [this, name] { storeCurve (name); });
        else
            storeCurve (name);
    };
    saveDialog.show ("Save", editor);
}

void V2CurvePresets::storeCurve (const juce::String& name)
{
    // curveToSave is handed over without being moved out, so Save can store the same curve again
    // under another name.
    if (processor->getPresetManager().saveCurvePreset (name, curveToSave))
    {
        curveList.updateContent();
        updateButtons();
    }
    else
    {
        tell ("Save Preset", "File error while saving.");
    }
}

void V2CurvePresets::renameCurve()
{
    renameButton.setToggleState (false, juce::dontSendNotification);
    // The name is read once and copied into the callback, so a later change of selection cannot
    // redirect the rename.
    const auto oldName = selectedCurve();
    if (oldName.isEmpty())
        return;

    renameDialog.setMessage (oldName, true);
    renameDialog.onConfirm = [this, oldName] (const juce::String& newName) {
        // A hidden file would never be listed again.
        if (newName.isEmpty())
            tell ("Rename", "Please enter a name.");
        else if (newName.startsWithChar ('.'))
            tell ("Rename", "A name must not start with '.'.");
        else if (PresetManager::curveExists (newName))
            ask ("Replace", "Overwrite existing '" + newName + "'?", [this, oldName, newName] { moveCurve (oldName, newName); });
        else
            moveCurve (oldName, newName);
    };
    renameDialog.show ("Rename", editor);
}

void V2CurvePresets::moveCurve (const juce::String& oldName, const juce::String& newName)
{
    // Confirming the dialog with the name unchanged, say "Wave" to "Wave", arrives here through
    // the overwrite question, because that name exists. moved then stays true and no error shows.
    bool moved = true;
    // Onto its own name nothing moves: the file stays as it is.
    if (newName != oldName)
    {
        const auto from = userCurveFile (oldName), to = userCurveFile (newName);
        // The source may have vanished since the list was read, which counts as a failure. Two
        // names that resolve to the same file count as moved without a rename.
        moved = from.existsAsFile() && (from == to || SafePaths::renameReplacing (from, to));
    }

    afterFileChange();
    if (! moved)
        tell ("Rename", "Could not rename '" + oldName + "'.");
}

void V2CurvePresets::deleteCurve()
{
    deleteButton.setToggleState (false, juce::dontSendNotification);
    // The Delete button and the delete key both end here, so the target comes from the selection
    // and not from the row the key reported.
    const auto name = selectedCurve();
    if (name.isEmpty())
        return;

    ask ("Delete", "Confirm to delete '" + name + "'?", [this, name] {
        const auto file = userCurveFile (name);
        // The file is checked after the user has confirmed: if it is gone by then, nothing goes to
        // the trash and the failure message shows.
        const bool deleted = file.existsAsFile() && Trash::moveToTrash (file);
        afterFileChange();
        if (! deleted)
            tell ("Delete", "Could not delete '" + name + "'.");
    });
}

void V2CurvePresets::exportCurve()
{
    const auto name = selectedCurve();
    if (name.isEmpty())
    {
        exportButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    const auto file = userCurveFile (name);
    // The callback holds copies of name and file, so it exports the curve that was selected when
    // Export was pressed.
    fileChooser.open (this,
                      { "Preset export to...", file, "*" + curveExtension,
                        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles },
                      [this, name, file] (const juce::Array<juce::File>& chosen) {
                          if (chosen.isEmpty())
                              return;
                          // copyFileTo() replaces an existing target; choosing the source file
                          // itself succeeds with nothing copied.
                          if (! file.existsAsFile() || ! file.copyFileTo (chosen.getFirst()))
                              tell ("Export", "Could not export '" + name + "'.");
                      });
    exportButton.setToggleState (false, juce::dontSendNotification);
}

void V2CurvePresets::importCurveHandler()
{
    fileChooser.open (this,
                      { "Curve import", PresetManager::getCommonDataFolder(), "*" + curveExtension,
                        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                      [this] (const juce::Array<juce::File>& chosen) {
                          // A cancelled chooser becomes an empty URL, which importCurveFile()
                          // turns down without a message.
                          importCurveFile (chosen.isEmpty() ? juce::URL() : juce::URL (chosen.getFirst()));
                      });
    importButton.setToggleState (false, juce::dontSendNotification);
}

bool V2CurvePresets::importCurveFile (const juce::URL& location)
{
    if (location.isEmpty())
        return false;

    juce::String name;
    if (! processor->getPresetManager().importCurve (location, &name))
    {
        // Nothing was written and the host's curve stays as it is.
        tell ("Import", "Could not import '" + location.getFileName() + "': it is no valid curve preset.");
        return false;
    }

    refreshLists();
    // The category passed on is fixed to the user's, because another one may be selected during
    // the import.
    if (onCurveSelected)
        onCurveSelected (userCategory, name);
    refreshLists();
    return true;
}

//==============================================================================
void V2CurvePresets::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2CurvePresets::resized()
{
    updateLayoutMetrics();
    // With a panel 600 wide and 300 high, a scroll bar of 8 and a font size of 14, half is 292 and
    // a button is (292 - 8) / 4 = 71 wide. The lists end at 272, the button row starts at 272 + 14
    // - 7 = 279, and the four right-hand buttons start at 292, 367, 442 and 517.
    const int half = panelWidth / 2 - 8;
    const int scrollBar = categoryList.getViewport()->getScrollBarThickness();
    const int buttonWidth = (half - scrollBar) / 4;
    const int f = fontSize;

    categoryList.setBounds (0, 0, half - scrollBar, panelHeight - 2 * f);
    curveList.setBounds (half, 0, half, panelHeight - 2 * f);

    const int bottom = curveList.getBottom();
    const int y = bottom + (panelHeight - bottom) / 2 - f / 2;
    saveButton.setBounds (categoryList.getX(), y, buttonWidth, f);
    int x = curveList.getX();
    for (auto* button : { &importButton, &exportButton, &renameButton, &deleteButton })
    {
        button->setBounds (x, y, buttonWidth, f);
        x = button->getRight() + 4;
    }

    // With an editor present the dialogs are its children, so a resize of the browser would not
    // lay them out by itself.
    for (auto* dialog : { &confirmDialog, &saveDialog, &renameDialog })
        dialog->resized();
}
} // namespace quarn
