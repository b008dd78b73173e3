#pragma once

#include "content/PresetManager.h"
#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/FileChooser.h"
#include "ui/toolkit/ListBox.h"

#include <array>
#include <functional>
#include <memory>

namespace quarn
{
class V2PresetEditor;

// The rows of one list of the preset editor, as last read from the preset manager. A model reads
// the disk only when its page refreshes it, never while the list paints.
class V2PresetListContents : public V2CachedListContents
{
public:
    V2PresetListContents (V2PresetEditor& page, int textWidthReduction);

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;

    V2PresetEditor& owner;

private:
    int textWidthReduction;
};

class V2BankListboxContents : public V2PresetListContents
{
public:
    explicit V2BankListboxContents (V2PresetEditor& page) : V2PresetListContents (page, 10) {}

    void selectedRowsChanged (int lastRowSelected) override;

protected:
    juce::StringArray read() const override;
};

class V2CategoryListboxContents : public V2PresetListContents
{
public:
    explicit V2CategoryListboxContents (V2PresetEditor& page) : V2PresetListContents (page, 0) {}

    void selectedRowsChanged (int lastRowSelected) override;

protected:
    juce::StringArray read() const override;
};

class V2PresetListboxContents : public V2PresetListContents
{
public:
    explicit V2PresetListboxContents (V2PresetEditor& page) : V2PresetListContents (page, 10) {}

    void selectedRowsChanged (int) override {}

protected:
    juce::StringArray read() const override;
};

// The preset and bank browser: banks, the current bank's categories and the presets of the current
// bank and category side by side, with the bank buttons "New", "Import", "Export", "Delete" and
// the preset buttons "Save", "Import", "Export", "Delete", "Init Mod", "Init" below. The lists
// follow the preset manager's current bank, category and preset; every file operation is the
// preset manager's. Confirmations, prompts and messages cover the whole editor.
class V2PresetEditor : public V2ComponentHelper, public PresetManager::Listener
{
public:
    V2PresetEditor (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2PresetEditor() override;

    // Every time the page is shown: re-reads the lists, selects the current rows and scrolls them
    // into view.
    void prepareToShow();
    // Re-reads the lists (the library changed) and selects the current rows.
    void refreshLists();
    // Puts the page behind its siblings.
    void releaseFocus();

    void presetLoaded() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    enum ButtonId
    {
        newBankId,
        importBankId,
        exportBankId,
        deleteBankId,
        saveId,
        importPresetId,
        exportPresetId,
        deletePresetId,
        initId,
        initModId,
        numButtons
    };

    juce::TextButton& getButton (ButtonId id) { return *buttons[(size_t) id]; }
    ListBox& getBankList() { return *bankList; }
    ListBox& getCategoryList() { return *categoryList; }
    ListBox& getPresetList() { return *presetList; }
    V2AlertDialog& getConfirmDialog() { return confirmDialog; }
    V2AlertDialog& getPromptDialog() { return promptDialog; }

private:
    friend class V2BankListboxContents;
    friend class V2CategoryListboxContents;
    friend class V2PresetListboxContents;

    PresetManager& manager() const;

    void bankRowSelected (const juce::String& name);
    void categoryRowSelected (const juce::String& name);
    void presetClicked (const juce::String& name, int row);

    // Every list re-read from disk, then the current rows selected.
    void refreshAll();
    void selectCurrentBankRow();
    void selectCurrentCategoryRow();
    void selectCurrentPresetRow();
    static void selectNamed (ListBox& list, const juce::StringArray& names, const juce::String& name);

    // The list re-read from disk and shown.
    static void reread (ListBox& list, V2PresetListContents& model);
    // updateContent without the selection reactions that a shorter list would trigger: the
    // select operations that follow choose the rows.
    void updateQuietly (ListBox& list);

    void newBank();
    void importBank();
    void exportBank();
    void deleteBank();
    void savePreset();
    void importPreset();
    void exportPreset();
    void deletePreset();
    void initPatch();
    void initMod();

    void save (const juce::String& name);
    // A question (two buttons) or a message (one button) on the confirmation dialog.
    void ask (const juce::String& title, const juce::String& message, std::function<void()> onOk);
    void tell (const juce::String& title, const juce::String& message);
    void openChooser (const juce::String& title, const juce::File& initialFile, const juce::String& extension, bool saving,
                      std::function<void (const juce::File&)> onChosen);

    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<juce::Label> bankLabel, categoryLabel, presetLabel;
    std::unique_ptr<V2BankListboxContents> bankModel;
    std::unique_ptr<V2EditorListBox> bankList;
    std::unique_ptr<V2CategoryListboxContents> categoryModel;
    std::unique_ptr<V2EditorListBox> categoryList;
    std::unique_ptr<V2PresetListboxContents> presetModel;
    std::unique_ptr<V2EditorListBox> presetList;
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;
    V2FileChooser fileChooser;
    V2AlertDialog confirmDialog;
    V2AlertDialog promptDialog;
    bool updatingLists = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PresetEditor)
};
} // namespace quarn
