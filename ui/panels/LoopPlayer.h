#pragma once

#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/FileChooser.h"
#include "ui/toolkit/ListBox.h"

#include <functional>
#include <memory>

namespace quarn
{
class V2ParameterKnob;

// The rows of the loop list: the loops of the user loops folder, by name.
class V2LoopListboxContents : public ListBoxModel
{
public:
    // Lists the folder again: every "*.mp3" file directly in it (symbolic links followed), named
    // without its extension, sorted ignoring case. An empty list when the folder does not exist.
    void refresh (const juce::File& loopsFolder);

    int getNumRows() override { return loopNames.size(); }
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int) override {}
    void deleteKeyPressed (int lastRowSelected) override;

    // The name of a row; empty outside the list.
    juce::String getName (int row) const { return loopNames[row]; }

    juce::StringArray loopNames;
    juce::Colour selectedRowColour { 0xff008000 };
    std::function<void (const juce::String& name, int row)> onItemClicked;
    std::function<void (const juce::String& name, int row)> onDeleteKey;
};

// A round button with a symbol in it: a square while on; while off a square (shape 1), a dot (2)
// or a triangle pointing right (3).
class V2PlayButton : public juce::Button
{
public:
    V2PlayButton (const juce::String& name, float shape, juce::Colour colour);
    ~V2PlayButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::uint32 fillColour;
    float shape;
};

// The "LOOP PLAYER" panel of the standalone program: lists the user's loops, plays the selected
// one beside the synthesiser through the processor's loop player, sets its level, and imports,
// renames and deletes loop files.
class V2LoopPlayer : public V2ComponentHelper, public TavorineAudioProcessorEditor::Listener
{
public:
    V2LoopPlayer (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2LoopPlayer() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void playLoop();
    void renameLoop();
    void importLoopHandler();
    void deleteLoop();
    void updateButtons();

    // The file of the loop called name in the user loops folder; none for an empty name or one
    // that leads out of the folder.
    static juce::File loopFile (const juce::String& name);
    static juce::File fileIn (const juce::File& folder, const juce::String& fileName);

    // Moves the loop file, replacing what is at the target. False, with both files as they were,
    // when the move fails or the two are one file.
    static bool moveLoopFile (const juce::File& from, const juce::File& to);

    // Copies a local file into the folder under its own name, or as name-1.mp3, name-2.mp3 ...
    // when that is taken. The copy is written under a temporary name and renamed, so a failure
    // leaves nothing behind. Returns the new file, or none.
    static juce::File importLoopFile (const juce::File& source, const juce::File& loopsFolder);

    const juce::String& getSelectedLoopName() const { return selectedLoopName; }
    V2LoopListboxContents& getModel() { return *loopModel; }
    V2EditorListBox& getList() { return *loopList; }
    V2PlayButton& getPlayButton() { return *playButton; }
    juce::TextButton& getRenameButton() { return *renameButton; }
    juce::TextButton& getImportButton() { return *importButton; }
    juce::TextButton& getDeleteButton() { return *deleteButton; }
    V2AlertDialog& getConfirmDialog() { return confirmDialog; }
    V2AlertDialog& getNamePromptDialog() { return namePromptDialog; }
    V2ParameterKnob& getLevelKnob() { return *levelKnob; }

private:
    // Lists the folder again; with no loop chosen yet, the first one is selected and chosen.
    void refreshList();
    void listChanged();

    LookAndFeel::V2Button buttonLook;
    std::unique_ptr<V2LoopListboxContents> loopModel;
    std::unique_ptr<V2EditorListBox> loopList;
    std::unique_ptr<V2PlayButton> playButton;
    std::unique_ptr<juce::TextButton> renameButton, importButton, deleteButton;
    juce::String selectedLoopName;
    V2FileChooser fileChooser;
    V2AlertDialog confirmDialog, namePromptDialog;
    V2ParameterKnob* levelKnob = nullptr; // in ownedComponents

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2LoopPlayer)
};
} // namespace quarn
