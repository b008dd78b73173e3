/*
 * Shows a library of sound sources as two linked lists and writes the clicked one into a plugin
 * parameter, with file operations for the user's own sources. Choosing a category re-reads the
 * source list, and the current text of the bound slot then decides which row is marked. The path
 * text of a source ties everything together: it is the list entry, the text of the slot's value
 * and, for user sources, the origin of the file name. Whatever changes files on disk has the
 * processor rebuild its source lists, because slots store an index into them. Dialogs and file
 * choosers answer later through callbacks, so the entry or file concerned is captured beforehand.
 */
#include "ui/panels/SourcePicker.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "content/SafePaths.h"
#include "content/Trash.h"
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "spectral/MorphKit.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    const juce::Colour warningColour (0xffdb7093);
    const juce::String sourceExtension (ContentFolders::sourceExtension);
    const juce::String userCategory (ContentFolders::userBankName);
    // The key of an empty name is the bare prefix, so it serves both to recognise a user source
    // and to build a new entry by appending a name.
    const juce::String userPrefix = ContentFolders::userSourceKey ({});
    constexpr const char* slotIds[] = { "model1", "model2", "model3", "model4" };

    // The text of the slot's current choice, which is compared with path texts to find the source
    // that the slot plays.
    juce::String valueText (const juce::RangedAudioParameter& slot) { return slot.getText (slot.getValue(), 255); }

    // The name of a user source's path text: everything after "/sources/", dots included.
    juce::String userSourceName (const juce::String& entry)
    {
        // A factory entry or an empty selection gives an empty name, which rename and delete take
        // as "not a user source". "/sources/soft.pad" gives "soft.pad".
        return entry.startsWith (userPrefix) ? entry.substring (userPrefix.length()) : juce::String();
    }

    // Indexed by ButtonId, so the order must match that enum and the actions table in the
    // constructor.
    constexpr const char* buttonTexts[] = { "Rename", "Import", "Export", "Edit", "Delete" };
} // namespace

//==============================================================================
V2SourcePickerListContents::V2SourcePickerListContents (V2SourcePicker& picker, bool baseName)
    : owner (picker), selectedColour (getThemeColour ("buttonOn")), showBaseName (baseName)
{
}

void V2SourcePickerListContents::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto fill = rowIsSelected ? selectedColour : getThemeColour (row % 2 != 0 ? "matrixBackground" : "menuBackground");
    if (showBaseName)
        paintBrowserRow (g, width, height, fill, getFileBaseName (nameAt (row)), width - 10);
    else
        paintBrowserRow (g, width, height, fill, nameAt (row), width);
}

juce::StringArray V2SourceCategoryListboxContents::read() const { return PresetManager::getSourceCategories(); }

void V2SourceCategoryListboxContents::selectedRowsChanged (int)
{
    // The source names must be those of the new category before categoryChanged runs, since it
    // looks up the slot's text among them.
    owner.rereadSources();
    owner.categoryChanged();
    owner.sourceList->repaint();
}

juce::StringArray V2SourceListboxContents::read() const
{
    // With no category row selected the source list is empty and the library is not asked.
    const auto category = owner.selectedCategory();
    return category.isEmpty() ? juce::StringArray() : PresetManager::getSourcesInCategory (category);
}

//==============================================================================
V2SourcePicker::V2SourcePicker (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    categoryList = std::make_unique<V2EditorListBox> ("CategoryList");
    sourceList = std::make_unique<V2EditorListBox> ("SourceList");
    categoryLabel = createGreyLabel ("Category");
    sourceLabel = createGreyLabel ("Source");
    for (auto* label : { categoryLabel.get(), sourceLabel.get() })
        label->setJustificationType (juce::Justification::centred);

    categoryModel = std::make_unique<V2SourceCategoryListboxContents> (*this);
    sourceModel = std::make_unique<V2SourceListboxContents> (*this);
    // The lists keep plain pointers to these models, which the picker owns; the destructor takes
    // them out again.
    categoryList->setModel (categoryModel.get());
    sourceList->setModel (sourceModel.get());
    for (auto* list : { categoryList.get(), sourceList.get() })
    {
        list->prepareAsBrowserList();
        addAndMakeVisible (*list);
    }

    sourceModel->onClick = [this] (const juce::String& entry, int) { selectSourceByPath (selectedCategory(), entry); };
    // Deletion ignores the entry passed in and works on the selected row, just as the Delete
    // button does.
    sourceModel->onDelete = [this] (const juce::String&, int) { deleteSource(); };

    // Same order as ButtonId and buttonTexts: entry i is run by button i.
    const std::function<void()> actions[numButtons] = {
        [this] { renameSource(); }, [this] { importSourceHandler(); }, [this] { exportSource(); },
        [this] { editSource(); },   [this] { deleteSource(); },
    };
    for (int i = 0; i < numButtons; ++i)
    {
        auto& button = buttons[(size_t) i];
        button = std::make_unique<juce::TextButton> (buttonTexts[i]);
        button->setLookAndFeel (&buttonLook);
        button->setClickingTogglesState (true);
        // The callback is stored in the button itself, so this plain pointer can't outlive what it
        // points to.
        auto* raw = button.get();
        button->onClick = [raw, action = actions[i]] {
            // No button stays lit after its action.
            raw->setToggleState (false, juce::dontSendNotification);
            action();
        };
        addAndMakeVisible (*button);
    }

    // The dialogs become children of the editor rather than of this panel, so they are not
    // confined to the panel's area. Without an editor they stay unparented.
    if (editor != nullptr)
    {
        editor->addChildComponent (confirmDialog);
        editor->addChildComponent (promptDialog);
    }
    confirmDialog.setVisible (false);
    promptDialog.setVisible (false);

    // Has to follow the creation of both models, as it writes the colour into them.
    setAccentColour (getThemeColour ("buttonOn"));
}

// Detaches the shared look and the models while both sides still exist, so no button or list is
// left pointing at one during destruction.
V2SourcePicker::~V2SourcePicker()
{
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
    for (auto* list : { categoryList.get(), sourceList.get() })
        list->setModel (nullptr);
}

void V2SourcePicker::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2SourcePicker::removeListener (Listener* listener) { listeners.remove (listener); }

// One colour marks the slot throughout: lit buttons and the selected rows of both lists. Both
// models must already exist.
void V2SourcePicker::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    buttonLook.setColour (juce::TextButton::buttonOnColourId, colour);
    categoryModel->selectedColour = colour;
    sourceModel->selectedColour = colour;
    repaint();
}

//==============================================================================
void V2SourcePicker::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("componentBackground"));
    g.setColour (getThemeColour ("separator"));
    const auto y = (float) (categoryLabel->getBottom() + 2);
    g.drawLine ((float) categoryList->getX(), y, (float) (panelWidth - 2 * spacingX), y, 2.0f);
}

void V2SourcePicker::resized()
{
    updateLayoutMetrics();
    const int W = panelWidth, H = panelHeight, SY = spacingY, F = fontSize;

    // For a panel 620 wide, half is 310, a button is 37 wide (37.2 truncated) and a column 302.
    // The five buttons with their 4-pixel gaps then run from x = 302 to 503.
    const int half = W / 2;
    const int B = (int) ((double) half * 0.12);
    const int K = half - 8;
    const int L = H - (2 * SY + F);

    categoryLabel->setBounds (0, SY, K, F);
    sourceLabel->setBounds (K, SY, K, F);

    const int S = categoryList->getViewport()->getScrollBarThickness();
    // Narrowing the category list by one scroll bar's thickness leaves a gap of that size before
    // the source list.
    categoryList->setBounds (categoryLabel->getX(), categoryLabel->getBottom() + 4, categoryLabel->getWidth() - S, L);
    sourceList->setBounds (sourceLabel->getX(), sourceLabel->getBottom() + 4, sourceLabel->getWidth(), L - F);

    // The source list is one text height shorter than the category list, which makes room for the
    // buttons; they are centred between its bottom and the panel's. With H = 400, SY = 10 and F =
    // 20, the list ends at 374 and the buttons start at 374 + 13 - 10 = 377.
    const int b = sourceList->getBottom();
    const int y = b + (H - b) / 2 - F / 2;
    int x = sourceLabel->getX();
    for (auto& button : buttons)
    {
        button->setBounds (x, y, B, F);
        x += B + 4;
    }

    confirmDialog.resized();
    promptDialog.resized();
}

//==============================================================================
juce::String V2SourcePicker::selectedCategory() const { return categoryModel->nameAt (categoryList->getSelectedRow (0)); }

juce::String V2SourcePicker::selectedEntry() const { return sourceModel->nameAt (sourceList->getSelectedRow (0)); }

juce::File V2SourcePicker::userSourceFile (const juce::String& entry)
{
    // The extension is appended, not substituted, so a name with dots survives:
    // "/sources/soft.pad" becomes "soft.pad.smset".
    return SafePaths::childWithin (juce::File (PresetManager::getUserSourcesFolder()), userSourceName (entry) + sourceExtension);
}

void V2SourcePicker::rereadSources()
{
    // The model's names are renewed before the list is told to update, because the list takes its
    // rows from them. A selected row number may name another source afterwards, which is why
    // rename and delete clear the selection.
    sourceModel->refresh();
    sourceList->updateContent();
}

void V2SourcePicker::setSlotParameter (juce::RangedAudioParameter* parameter)
{
    slotParameter = parameter;
    categoryModel->refresh();
    categoryList->updateContent();
    categoryList->selectRow (0, false, true);
    // Read explicitly, so that the source list is right even if selecting category row 0 brought
    // no change of selection.
    rereadSources();
    sourceList->selectRow (0, false, true);
    updateSelection();
}

// The rows keep showing the earlier slot's source until the next updateSelection, but a click
// already writes to the new slot.
void V2SourcePicker::attachParameter (juce::RangedAudioParameter* parameter) { slotParameter = parameter; }

void V2SourcePicker::updateSelection()
{
    categoryModel->refresh();
    categoryList->updateContent();
    rereadSources();

    if (slotParameter != nullptr)
    {
        const auto text = valueText (*slotParameter);
        const auto categories = categoryModel->names;
        for (int i = 0; i < categories.size(); ++i)
        {
            // The index is looked up in the same list that the source model reads for this
            // category. A slot text found at index 3 of category 1 selects category row 1, then
            // source row 3. A text found nowhere leaves the selection as it was.
            const int j = PresetManager::getSourcesInCategory (categories[i]).indexOf (text);
            if (j < 0)
                continue;
            // The category goes first: its selection callback loads that category's sources, and
            // only then does row j mean the source that was found.
            categoryList->selectRow (i, false, true);
            sourceList->selectRow (j, false, true);
        }
    }

    categoryList->repaint();
    sourceList->repaint();
}

// Runs after the source names were re-read for the new category. The row of the slot's source is
// marked if this category holds it; otherwise no row is, so browsing elsewhere never suggests that
// the slot has changed.
void V2SourcePicker::categoryChanged()
{
    const auto category = selectedCategory();
    updateButtonVisibility();

    if (slotParameter != nullptr && categoryModel->names.contains (category))
    {
        const int row = sourceModel->names.indexOf (valueText (*slotParameter));
        if (row >= 0)
        {
            sourceList->selectRow (row, false, true);
            return;
        }
    }
    sourceList->deselectAllRows();
}

void V2SourcePicker::updateButtonVisibility()
{
    // Import is offered even in an empty user category, as it needs no existing source. The other
    // four need at least one, and all five are hidden in factory categories.
    const bool user = selectedCategory() == userCategory;
    const bool any = user && ! sourceModel->names.isEmpty();
    for (int i = 0; i < numButtons; ++i)
        buttons[(size_t) i]->setVisible (i == importId ? user : any);
}

//==============================================================================
int V2SourcePicker::indexOfPath (const juce::String& path)
{
    // From the lists every instance's slots read: rescanning the library on its own would
    // renumber the sources under them. A source that arrived since the last rebuild brings one.
    const auto entry = path.toStdString();
    if (const auto index = ParameterChoices::indexOfSource (entry); index >= 0)
        return (int) index;
    processor->refreshSourceModels();
    // If the path is still missing after the rebuild, the negative index makes the caller write
    // nothing.
    return (int) ParameterChoices::indexOfSource (entry);
}

// Slots are matched by text, not by index, and several may play the same source. A parameter id
// that the processor doesn't have is skipped.
juce::Array<juce::RangedAudioParameter*> V2SourcePicker::slotsPlaying (const juce::String& entry) const
{
    juce::Array<juce::RangedAudioParameter*> slots;
    for (const char* id : slotIds)
        if (auto* slot = processor->getValueTreeState().getParameter (id); slot != nullptr && valueText (*slot) == entry)
            slots.add (slot);
    return slots;
}

void V2SourcePicker::writeSlots (const juce::Array<juce::RangedAudioParameter*>& slots, int sourceIndex)
{
    // Opened once before the loop, so a single undo restores all the slots, for instance when a
    // deleted source was playing in three of them.
    processor->beginUndoStep();
    for (auto* slot : slots)
    {
        slot->beginChangeGesture();
        // The host works with values from 0 to 1, so the index has to be converted through the
        // parameter's own range first.
        slot->setValueNotifyingHost (slot->convertTo0to1 ((float) sourceIndex));
        slot->endChangeGesture();
    }
}

void V2SourcePicker::selectSourceByPath (const juce::String&, const juce::String& path)
{
    // Tested before the lookup, so an unbound picker never causes a rebuild of the source lists.
    if (slotParameter == nullptr)
        return;
    const int index = indexOfPath (path);
    if (index >= 0)
        writeSlots ({ slotParameter }, index);
}

//==============================================================================
void V2SourcePicker::ask (const juce::String& title, const juce::String& message, std::function<void()> onOk)
{
    confirmDialog.ask (title, message, warningColour, std::move (onOk), editor);
}

void V2SourcePicker::tell (const juce::String& title, const juce::String& message) { confirmDialog.tell (title, message, warningColour, editor); }

void V2SourcePicker::renameSource()
{
    const auto entry = selectedEntry();
    const auto oldName = userSourceName (entry);
    if (oldName.isEmpty())
        return;

    promptDialog.setMessage (oldName, true);
    // The entry is captured by value: the rename applies to the source that was selected when the
    // dialog opened, whatever is selected when it is confirmed.
    promptDialog.onConfirm = [this, entry] (const juce::String& typed) {
        // "", "." and ".." and names starting with a dot would make hidden files that no list shows.
        const auto name = SafePaths::reduceToComponent (typed);
        if (name.isEmpty())
        {
            tell ("Rename", "This name can't be used for a source.");
            return;
        }

        if (PresetManager::getSourcesInCategory (userCategory).contains (userPrefix + name))
            ask ("Replace", "Overwrite existing '" + name + "'?", [this, entry, name] { finishRename (entry, name, true); });
        else
            finishRename (entry, name, false);
    };
    promptDialog.show ("Rename", editor);
}

// Replacing is true only after the user has agreed to overwrite. Without it an existing target
// stops the rename, even one that appeared on disk after the list was checked. The lists are
// re-read whether or not the file moved.
void V2SourcePicker::finishRename (const juce::String& oldEntry, const juce::String& newName, bool replacing)
{
    const auto file = userSourceFile (oldEntry);
    const auto newEntry = userPrefix + newName;
    const auto target = userSourceFile (newEntry);

    // Either the target holds this source afterwards, or nothing changed.
    const bool moved = (replacing || ! target.exists()) && SafePaths::renameReplacing (file, target);

    rereadSources();
    sourceList->deselectAllRows();
    // The slots of every instance that played the source follow it, as after any list rebuild:
    // the source is still the same, so this is no edit of theirs.
    if (moved)
        processor->refreshSourceModelsAfterRename (oldEntry, newEntry);
    else
        processor->refreshSourceModels();
    updateButtonVisibility();
}

void V2SourcePicker::deleteSource()
{
    const auto entry = selectedEntry();
    const auto name = userSourceName (entry);
    // The list's own delete callback reaches this in factory categories too, where the button is
    // hidden, so the category is checked here as well.
    if (selectedCategory() != userCategory || name.isEmpty())
        return;

    ask ("Delete", "Confirm to delete '" + name + "'?", [this, entry] {
        // The slots are moved to the default source while the lists still hold the entry. After
        // the rebuild its text would be gone, and slotsPlaying could no longer find them.
        const int defaultSource = PresetManager::getDefaultSourceIndex();
        if (const auto slots = slotsPlaying (entry); ! slots.isEmpty())
            writeSlots (slots, defaultSource);

        // A file that is already gone is skipped, and the rebuild below still follows.
        if (const auto file = userSourceFile (entry); file.existsAsFile())
            Trash::moveToTrash (file);

        processor->refreshSourceModels();

        rereadSources();
        sourceList->deselectAllRows();
        // Once the last user source is deleted, only Import stays visible.
        updateButtonVisibility();
    });
}

void V2SourcePicker::exportSource()
{
    const auto file = userSourceFile (selectedEntry());
    if (file == juce::File())
        return;

    FileChooserRequest request;
    request.title = "Source export to...";
    request.initialFile = file;
    request.patterns = "*" + sourceExtension;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;
    // The file is captured by value, so the export copies the source selected when the chooser
    // opened. A cancelled chooser gives no file, and nothing is copied.
    fileChooser.open (this, request, [file] (const juce::Array<juce::File>& chosen) {
        if (! chosen.isEmpty() && chosen.getFirst() != juce::File())
            file.copyFileTo (chosen.getFirst());
    });
}

void V2SourcePicker::importSourceHandler()
{
    FileChooserRequest request;
    request.title = "Source import";
    request.initialFile = PresetManager::getCommonDataFolder();
    request.patterns = "*" + sourceExtension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    fileChooser.open (this, request, [this] (const juce::Array<juce::File>& chosen) {
        const bool none = chosen.isEmpty() || chosen.getFirst() == juce::File();
        // Cancelling becomes an empty URL, which importSourceFile turns down before touching
        // anything.
        importSourceFile (none ? juce::URL() : juce::URL (chosen.getFirst()));
    });
}

bool V2SourcePicker::importSourceFile (const juce::URL& url)
{
    if (url.isEmpty())
        return false;

    // Only a local file of a source's size; nothing is fetched from elsewhere.
    const auto local = SafePaths::localFileOf (url);
    // The size is checked before anything is created, and the same limit is passed to the copy,
    // which covers a file that grows in between.
    if (! local.existsAsFile() || local.getSize() > maxImportBytes)
        return false;

    const juce::File folder (PresetManager::getUserSourcesFolder());
    // The user's source folder may not exist before the first import.
    if (! SafePaths::createFolderWithin (folder, ContentFolders::getUserRoot()))
        return false;

    auto target = SafePaths::childWithin (folder, local.getFileName());
    if (target == juce::File())
        return false;
    // A symbolic link whose target is missing doesn't count as existing, so links are tested
    // separately; either case moves the import to a numbered name.
    if (target.exists() || target.isSymbolicLink())
        target = SafePaths::firstFreeNumbered (folder, local.getFileNameWithoutExtension(), sourceExtension, false);

    juce::FileInputStream in (local);
    const bool ok = in.openedOk() && SafePaths::writeStreamAtomically (target, in, maxImportBytes, false) && target.existsAsFile();

    // The rebuild comes before the selection below, so the new source already has an index when
    // its path is looked up.
    if (ok)
        processor->refreshSourceModels();
    // Also runs after a failed copy, so the lists show what the folder really holds.
    updateSelection();
    if (ok)
    {
        // The name comes from the target, not from the chosen file, because a clash may have given
        // it a number. With no slot bound the import still succeeds, but no slot is set.
        selectSourceByPath (userCategory, userPrefix + target.getFileNameWithoutExtension());
        // Moves the rows to the imported source, now that the slot plays it.
        updateSelection();
    }
    return ok;
}

void V2SourcePicker::editSource()
{
    const auto entry = selectedEntry();
    if (entry.isEmpty())
        return;
    const auto path = entry + sourceExtension;
    listeners.call ([&path] (Listener& l) { l.sourceEditRequested (path); });
}
} // namespace quarn
