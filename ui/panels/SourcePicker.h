#pragma once

#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/FileChooser.h"
#include "ui/toolkit/ListBox.h"

#include <array>
#include <functional>
#include <memory>

namespace quarn
{
class V2SourcePicker;

// The rows of one list of the source picker, in the colour of the slot for the selected row.
class V2SourcePickerListContents : public V2CachedListContents
{
public:
    V2SourcePickerListContents (V2SourcePicker& picker, bool showBaseName);

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;

    V2SourcePicker& owner;
    juce::Colour selectedColour;

private:
    bool showBaseName;
};

// The source categories: the factory categories, then "User".
class V2SourceCategoryListboxContents : public V2SourcePickerListContents
{
public:
    explicit V2SourceCategoryListboxContents (V2SourcePicker& picker) : V2SourcePickerListContents (picker, false) {}

    void selectedRowsChanged (int lastRowSelected) override;

protected:
    juce::StringArray read() const override;
};

// The source path texts of the selected category; each row shows the source's name.
class V2SourceListboxContents : public V2SourcePickerListContents
{
public:
    explicit V2SourceListboxContents (V2SourcePicker& picker) : V2SourcePickerListContents (picker, true) {}

    void selectedRowsChanged (int) override {}

protected:
    juce::StringArray read() const override;
};

// The browser of the source page: the source categories beside the sources of the selected one.
// Clicking a source sets the bound slot parameter ("model1" to "model4") to it, as one undo step
// told to the host. In the "User" category the buttons rename, import, export, edit and delete
// the user's own sources; factory sources are only chosen.
//
// A source is named by its path text: "/" + category + "/" + file name without extension for a
// factory source, "/sources/" + file name without extension for a user source. Message thread only.
class V2SourcePicker : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // "Edit" on a user source: its path text + ".smset".
        virtual void sourceEditRequested (const juce::String& path) = 0;
    };

    // The largest source file an import copies.
    static constexpr juce::int64 maxImportBytes = 64 * 1024 * 1024;

    V2SourcePicker (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2SourcePicker() override;

    // Binds the picker to the slot and selects the rows of the slot's source.
    void setSlotParameter (juce::RangedAudioParameter* parameter);
    // Binds the picker to another slot without touching the lists.
    void attachParameter (juce::RangedAudioParameter* parameter);
    juce::RangedAudioParameter* getSlotParameter() const { return slotParameter; }

    // Re-reads both lists and selects the rows of the bound slot's source.
    void updateSelection();
    // Sets the bound slot to the source of that path text (as one undo step); the category is not
    // used. An unknown path or no bound slot changes nothing.
    void selectSourceByPath (const juce::String& category, const juce::String& path);
    // Copies a local source file into the user sources under a free name, never over an existing
    // file, and selects it for the bound slot. True only for a complete copy.
    bool importSourceFile (const juce::URL& file);

    void setAccentColour (juce::Colour colour) override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void paint (juce::Graphics& g) override;
    void resized() override;

    enum ButtonId
    {
        renameId,
        importId,
        exportId,
        editId,
        deleteId,
        numButtons
    };

    juce::TextButton& getButton (ButtonId id) const { return *buttons[(size_t) id]; }
    ListBox& getCategoryList() const { return *categoryList; }
    ListBox& getSourceList() const { return *sourceList; }
    V2SourceCategoryListboxContents& getCategoryModel() const { return *categoryModel; }
    V2SourceListboxContents& getSourceModel() const { return *sourceModel; }
    V2AlertDialog& getConfirmDialog() { return confirmDialog; }
    V2AlertDialog& getPromptDialog() { return promptDialog; }

private:
    friend class V2SourceCategoryListboxContents;
    friend class V2SourceListboxContents;

    juce::String selectedCategory() const;
    // The source entry of the selected row; empty when none is selected.
    juce::String selectedEntry() const;
    // The file of a user source's path text: the whole text after "/sources/" + ".smset".
    static juce::File userSourceFile (const juce::String& entry);

    void categoryChanged();
    void updateButtonVisibility();
    // Re-reads the source list for the selected category and shows it.
    void rereadSources();

    // Sets a slot to the source at that index of the slot's choices: one flushed undo step of
    // its own, inside a change gesture.
    void writeSlots (const juce::Array<juce::RangedAudioParameter*>& slots, int sourceIndex);
    juce::Array<juce::RangedAudioParameter*> slotsPlaying (const juce::String& entry) const;
    // The path's index in the source lists; -1 when the library does not hold it.
    int indexOfPath (const juce::String& path);

    void renameSource();
    void finishRename (const juce::String& oldEntry, const juce::String& newName, bool replacing);
    void importSourceHandler();
    void exportSource();
    void editSource();
    void deleteSource();

    void ask (const juce::String& title, const juce::String& message, std::function<void()> onOk);
    void tell (const juce::String& title, const juce::String& message);

    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<juce::Label> categoryLabel, sourceLabel;
    std::unique_ptr<V2SourceCategoryListboxContents> categoryModel;
    std::unique_ptr<V2EditorListBox> categoryList;
    std::unique_ptr<V2SourceListboxContents> sourceModel;
    std::unique_ptr<V2EditorListBox> sourceList;
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;
    V2FileChooser fileChooser;
    V2AlertDialog confirmDialog;
    V2AlertDialog promptDialog;
    juce::RangedAudioParameter* slotParameter = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2SourcePicker)
};
} // namespace quarn
