/*
 * Lists the user's loop files, plays the chosen one and lets the user rename, delete and import
 * loops. Two choices are kept apart: selectedLoopName, which playLoop uses, and the list's
 * selected row, which rename and delete use and which decides whether their buttons show. Names
 * are listed without extension and turned back into files by loopFile, which refuses anything
 * outside the loops folder. Changes on disk are followed by a fresh reading of the folder.
 * Playback uses a decoded copy in memory, handed to the processor's player.
 */
#include "ui/panels/LoopPlayer.h"

#include "content/PresetManager.h"
#include "content/SafePaths.h"
#include "content/Trash.h"
#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "spectral/MorphKit.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterKnob.h"

#include <filesystem>
#include <system_error>

namespace quarn
{
namespace
{
    const juce::Colour green { 0xff008000 };
    const juce::Colour paleVioletRed { 0xffdb7093 };
    const juce::String loopExtension (".mp3");

    juce::File loopsFolder() { return juce::File (PresetManager::getUserLoopsFolder()); }
} // namespace

//==============================================================================
void V2LoopListboxContents::refresh (const juce::File& folder)
{
    // Cleared first, so that a missing folder gives an empty list instead of the old names.
    loopNames.clear();
    if (folder.isDirectory())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + loopExtension, juce::File::FollowSymlinks::yes))
            loopNames.add (file.getFileNameWithoutExtension());
    // Sorted without regard to case. Row numbers are indices into this order and may shift at each
    // refresh.
    loopNames.sort (true);
}

void V2LoopListboxContents::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    paintBrowserRow (g, width, height, rowIsSelected ? selectedRowColour : getThemeColour (rowNumber % 2 == 0 ? "listRowEven" : "listRowOdd"),
                     getFileBaseName (loopNames[rowNumber]), width - 10);
}

void V2LoopListboxContents::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Both the callback and the row are tested, so a click without a valid row reports nothing.
    if (onItemClicked && juce::isPositiveAndBelow (row, loopNames.size()))
        onItemClicked (loopNames[row], row);
}

void V2LoopListboxContents::deleteKeyPressed (int lastRowSelected)
{
    // An index out of range gives an empty string from the StringArray. The player ignores both
    // arguments and asks the list for its selection instead.
    if (onDeleteKey)
        onDeleteKey (loopNames[lastRowSelected], lastRowSelected);
}

//==============================================================================
V2PlayButton::V2PlayButton (const juce::String& name, float s, juce::Colour colour) : juce::Button (name), fillColour (colour.getARGB()), shape (s) {}

V2PlayButton::~V2PlayButton() = default;

void V2PlayButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    // The unit circle is stretched to the button less 4 pixels on each side. Proportions are not
    // kept, so a button that is not square gets an ellipse.
    circle.scaleToFit (4.0f, 4.0f, w - 8.0f, h - 8.0f, false);
    g.setColour (getThemeColour ("text"));
    g.strokePath (circle, juce::PathStrokeType (2.0f));

    juce::Path symbol;
    const auto square = [&symbol, w, h] {
        symbol.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
        symbol.scaleToFit (20.0f, 20.0f, w - 40.0f, h - 40.0f, false);
    };

    // A button that is switched on shows the square (stop) whatever its shape. Otherwise 1 is a
    // square, 2 a disc and 3 a triangle pointing right; another value leaves the symbol empty and
    // only the ring is seen.
    if (getToggleState() || juce::approximatelyEqual (shape, 1.0f))
        square();
    else if (juce::approximatelyEqual (shape, 2.0f))
    {
        symbol.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        symbol.scaleToFit (8.0f, 8.0f, w - 16.0f, h - 16.0f, false);
    }
    else if (juce::approximatelyEqual (shape, 3.0f))
    {
        symbol.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
        symbol.scaleToFit (20.0f, 20.0f, w - 40.0f, h - 40.0f, false);
    }

    g.setColour (juce::Colour (fillColour));
    g.fillPath (symbol);
}

//==============================================================================
V2LoopPlayer::V2LoopPlayer (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    loopList = std::make_unique<V2EditorListBox> ("LoopList");

    titleLabel = createGreyLabel ("LOOP PLAYER");
    // The label is as wide as the panel and reaches over the top of the list, so it has to let
    // clicks through.
    titleLabel->setInterceptsMouseClicks (false, false);
    accentColour = getThemeColour ("componentBackground");

    playButton = std::make_unique<V2PlayButton> ("play", 3.0f, getThemeColour ("text"));
    // JUCE flips the toggle state before calling onClick, so playLoop already sees the new state.
    playButton->setClickingTogglesState (true);
    playButton->setToggleState (false, juce::dontSendNotification);
    playButton->fillColour = green.getARGB();
    addAndMakeVisible (*playButton);
    playButton->onClick = [this] { playLoop(); };

    loopModel = std::make_unique<V2LoopListboxContents>();
    loopModel->selectedRowColour = green;
    loopModel->onItemClicked = [this] (const juce::String& name, int) {
        selectedLoopName = name;
        updateButtons();
    };
    loopModel->onDeleteKey = [this] (const juce::String&, int) { deleteLoop(); };
    // The model has to be in place before refreshList, which fills it, updates the list and may
    // select the first row.
    loopList->setModel (loopModel.get());
    loopList->prepareAsBrowserList();
    refreshList();
    addAndMakeVisible (*loopList);

    const auto makeButton = [this] (const juce::String& text, std::function<void()> action) {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setLookAndFeel (&buttonLook);
        // These buttons also toggle when clicked, but they stand for single actions, so each
        // handler switches its button off again.
        button->setClickingTogglesState (true);
        button->onClick = std::move (action);
        addAndMakeVisible (*button);
        return button;
    };
    renameButton = makeButton ("Rename", [this] { renameLoop(); });
    importButton = makeButton ("Import", [this] { importLoopHandler(); });
    deleteButton = makeButton ("Delete", [this] { deleteLoop(); });

    if (editor != nullptr)
    {
        // The dialogs become hidden children of the editor, not of this panel, so they can cover
        // more than the panel's area.
        editor->addChildComponent (confirmDialog);
        editor->addChildComponent (namePromptDialog);
    }

    updateButtons();

    levelKnob = new V2ParameterKnob (editor, processor, "loop level", Destinations::none, LookAndFeel::V2LFSlider::Plain, "Level", accentColour);
    ownedComponents.add (levelKnob);
    addAndMakeVisible (levelKnob);
}

V2LoopPlayer::~V2LoopPlayer()
{
    // Playback ends with the panel, which holds the only controls for it here.
    processor->getLoopPlayer().stop();
    // buttonLook is a member, so the buttons have to let go of it before it is destroyed.
    for (auto* button : { renameButton.get(), importButton.get(), deleteButton.get() })
        button->setLookAndFeel (nullptr);
    // Leaves the list without a pointer to the model while the members are being destroyed.
    loopList->setModel (nullptr);
}

//==============================================================================
juce::File V2LoopPlayer::loopFile (const juce::String& name) { return fileIn (loopsFolder(), name + loopExtension); }

juce::File V2LoopPlayer::fileIn (const juce::File& folder, const juce::String& fileName)
{
    // A name from the listing or from the prompt (made a legal file name) names one file, but
    // nothing that leads out of the folder is taken.
    const auto file = folder.getChildFile (fileName);
    // The resolved file must lie directly in the folder: "beat.mp3" passes, while "../beat.mp3"
    // and "sub/beat.mp3" have another parent and give an empty File. Callers take the empty File
    // as a refusal.
    if (fileName.isEmpty() || file.getParentDirectory() != folder)
        return {};
    return file;
}

bool V2LoopPlayer::moveLoopFile (const juce::File& from, const juce::File& to)
{
    // Another name of the same file (a case-only change on a disk that ignores case) moves nothing.
    std::error_code error;
    const auto source = SafePaths::nativePath (from), target = SafePaths::nativePath (to);
    // The error_code overloads report a failure instead of throwing. If the comparison fails it
    // counts as "not the same file" and the rename is tried. Renaming "Beat" to "beat" on a disk
    // that ignores case finds the same file and returns false.
    if (std::filesystem::exists (target, error) && std::filesystem::equivalent (source, target, error))
        return false;

    return SafePaths::renameReplacing (from, to);
}

juce::File V2LoopPlayer::importLoopFile (const juce::File& source, const juce::File& folder)
{
    // Creates the loops folder if needed. Every failure in this method returns an empty File.
    if (! source.existsAsFile() || ! SafePaths::createFolderWithin (folder, folder.getParentDirectory()))
        return {};

    auto target = fileIn (folder, source.getFileName());
    // Looks for a free name so that no loop is overwritten: with "beat.mp3" taken it tries
    // "beat-1.mp3", then "beat-2.mp3" and so on. It also stops when fileIn refuses a name, which
    // the test after the loop catches.
    for (int n = 1; target != juce::File() && target.exists(); ++n)
        target = fileIn (folder, source.getFileNameWithoutExtension() + "-" + juce::String (n) + loopExtension);
    if (target == juce::File())
        return {};

    auto stream = source.createInputStream();
    // The target is returned only after the whole stream has been written.
    if (stream == nullptr || ! SafePaths::writeStreamAtomically (target, *stream, source.getSize(), false))
        return {};
    return target;
}

//==============================================================================
void V2LoopPlayer::refreshList()
{
    loopModel->refresh (loopsFolder());
    // The list has to be told that its row count may have changed before a row is selected.
    loopList->updateContent();

    // A list that was empty (a panel made before the first run's installation put the factory
    // loop in place) takes its first loop, as a new panel does; a chosen loop stays chosen.
    if (selectedLoopName.isEmpty() && loopModel->getNumRows() > 0)
    {
        loopList->selectRow (0);
        // Set by hand, because otherwise only a click on a row sets the name and selectRow is not
        // a click.
        selectedLoopName = loopModel->getName (0);
    }
}

void V2LoopPlayer::listChanged()
{
    refreshList();
    // After a rename or delete the same row number may stand for another loop, so the selection is
    // dropped. updateButtons then hides Rename and Delete until a row is chosen again.
    loopList->deselectAllRows();
    updateButtons();
}

void V2LoopPlayer::updateButtons()
{
    // getSelectedRow gives -1 when nothing is selected. Import needs no selection and always
    // shows.
    const bool selected = loopList->getSelectedRow (0) >= 0;
    renameButton->setVisible (selected);
    deleteButton->setVisible (selected);
    importButton->setVisible (true);
}

void V2LoopPlayer::playLoop()
{
    auto& player = processor->getLoopPlayer();

    if (selectedLoopName.isEmpty())
    {
        // Nothing to play, so the button goes back to its triangle, without a notification that
        // would call this method again.
        playButton->setToggleState (false, juce::dontSendNotification);
        return;
    }

    // The state is the one after the click: off means that the user has just asked to stop.
    if (! playButton->getToggleState())
    {
        player.stop();
        return;
    }

    // Decoded in full on the message thread, within the click. A file that cannot be decoded gives
    // no value, and the button is switched off again.
    auto loop = LoopPlayer::decodeLoopFile (loopFile (selectedLoopName));
    if (! loop.has_value())
    {
        playButton->setToggleState (false, juce::dontSendNotification);
        return;
    }

    // The buffer is moved, not copied, and goes in before start. The callback lock passed with it
    // is the one JUCE's plugin wrappers hold while audio is processed.
    player.setLoopBuffer (std::move (loop->buffer), loop->sampleRate, processor->getCallbackLock());
    player.start();
}

void V2LoopPlayer::renameLoop()
{
    renameButton->setToggleState (false, juce::dontSendNotification);
    const int row = loopList->getSelectedRow (0);
    if (row < 0)
        return;

    // The old file is fixed now and captured by value, so a list that changes while the prompt is
    // open cannot redirect the rename.
    const auto oldFile = loopFile (loopModel->getName (row));
    namePromptDialog.setMessage (loopModel->getName (row), true);
    namePromptDialog.onConfirm = [this, oldFile] (const juce::String& newName) {
        const auto newFile = loopFile (newName);
        // An empty name needs its own test: loopFile would turn it into ".mp3", which lies in the
        // folder and is accepted. The second test catches names that lead elsewhere.
        if (newName.isEmpty() || newFile == juce::File())
            return;

        // A free name is used at once, while a taken one needs a confirmation first. The list is
        // read again whether or not the move succeeded.
        if (! newFile.exists())
        {
            moveLoopFile (oldFile, newFile);
            listChanged();
            return;
        }

        // The same dialog also serves deleteLoop, so an action left from an earlier use is cleared
        // before asking.
        confirmDialog.onCancel = nullptr;
        confirmDialog.ask ("Replace", "Overwrite existing '" + newName + "'?", paleVioletRed, [this, oldFile, newFile] {
            moveLoopFile (oldFile, newFile);
            listChanged();
        }, editor);
    };
    namePromptDialog.onCancel = nullptr;
    namePromptDialog.show ("Rename", editor);
}

void V2LoopPlayer::deleteLoop()
{
    deleteButton->setToggleState (false, juce::dontSendNotification);
    const int row = loopList->getSelectedRow (0);
    if (row < 0)
        return;

    // The name is captured, not the row, because rows may shift while the dialog is open.
    const auto name = loopModel->getName (row);
    confirmDialog.onCancel = nullptr;
    confirmDialog.ask ("Delete", "Confirm to delete '" + name + "'?", paleVioletRed, [this, name] {
        // A loop that is playing goes on from memory.
        if (const auto file = loopFile (name); file.existsAsFile())
            Trash::moveToTrash (file);
        // Runs even if the file was already gone, so that its stale row disappears.
        listChanged();
    }, editor);
}

void V2LoopPlayer::importLoopHandler()
{
    FileChooserRequest request;
    request.title = "Loop import";
    request.initialFile = PresetManager::getCommonDataFolder();
    request.patterns = "*" + loopExtension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser.open (this, request, [this] (const juce::Array<juce::File>& chosen) {
        // A cancelled chooser gives no file, and then nothing is imported or refreshed.
        if (chosen.isEmpty() || chosen.getFirst() == juce::File())
            return;
        importLoopFile (chosen.getFirst(), loopsFolder());
        refreshList();
        updateButtons();
        repaint();
    });
    // Outside the callback, so the button is switched off however the choice ends.
    importButton->setToggleState (false, juce::dontSendNotification);
}

//==============================================================================
void V2LoopPlayer::visibilityChanged()
{
    if (! isVisible())
        return;
    // Files may have come or gone while the panel was hidden, so the folder is read again each
    // time it is shown.
    refreshList();
    loopList->repaint();
    updateButtons();
}

void V2LoopPlayer::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    paintEdges (g, bottomEdge | rightEdge);
}

void V2LoopPlayer::resized()
{
    updateLayoutMetrics();
    const int w = panelWidth, h = panelHeight, px = spacingX, py = spacingY, f = fontSize, k = knobSize;
    margin = 2 * px;

    titleLabel->setBounds (2 * px, 0, w, f);

    // col is the middle of the left column, on which the knob and the play button are centred. A
    // width of 400 gives half = 200 and col = 96.
    const int half = w / 2, col = (half - 8) / 2;
    levelKnob->setBounds (col - k / 2, titleLabel->getBottom() + py, k, k);
    const int s = 3 * f;
    playButton->setBounds (col - s / 2, levelKnob->getBottom() + 2 * py, s, s);

    // Takes the right half and leaves a strip two font heights high below it for the buttons.
    loopList->setBounds (half - 8, 0, half - 8, h - 2 * f);
    const int listBottom = loopList->getBottom();
    // Three buttons and two gaps of 4 pixels fill the list's width: with half = 200 each is 61
    // wide, 191 of 192 in all. by centres them in the strip: with f = 12 they start 6 pixels below
    // the list.
    const int bw = (half - 16) / 3, by = listBottom + (h - listBottom) / 2 - f / 2;
    importButton->setBounds (loopList->getX(), by, bw, f);
    renameButton->setBounds (importButton->getRight() + 4, by, bw, f);
    deleteButton->setBounds (renameButton->getRight() + 4, by, bw, f);

    // The dialogs are children of the editor, so a new size of this panel does not reach them by
    // itself.
    confirmDialog.resized();
    namePromptDialog.resized();
}
} // namespace quarn
