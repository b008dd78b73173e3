/*
 * Runs the preset browser: three lists for bank, category and preset, ten buttons and two dialogs,
 * all working on a preset manager that holds the current choice. The lists show names read
 * earlier, and categories and presets depend on the bank, so a new choice goes to the manager
 * first, then the models are read again, the lists updated and the rows selected. Selecting a bank
 * or category row makes it current, while a preset row loads on a click and not on selection.
 * Actions that need an answer or a file finish later, in a callback.
 */
#include "ui/panels/PresetEditor.h"

#include "content/ContentFolders.h"
#include "content/SafePaths.h"
#include "core/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    const juce::Colour warningColour (0xffdb7093);
    const juce::String bankExtension (ContentFolders::bankExtension);
    const juce::String presetExtension (ContentFolders::presetExtension);

    struct ButtonSpec
    {
        V2PresetEditor::ButtonId id;
        const char* text;
    };

    // In the order the buttons are made.
    constexpr ButtonSpec buttonSpecs[] = {
        { V2PresetEditor::newBankId, "New" },       { V2PresetEditor::importBankId, "Import" },
        { V2PresetEditor::exportBankId, "Export" }, { V2PresetEditor::deleteBankId, "Delete" },
        { V2PresetEditor::saveId, "Save" },         { V2PresetEditor::importPresetId, "Import" },
        { V2PresetEditor::exportPresetId, "Export" }, { V2PresetEditor::deletePresetId, "Delete" },
        { V2PresetEditor::initId, "Init" },         { V2PresetEditor::initModId, "Init Mod" },
    };
} // namespace

//==============================================================================
V2PresetListContents::V2PresetListContents (V2PresetEditor& o, int reduction) : owner (o), textWidthReduction (reduction) {}

void V2PresetListContents::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Selection overrides the striping, and the name gets less than the full row: in a list 200
    // wide with a reduction of 30 it has 170 to fit in.
    paintBrowserRow (g, width, height, getThemeColour (rowIsSelected ? "buttonOn" : (row % 2 != 0 ? "listRowOdd" : "listRowEven")), nameAt (row),
                     width - textWidthReduction);
}

juce::StringArray V2BankListboxContents::read() const { return PresetManager::getBanks(); }

void V2BankListboxContents::selectedRowsChanged (int lastRowSelected)
{
    // updatingLists is set while updateQuietly() runs, when ListBox may report a selection that no
    // user changed. Row -1 means nothing is selected, and the current bank is then left as it is.
    if (lastRowSelected >= 0 && ! owner.updatingLists)
        owner.bankRowSelected (nameAt (lastRowSelected));
}

juce::StringArray V2CategoryListboxContents::read() const { return PresetManager::getCategories (owner.manager().getCurrentBank()); }

void V2CategoryListboxContents::selectedRowsChanged (int lastRowSelected)
{
    if (! owner.updatingLists)
        owner.categoryRowSelected (nameAt (lastRowSelected));
}

juce::StringArray V2PresetListboxContents::read() const
{
    auto& m = owner.manager();
    return PresetManager::getPresetNames (m.getCurrentBank(), m.getCurrentCategory());
}

//==============================================================================
V2PresetEditor::V2PresetEditor (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    bankList = std::make_unique<V2EditorListBox> ("BankList");
    categoryList = std::make_unique<V2EditorListBox> ("CategoryList");
    presetList = std::make_unique<V2EditorListBox> ("PresetList");

    for (auto* label : { &bankLabel, &categoryLabel, &presetLabel })
    {
        const char* text = label == &bankLabel ? "Bank" : label == &categoryLabel ? "Category" : "Preset";
        *label = createGreyLabel (text);
        (*label)->setJustificationType (juce::Justification::centred);
    }

    bankModel = std::make_unique<V2BankListboxContents> (*this);
    categoryModel = std::make_unique<V2CategoryListboxContents> (*this);
    presetModel = std::make_unique<V2PresetListboxContents> (*this);
    bankList->setModel (bankModel.get());
    categoryList->setModel (categoryModel.get());
    presetList->setModel (presetModel.get());

    for (auto* list : { bankList.get(), categoryList.get(), presetList.get() })
    {
        list->prepareAsBrowserList();
        addAndMakeVisible (*list);
    }

    // Name and row are ignored: deleteBank() goes by the selected bank row, and deletePreset() by
    // the manager's current preset.
    bankModel->onDelete = [this] (const juce::String&, int) { deleteBank(); };
    // Loading hangs on the click, so that selectNamed() can move the selection without loading
    // anything.
    presetModel->onClick = [this] (const juce::String& name, int row) { presetClicked (name, row); };
    presetModel->onDelete = [this] (const juce::String&, int) { deletePreset(); };

    // Indexed by ButtonId, so these entries must stay in the order of that enum, whatever the
    // order of buttonSpecs.
    const std::function<void()> actions[numButtons] = {
        [this] { newBank(); },      [this] { importBank(); },   [this] { exportBank(); },   [this] { deleteBank(); },
        [this] { savePreset(); },   [this] { importPreset(); }, [this] { exportPreset(); }, [this] { deletePreset(); },
        [this] { initPatch(); },    [this] { initMod(); },
    };

    for (const auto& spec : buttonSpecs)
    {
        auto& button = buttons[(size_t) spec.id];
        button = std::make_unique<juce::TextButton> (spec.text);
        button->setLookAndFeel (&buttonLook);
        button->setClickingTogglesState (true);
        auto* raw = button.get();
        button->onClick = [raw, action = actions[spec.id]] {
            // No button stays lit after its action.
            raw->setToggleState (false, juce::dontSendNotification);
            action();
        };
        addAndMakeVisible (*button);
    }

    manager().addListener (this);

    // The dialogs become children of the editor, not of this panel, so they are not confined to
    // its area.
    if (editor != nullptr)
    {
        editor->addChildComponent (confirmDialog);
        editor->addChildComponent (promptDialog);
    }
    confirmDialog.setVisible (false);
    promptDialog.setVisible (false);
}

V2PresetEditor::~V2PresetEditor()
{
    manager().removeListener (this);
    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);

    // The lists hold plain pointers to the models and must drop them before the models are
    // destroyed.
    for (auto* list : { bankList.get(), categoryList.get(), presetList.get() })
        list->setModel (nullptr);
}

PresetManager& V2PresetEditor::manager() const { return processor->getPresetManager(); }

//==============================================================================
void V2PresetEditor::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("componentBackground"));
    g.setColour (getThemeColour ("separator"));
    const auto y = (float) (bankLabel->getBottom() + 2);
    g.drawLine ((float) spacingX, y, (float) (panelWidth - 2 * spacingX), y, 2.0f);
}

void V2PresetEditor::paintOverChildren (juce::Graphics& g) { paintEdges (g, bottomEdge | leftEdge | rightEdge); }

void V2PresetEditor::resized()
{
    updateLayoutMetrics();
    const int W = panelWidth, H = panelHeight, SX = spacingX, SY = spacingY, F = fontSize;

    const int B = (int) ((double) (W / 2) / 9.6);
    const int third = W / 3;
    const int K = third - 8;
    // The 28 is the label's 24 and the gap of 4. With H 400, SY 8 and F 16 the lists are 340 high,
    // from 36 to 376, which leaves 24 for the buttons.
    const int L = H - (2 * SY + F) - 28;

    bankLabel->setBounds (SX, SY, K, 24);
    categoryLabel->setBounds (K, SY, K, 24);
    presetLabel->setBounds (2 * third - 16, SY, K, 24);

    const int S = categoryList->getViewport()->getScrollBarThickness();
    bankList->setBounds (bankLabel->getX(), bankLabel->getBottom() + 4, bankLabel->getWidth() - S, L);
    categoryList->setBounds (categoryLabel->getX(), categoryLabel->getBottom() + 4, categoryLabel->getWidth() - S, L);
    presetList->setBounds (presetLabel->getX(), presetLabel->getBottom() + 4, presetLabel->getWidth(), L);

    const auto placeRow = [&] (std::initializer_list<ButtonId> ids, int x, int listBottom) {
        // Centres the row in the strip below the list: with H 400, F 16 and a list that ends at
        // 376, y is 376 + 12 - 8 = 384. Each id moves x on by B + 4, shown or not, so a hidden
        // button keeps its place.
        const int y = listBottom + (H - listBottom) / 2 - F / 2;
        for (auto id : ids)
        {
            buttons[(size_t) id]->setBounds (x, y, B, F);
            x += B + 4;
        }
    };
    placeRow ({ newBankId, importBankId, exportBankId, deleteBankId }, bankList->getX(), bankList->getBottom());
    placeRow ({ saveId, importPresetId, exportPresetId, deletePresetId, initModId, initId }, presetLabel->getX(), presetList->getBottom());

    // As children of the editor the dialogs get no layout from this panel's resize, so they are
    // called by hand.
    confirmDialog.resized();
    promptDialog.resized();
}

//==============================================================================
void V2PresetEditor::reread (ListBox& list, V2PresetListContents& model)
{
    // The names are read before the list counts its rows. updatingLists is not set here, so a
    // selection lost in the update can reach the row handlers.
    model.refresh();
    list.updateContent();
}

void V2PresetEditor::updateQuietly (ListBox& list)
{
    // Only the list is updated, so the model must have been refreshed before. The old flag value
    // comes back on return.
    const juce::ScopedValueSetter<bool> quiet (updatingLists, true);
    list.updateContent();
}

void V2PresetEditor::selectNamed (ListBox& list, const juce::StringArray& names, const juce::String& name)
{
    const int row = names.indexOf (name);
    // An unknown name clears the selection. A row already selected is left alone; selecting
    // another runs the list's row handler, which may lead back here and then stops at this test.
    if (row < 0)
        list.deselectAllRows();
    else if (list.getSelectedRow (0) != row)
        list.selectRow (row, false, true);
}

void V2PresetEditor::selectCurrentBankRow() { selectNamed (*bankList, bankModel->names, manager().getCurrentBank()); }

void V2PresetEditor::selectCurrentCategoryRow() { selectNamed (*categoryList, categoryModel->names, manager().getCurrentCategory()); }

void V2PresetEditor::selectCurrentPresetRow()
{
    selectNamed (*presetList, presetModel->names, manager().getCurrentPresetName());

    // Export and Delete act on the current preset, so they are offered only while the list holds
    // it, which it may not after a change of bank or category.
    const bool found = presetModel->names.contains (manager().getCurrentPresetName());
    getButton (importPresetId).setVisible (true);
    getButton (exportPresetId).setVisible (found);
    getButton (deletePresetId).setVisible (found);
}

void V2PresetEditor::bankRowSelected (const juce::String& name)
{
    // The manager comes first because both refreshes ask it for the current bank. Selecting a
    // category row below may in turn run categoryRowSelected(), so both models are fresh by then.
    manager().setCurrentBank (name);
    categoryModel->refresh();
    presetModel->refresh();
    updateQuietly (*categoryList);
    updateQuietly (*presetList);
    selectCurrentCategoryRow();
    selectCurrentPresetRow();
    // When the number of rows stays the same but the names differ, updating the content alone may
    // leave the old text on screen.
    categoryList->repaint();
    presetList->repaint();
}

void V2PresetEditor::categoryRowSelected (const juce::String& name)
{
    manager().setCurrentCategory (name);
    presetModel->refresh();
    updateQuietly (*presetList);
    selectCurrentPresetRow();
    presetList->repaint();
}

void V2PresetEditor::presetClicked (const juce::String& name, int row)
{
    // The row shows the list as last read: load the clicked name where it is on disk now.
    auto& m = manager();
    const auto fresh = PresetManager::getPresetNames (m.getCurrentBank(), m.getCurrentCategory());
    // The clicked row wins while it still has that name. If a preset added since has pushed the
    // name from row 3 to 4, the search finds 4; if the name is gone, the result is -1 and the
    // lists are read again instead.
    const int index = juce::isPositiveAndBelow (row, fresh.size()) && fresh[row] == name ? row : fresh.indexOf (name);
    if (name.isEmpty() || index < 0)
    {
        refreshLists();
        return;
    }

    promptDialog.setMessage (name, true);
    m.loadPresetAtIndex (index);
}

void V2PresetEditor::refreshAll()
{
    // All models are read before any list is touched. The selection then goes from bank to preset,
    // because a bank row that changes re-reads the other two.
    bankModel->refresh();
    categoryModel->refresh();
    presetModel->refresh();
    updateQuietly (*bankList);
    updateQuietly (*categoryList);
    updateQuietly (*presetList);
    selectCurrentBankRow();
    selectCurrentCategoryRow();
    selectCurrentPresetRow();
}

void V2PresetEditor::prepareToShow()
{
    toFront (true);
    refreshAll();

    for (auto* list : { bankList.get(), categoryList.get(), presetList.get() })
        list->repaint();

    // Aims above the selected row to keep its neighbours in view: with row 10 selected and 3
    // above, row 7 is brought on screen. With nothing selected it is row 0.
    const auto scroll = [] (ListBox& list, int rowsAbove) {
        const int selected = list.getSelectedRow (0);
        list.scrollToEnsureRowIsOnscreen (selected < 0 ? 0 : juce::jmax (0, selected - rowsAbove));
    };
    scroll (*bankList, 1);
    scroll (*categoryList, 1);
    scroll (*presetList, 3);
}

void V2PresetEditor::refreshLists() { refreshAll(); }

void V2PresetEditor::releaseFocus() { toBack(); }

void V2PresetEditor::presetLoaded() { refreshAll(); }

//==============================================================================
void V2PresetEditor::ask (const juce::String& title, const juce::String& message, std::function<void()> onOk)
{
    confirmDialog.ask (title, message, warningColour, std::move (onOk), editor);
}

void V2PresetEditor::tell (const juce::String& title, const juce::String& message) { confirmDialog.tell (title, message, warningColour, editor); }

void V2PresetEditor::openChooser (const juce::String& title, const juce::File& initialFile, const juce::String& extension, bool saving,
                                  std::function<void (const juce::File&)> onChosen)
{
    FileChooserRequest request;
    request.title = title;
    request.initialFile = initialFile;
    request.patterns = "*" + extension;
    request.flags = juce::FileBrowserComponent::canSelectFiles
                  | (saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                            : juce::FileBrowserComponent::openMode);

    fileChooser.open (this, request, [onChosen = std::move (onChosen)] (const juce::Array<juce::File>& chosen) {
        // Cancelling yields no file or an empty one, and then onChosen is not run.
        if (! chosen.isEmpty() && chosen.getFirst() != juce::File())
            onChosen (chosen.getFirst());
    });
}

void V2PresetEditor::newBank()
{
    promptDialog.setMessage ("New Bank", true);
    // Saving shares this dialog, so the handler is set anew at each opening; otherwise a confirmed
    // name would go to the other action.
    promptDialog.onConfirm = [this] (const juce::String& name) {
        // A name with nothing usable left (also "", "." and "..") would make no folder.
        if (SafePaths::reduceToComponent (name).isEmpty())
        {
            tell ("New Bank", "This name can't be used for a bank.");
            return;
        }

        if (manager().bankNew (name))
        {
            reread (*bankList, *bankModel);
            selectCurrentBankRow();
            bankList->repaint();
        }
        else
        {
            tell ("New Bank", "Maximum number of banks reached (128)");
        }
    };
    promptDialog.show ("New Bank", editor);
}

void V2PresetEditor::deleteBank()
{
    // The bank asked about is the one deleted, whatever is selected by the time Ok comes.
    const auto bank = bankModel->nameAt (bankList->getSelectedRow (0));

    ask ("Delete Bank", "Confirm to delete all presets in this bank?", [this, bank] {
        if (bank.isEmpty())
            return;

        const int row = PresetManager::getBanks().indexOf (bank);
        if (! manager().deleteBank (bank))
            return;

        reread (*bankList, *bankModel);
        // Aims at the bank above the deleted one: 3 becomes 2, while 0 and -1 both become 0. The
        // range below excludes its end, so it holds one row.
        const int above = juce::jmax (row, 1) - 1;
        juce::SparseSet<int> rows;
        rows.addRange ({ above, above + 1 });
        // The notification runs bankRowSelected() even when the row number is unchanged, as after
        // deleting row 0, where another bank has moved in.
        bankList->setSelectedRows (rows, juce::sendNotification);
        manager().setCurrentBank (bankModel->nameAt (bankList->getSelectedRow (0)));
        reread (*presetList, *presetModel);
        bankList->repaint();
        presetList->repaint();
    });
}

void V2PresetEditor::importBank()
{
    openChooser ("Bank import", PresetManager::getCommonDataFolder(), bankExtension, false, [this] (const juce::File& file) {
        manager().importBank (juce::URL (file));
        reread (*bankList, *bankModel);
        selectCurrentBankRow();
        bankList->repaint();
    });
}

void V2PresetEditor::exportBank()
{
    // The archive holds the current bank, so it is named after it.
    const auto proposed = PresetManager::getCommonDataFolder().getChildFile (manager().getCurrentBank() + bankExtension);
    openChooser ("Bank export to...", proposed, bankExtension, true,
                 [this] (const juce::File& file) { manager().exportBank (juce::URL (file)); });
}

void V2PresetEditor::savePreset()
{
    promptDialog.setMessage (manager().getCurrentPresetName(), true);
    promptDialog.onConfirm = [this] (const juce::String& name) {
        // An existing preset is replaced only after a second question; the name is copied into it
        // because the answer comes after this handler has returned.
        if (manager().presetExists (name))
            ask ("Replace Preset", "Confirm to replace?", [this, name] { save (name); });
        else
            save (name);
    };
    promptDialog.show ("Save", editor);
}

void V2PresetEditor::save (const juce::String& name)
{
    if (manager().savePreset (name))
        refreshLists();
    else
        tell ("Save Preset", "File error while saving.");
}

void V2PresetEditor::importPreset()
{
    openChooser ("Preset import", PresetManager::getCommonDataFolder(), presetExtension, false, [this] (const juce::File& file) {
        manager().importPreset (juce::URL (file));
        // All three models are read before the selections are looked up, so a name the import
        // added can be found.
        reread (*bankList, *bankModel);
        reread (*presetList, *presetModel);
        reread (*categoryList, *categoryModel);
        selectCurrentCategoryRow();
        selectCurrentPresetRow();
    });
}

void V2PresetEditor::exportPreset()
{
    const auto proposed = PresetManager::getCommonDataFolder().getChildFile (manager().getCurrentPresetName() + presetExtension);
    openChooser ("Preset export to...", proposed, presetExtension, true,
                 [this] (const juce::File& file) { manager().exportPreset (juce::URL (file)); });
}

void V2PresetEditor::deletePreset()
{
    // The preset asked about is the one deleted, even when a program change loads another meanwhile.
    auto& m = manager();
    const auto name = m.getCurrentPresetName();
    const auto bank = m.getCurrentBank();
    const auto category = m.getCurrentCategory();

    ask ("Delete", "Confirm to delete '" + name + "'?", [this, name, bank, category] {
        manager().deletePreset (bank, category, name);

        reread (*presetList, *presetModel);
        // Otherwise the row number could stay selected and mark the preset that has moved up into
        // it. The next call selects a row again only if the manager's current name is in the list.
        presetList->deselectAllRows();
        selectCurrentPresetRow();
    });
}

void V2PresetEditor::initPatch()
{
    ask ("Initialize the Preset?", {}, [this] { manager().loadInitPreset(); });
}

void V2PresetEditor::initMod()
{
    ask ("Initialize the Modulation Matrix?", {}, [this] {
        // One undo step of its own, with the host told of each controller slot it resets.
        auto& tree = processor->getValueTreeState();
        processor->beginUndoStep();

        // Gathered once so that the same parameters get both ends of the gesture; an id the tree
        // doesn't know is left out.
        juce::Array<juce::RangedAudioParameter*> slots;
        for (const char* id : { "MM0 cc", "MM1 cc", "MM2 cc", "MM3 cc" })
            if (auto* parameter = tree.getParameter (id))
                slots.add (parameter);

        // The gestures open before the reset and close after it, so the changes it makes to the
        // slots fall inside them.
        for (auto* parameter : slots)
            parameter->beginChangeGesture();
        processor->resetModulationMatrix();
        for (auto* parameter : slots)
            parameter->endChangeGesture();
    });
}
} // namespace quarn
