#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"
#include "ui/panels/SegmentCurveEditor.h"
#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/FileChooser.h"
#include "ui/toolkit/ListBox.h"

#include <functional>
#include <memory>

namespace quarn
{
class V2CurvePresets;

// The rows of the category list: "Defaults" and "User".
class V2CurveCategoryListboxContents : public ListBoxModel
{
public:
    explicit V2CurveCategoryListboxContents (V2CurvePresets& browser) : owner (browser) {}

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    V2CurvePresets& owner;
    juce::StringArray items;
    juce::Colour selectedRowColour { 0x00000000 };
};

// The curves of the selected category, listed anew at every count.
class V2CurveListboxContents : public ListBoxModel
{
public:
    using ItemCallback = std::function<void (const juce::String& name, int row)>;

    explicit V2CurveListboxContents (V2CurvePresets& browser) : owner (browser) {}

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int) override {}
    void deleteKeyPressed (int lastRowSelected) override;

    V2CurvePresets& owner;
    juce::StringArray items;
    juce::Colour selectedRowColour { 0x00000000 };
    ItemCallback onItemClicked;
    ItemCallback onDeleteKey;
};

// The curve-preset browser that the LFO and transform panels lay over their curve editor: the six
// built-in curves and the user's curve files, with Save (of the curve handed in when the browser
// opened), Import, Export, Rename and Delete. A clicked curve goes to the host, which applies it.
// Questions and errors show in the editor's alert dialogs; files are chosen through the program's
// file chooser; every file is read and written through the content library. Message thread only.
class V2CurvePresets : public V2ComponentHelper
{
public:
    using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;

    V2CurvePresets (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2CurvePresets() override;

    // Opens the browser on "Defaults" with no curve selected; Save will store this list.
    void showForCurve (SegmentList list);

    // Makes toggle the host's "Curve" toggle of curveEditor: switched on, it shows this browser
    // for the editor's curve as it is; off, it hides it. A curve chosen here replaces the editor's
    // at once, with no undo step, and the browser stays open.
    void attachTo (juce::TextButton& toggle, SegmentCurveEditor& curveEditor);
    // Switches the toggle off, without telling it, and hides the browser (the host is hidden).
    void close (juce::TextButton& toggle);
    void setAccentColour (juce::Colour colour) override;

    // Called with (category, name) when a curve is clicked, and with ("User", name) after an import.
    std::function<void (const juce::String& category, const juce::String& name)> onCurveSelected;

    // The category whose curves are listed ("" while none is selected).
    juce::String getSelectedCategory() const;

    void refreshLists();
    void updateButtons();
    bool importCurveFile (const juce::URL& location);

    V2EditorListBox& getCategoryList() { return categoryList; }
    V2EditorListBox& getCurveList() { return curveList; }
    V2CurveCategoryListboxContents& getCategoryModel() { return categoryModel; }
    V2CurveListboxContents& getCurveModel() { return curveModel; }
    juce::TextButton& getRenameButton() { return renameButton; }
    juce::TextButton& getImportButton() { return importButton; }
    juce::TextButton& getExportButton() { return exportButton; }
    juce::TextButton& getSaveButton() { return saveButton; }
    juce::TextButton& getDeleteButton() { return deleteButton; }
    V2AlertDialog& getConfirmDialog() { return confirmDialog; }
    V2AlertDialog& getSaveDialog() { return saveDialog; }
    V2AlertDialog& getRenameDialog() { return renameDialog; }
    const SegmentList& getCurveToSave() const { return curveToSave; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void chooseCurve (const juce::String& name);
    void saveCurve();
    void renameCurve();
    void deleteCurve();
    void exportCurve();
    void importCurveHandler();

    void storeCurve (const juce::String& name);
    void moveCurve (const juce::String& oldName, const juce::String& newName);
    void afterFileChange();
    // A confirmation (two buttons) whose Ok runs onOk, or a message with one button.
    void ask (const juce::String& title, const juce::String& question, std::function<void()> onOk);
    void tell (const juce::String& title, const juce::String& message);
    juce::File userCurveFile (const juce::String& name) const;
    juce::String selectedCurve() const;

    LookAndFeel::V2Button buttonLook;
    V2CurveCategoryListboxContents categoryModel { *this };
    V2EditorListBox categoryList { "CategoryList", &categoryModel };
    V2CurveListboxContents curveModel { *this };
    V2EditorListBox curveList { "SourceList", &curveModel };
    juce::TextButton renameButton { "Rename" }, importButton { "Import" }, exportButton { "Export" }, saveButton { "Save" },
        deleteButton { "Delete" };
    V2FileChooser fileChooser;
    V2AlertDialog confirmDialog, saveDialog, renameDialog;
    SegmentList curveToSave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2CurvePresets)
};
} // namespace quarn
