/*
 * Runs the page on which a source is picked, recorded, opened or edited for one of the parameter
 * slots. It switches between a picker view, with the record bar at its side, and an editor view,
 * with the settings bar; during a recording the record bar stands beside the sample editor. The
 * children report through listener calls and this class answers by changing the view, so a call
 * into the sample editor can come back here before it returns. slotParameter is the slot being
 * filled, and the picker and the accent colour follow it. Showing or hiding the sample editor
 * drops its sample, so a view change comes before loading.
 */
#include "sources/SourceManager.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "content/SafePaths.h"
#include "core/ApproxEqual.h"
#include "core/Mp3AudioFormat.h"
#include "core/PluginProcessor.h"
#include "sources/MonoWavFile.h"
#include "spectral/MorphKit.h"
#include "spectral/WavSet.h"
#include "ui/toolkit/ColourTheme.h"

#include <climits>
#include <cmath>

namespace quarn
{
namespace
{
// Slot index k is the parameter "model" + (k + 1); letters and colours run A, D, B, C.
constexpr const char* slotLetters[] = { "A", "D", "B", "C" };
// The tables and slotId share one index: 1 is parameter "model2", letter D and colour "source4". A
// change of order has to be made in both tables and in rowOrder.
constexpr const char* slotColours[] = { "source1", "source4", "source2", "source3" };
// The order of the slot buttons in the top row: A, B, C, D.
constexpr int rowOrder[] = { 0, 2, 3, 1 };

juce::String slotId (int index) { return "model" + juce::String (index + 1); }

// From the last "." after the last path separator, letter case kept; empty without one.
juce::String extensionOf (const juce::String& path)
{
    // Either position is -1 when absent, and the strict comparison covers that too. "/a.b/kick"
    // has slash 4 and dot 2, so no extension; "/a/kick.v2.WAV" gives ".WAV".
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar (juce::File::getSeparatorChar()));
    const int dot = path.lastIndexOfChar ('.');
    return dot > slash ? path.substring (dot) : juce::String();
}
} // namespace

V2SourceManager::V2SourceManager (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), closeLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    for (int k = 0; k < numSlots; ++k)
    {
        // The colour of a lit button lives in its look, so slots with different colours need a
        // look each.
        slotLooks[(size_t) k] = std::make_unique<LookAndFeel::V2Button> (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"));
        slotLooks[(size_t) k]->setColour (juce::TextButton::buttonOnColourId, getThemeColour (slotColours[k]));
    }
    setAccentColour (getThemeColour ("source1"));

    closeButton = createTextButton ("Close");
    closeButton->setClickingTogglesState (false);
    closeButton->onClick = [this] { closeClicked(); };

    recordBar = std::make_unique<V2AnalysisRecorder> (editor, processor);
    recordBar->addListener (this);
    addAndMakeVisible (*recordBar);

    settingsBar = std::make_unique<V2AnalysisSettings> (editor, processor);
    // The settings bar and the sample editor are added without being shown, so the page starts in
    // the picker view.
    addChildComponent (*settingsBar);
    sampleEditor = std::make_unique<V2AnalysisEditor> (editor, processor);
    addChildComponent (*sampleEditor);

    // The settings bar talks to the sample editor directly.
    settingsBar->addListener (sampleEditor.get());
    sampleEditor->addListener (this);

    sourcePicker = std::make_unique<V2SourcePicker> (editor, processor);
    sourcePicker->addListener (this);
    addAndMakeVisible (*sourcePicker);

    for (int k = 0; k < numSlots; ++k)
    {
        auto& button = slotButtons[(size_t) k];
        button = createTextButton (slotLetters[k]);
        button->setLookAndFeel (slotLooks[(size_t) k].get());
        // Which slot is lit is decided in slotClicked and showForParameter, so the click itself
        // flips nothing.
        button->setClickingTogglesState (false);
        button->onClick = [this, k] { slotClicked (k); };
    }
}

V2SourceManager::~V2SourceManager()
{
    // Callbacks are cut while all the children still exist. The settings bar in particular holds a
    // pointer to the sample editor, which is destroyed before it below.
    recordBar->removeListener (this);
    sampleEditor->removeListener (this);
    sourcePicker->removeListener (this);
    settingsBar->removeListener (sampleEditor.get());

    for (auto& button : slotButtons)
        button->setLookAndFeel (nullptr);
    closeButton->setLookAndFeel (nullptr);

    // Buttons go before looks, so no button outlives the look it was given.
    for (int k = numSlots; --k >= 0;)
        slotButtons[(size_t) k].reset();
    for (int k = numSlots; --k >= 0;)
        slotLooks[(size_t) k].reset();
    wavWriter.reset();
    sampleEditor.reset();
    settingsBar.reset();
    recordBar.reset();
    sourcePicker.reset();
    closeButton.reset();
}

std::unique_ptr<juce::TextButton> V2SourceManager::createTextButton (const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setLookAndFeel (&closeLook);
    button->setClickingTogglesState (true);
    addAndMakeVisible (*button);
    return button;
}

// Null without a processor, and also when the parameter tree has no such id; users of
// slotParameter treat null as no slot.
juce::RangedAudioParameter* V2SourceManager::slotParameterAt (int index) const
{
    return processor != nullptr ? processor->getValueTreeState().getParameter (slotId (index)) : nullptr;
}

bool V2SourceManager::isRecording() const { return processor != nullptr && processor->getRecorder().isRecording(); }

void V2SourceManager::stopPreview()
{
    if (processor == nullptr)
        return;
    // JUCE's wrappers hold this lock while a block is processed, so the preview source is taken
    // away between blocks and not in the middle of one.
    const juce::ScopedLock guard (processor->getCallbackLock());
    processor->getPreviewPlayer().setSource (nullptr);
}

//==============================================================================
// Showing or hiding the sample editor stops its preview and recording and closes its sample.

void V2SourceManager::setSampleEditorVisible (bool shouldBeVisible)
{
    // Stopping a recording from inside setVisible calls recordingStopped at once. The flag keeps
    // that from choosing a view of its own while one is being set up, and the setter restores the
    // earlier value on leaving.
    const juce::ScopedValueSetter<bool> changing (changingView, true);
    sampleEditor->setVisible (shouldBeVisible);
}

void V2SourceManager::showPickerView()
{
    sourcePicker->setVisible (true);
    setSampleEditorVisible (false);
    recordBar->setVisible (true);
    settingsBar->setVisible (false);
}

void V2SourceManager::showEditorView()
{
    sourcePicker->setVisible (false);
    setSampleEditorVisible (true);
    settingsBar->setVisible (true);
    recordBar->setVisible (false);
}

void V2SourceManager::showSlotButtons (bool shouldBeVisible)
{
    for (auto& button : slotButtons)
        button->setVisible (shouldBeVisible);
}

void V2SourceManager::showForParameter (const juce::URL& file, juce::RangedAudioParameter* parameter)
{
    slotParameter = parameter;
    setVisible (true);
    toFront (true);
    // The picker is given its slot before anything is imported below, so an import finds the slot
    // already set.
    sourcePicker->setSlotParameter (parameter);

    // For a remote address the query is left out, so a dot in it cannot pass for an extension. The
    // comparison with the source extension minds letter case.
    const auto extension = file.isEmpty() ? juce::String() : extensionOf (file.isLocalFile() ? file.getLocalFile().getFullPathName() : file.toString (false));
    if (file.isEmpty())
    {
        showPickerView();
    }
    else if (extension == ContentFolders::sourceExtension)
    {
        sourcePicker->importSourceFile (file);
        showPickerView();
    }
    else
    {
        // Audio or not: the sample editor says when it cannot read it.
        showEditorView();
        // Loaded after the view change, which would otherwise close the sample just opened.
        sampleEditor->openAudio (file);
    }

    for (int k = 0; k < numSlots; ++k)
    {
        auto& button = *slotButtons[(size_t) k];
        button.setVisible (sourcePicker->isVisible());
        // Without the null test, a page with no slot and no parameters would compare null with
        // null and light every button.
        button.setToggleState (slotParameter != nullptr && slotParameter == slotParameterAt (k), juce::dontSendNotification);
    }
    updateSlotColours();
}

void V2SourceManager::slotClicked (int index)
{
    slotParameter = slotParameterAt (index);
    for (int k = 0; k < numSlots; ++k)
        slotButtons[(size_t) k]->setToggleState (k == index, juce::dontSendNotification);
    // A source chosen in the picker now goes to this slot; the picker's rows stay as they are.
    sourcePicker->attachParameter (slotParameter);
    updateSlotColours();
    repaint();
}

void V2SourceManager::updateSlotColours()
{
    // The current accent is the fallback: it stays when there is no slot or the parameter is none
    // of the four. "model3" matches k = 2 and takes "source2".
    auto accent = accentColour;
    if (slotParameter != nullptr)
        for (int k = 0; k < numSlots; ++k)
            if (slotParameter->getParameterID() == slotId (k))
                accent = getThemeColour (slotColours[k]);

    // The page's own setAccentColour reaches only the Close button's look, so each child is told
    // separately.
    setAccentColour (accent);
    recordBar->setAccentColour (accent);
    settingsBar->setAccentColour (accent);
    sourcePicker->setAccentColour (accent);
    sampleEditor->setAccentColour (accent);
}

void V2SourceManager::closeClicked()
{
    // The settings bar marks the editor view. During a recording the record bar is up in its
    // place, so Close then leaves the whole page and hidePage ends the recording.
    if (settingsBar->isVisible())
    {
        // The editor view closes into the picker view; the page stays.
        showPickerView();
        showSlotButtons (sourcePicker->isVisible());
        return;
    }
    hidePage();
}

void V2SourceManager::hidePage()
{
    closeButton->setToggleState (false, juce::dontSendNotification);
    setVisible (false);
    // Hiding the page leaves the child's own visible flag alone, so the sample editor is hidden
    // explicitly to end its preview and recording.
    setSampleEditorVisible (false);
    toBack();
}

//==============================================================================
void V2SourceManager::onOpen()
{
    // A recording given up for a file is not named.
    if (isRecording())
    {
        // This leads to recordingStopped (false), which brings back the picker view before
        // openFile runs.
        sampleEditor->stopRecording (false);
        sampleEditor->closeSample();
    }
    sampleEditor->openFile();
}

void V2SourceManager::onRecord()
{
    // The name prompt of the recording just stopped, above all, is answered first.
    if (sampleEditor->isDialogOpen())
        return;

    if (isRecording())
    {
        // The bars are swapped before stopRecording, because recordingStopped is called from
        // within it and has the last word: with no name to ask for, it returns to the picker view.
        recordBar->setVisible (false);
        settingsBar->setVisible (true);
        sampleEditor->stopRecording();
    }
    else
    {
        juce::RuntimePermissions::request (juce::RuntimePermissions::recordAudio, [] (bool) {});
        if (sourcePicker->isVisible())
        {
            sourcePicker->setVisible (false);
            // Has to come before startRecording, since showing the editor stops a recording. The
            // record bar stays up to take the press that ends it.
            setSampleEditorVisible (true);
        }
        sampleEditor->startRecording();
    }
    showSlotButtons (false);
}

//==============================================================================
void V2SourceManager::sampleNameChanged (const juce::String& name) { settingsBar->showSampleName (name); }

void V2SourceManager::audioFileChosen()
{
    showEditorView();
    showSlotButtons (false);
}

// Ticked without notification, so the sample editor, which listens to this bar, is not sent
// onLoopReverse for a change it reported itself.
void V2SourceManager::loopPointsApplied() { settingsBar->loopRevButton.setToggleState (true, juce::dontSendNotification); }

void V2SourceManager::sourceEncoded (const juce::String& sourceKey, int midiNote)
{
    // The slot takes the new source, told to the host.
    sourcePicker->updateSelection();
    sourcePicker->selectSourceByPath ("User", sourceKey);
    settingsBar->setDetectedNote (midiNote);
    sourcePicker->updateSelection();
}

void V2SourceManager::editingCancelled() { showPickerView(); }

void V2SourceManager::recordingStopped (bool askingForName)
{
    // Done even during a view change: the recorder's state has to be shown either way, and only
    // the choice of view is left to the caller.
    recordBar->showRecordingState();
    if (changingView)
        return;

    if (askingForName)
    {
        // The sample editor stays visible here, as hiding it would close what the name is being
        // asked for.
        recordBar->setVisible (false);
        settingsBar->setVisible (true);
    }
    else
    {
        showPickerView();
    }
}

//==============================================================================
void V2SourceManager::sourceEditRequested (const juce::String& path)
{
    showEditorView();
    showSlotButtons (sourcePicker->isVisible());

    // Read afresh; only a set of exactly one wave that keeps its samples can be edited again.
    const auto set = VedudIzura::load_wav_set (path.toStdString());
    // wave points into set, so set is held in a local for the rest of the method.
    const VedudIzura::WavSetEntry* wave = set != nullptr && set->waves.size() == 1 ? &set->waves.front() : nullptr;
    const VedudIzura::Audio* audio = wave != nullptr ? wave->audio : nullptr;
    // The size limit is there because writeMonoWav counts in int. A NaN rate would pass the
    // comparison with zero, hence the separate finite test.
    if (audio == nullptr || audio->original_samples.empty() || audio->original_samples.size() > (size_t) INT_MAX
        || ! std::isfinite (audio->mix_freq) || audio->mix_freq <= 0.0f)
    {
        sampleEditor->showError ("Failed to load");
        return;
    }

    if (! loadStoredSamples (audio->original_samples, (double) audio->mix_freq))
        return;

    // The source keeps the set's name; the encoding makes a file name of it within the sources.
    auto name = juce::String::fromUTF8 (set->name.c_str());
    if (name.isEmpty())
        name = getFileBaseName (path);
    // No flag is stored; a gain other than 0 dB stands for it. A stored -3.5 switches Normalize
    // on, 0 leaves it off.
    const bool normalised = ! approximatelyEqual (audio->original_samples_norm_db, 0.0f);

    // The calls below change the sample that loadStoredSamples has just opened under a temporary
    // name, so they belong after the load and before startEncoding, which works from the finished
    // settings.
    sampleEditor->setSampleName (name);
    sampleEditor->setStartPosition ((double) audio->original_start);
    sampleEditor->setEndPosition ((double) audio->original_end);
    sampleEditor->setLoopStart ((double) audio->original_loop_start);
    sampleEditor->setLoopEnd ((double) audio->original_loop_end);
    sampleEditor->setLoopType (audio->loop_type);
    settingsBar->setLoopMode (audio->loop_type);
    sampleEditor->setNormalize (normalised);
    sampleEditor->setVolume (audio->original_samples_norm_db);
    settingsBar->setNormalize (normalised);
    // Notes 0 to 127 are kept; anything else, such as -1 or 128, becomes 69.
    sampleEditor->setRootNote (juce::isPositiveAndBelow (wave->midi_note, 128) ? wave->midi_note : 69);
    sampleEditor->startEncoding();
}

bool V2SourceManager::loadStoredSamples (const std::vector<float>& samples, double sampleRate)
{
    // A name of its own, hidden and fresh: the set's name could lead out of the folder. As 32-bit
    // floats, so that reopening again and again never requantises the samples.
    const auto temporary = PresetManager::getCommonDataFolder().getNonexistentChildFile (".reopened-source-" + juce::Uuid().toString(), ".wav", true);

    // The cast to int relies on the INT_MAX check made in sourceEditRequested; another caller
    // would need the same check.
    const bool written = writeMonoWav (wavWriter, temporary, sampleRate, 32, samples.data(), (int) samples.size());

    const bool loaded = written && sampleEditor->loadAudio (juce::URL (temporary));
    // Removed whether or not it loaded, and also after a write that broke off part of the way.
    temporary.deleteFile();

    if (! written)
        sampleEditor->showError ("Failed to load");
    return loaded && sampleEditor->getSample() != nullptr;
}

//==============================================================================
bool V2SourceManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first file is judged, since filesDropped opens just that one.
    if (files.isEmpty())
        return false;

    juce::AudioFormatManager formats;
    registerProgramAudioFormats (formats);
    const auto extension = extensionOf (files[0]);
    return extension.isNotEmpty() && formats.findFormatForFileExtension (extension) != nullptr;
}

void V2SourceManager::fileDragEnter (const juce::StringArray&, int, int) { stopPreview(); }

// Repeated on each move, so a preview started after the drag entered the page is stopped as well.
void V2SourceManager::fileDragMove (const juce::StringArray&, int, int) { stopPreview(); }

void V2SourceManager::filesDropped (const juce::StringArray& files, int, int)
{
    // The drop is tested again, and relative paths are turned away because juce::File expects an
    // absolute one.
    if (! isInterestedInFileDrag (files) || ! juce::File::isAbsolutePath (files[0]))
        return;

    // A recording given up for a dropped file is not named.
    if (isRecording())
    {
        // Stopped before the switch to the editor view: recordingStopped goes to the picker view
        // here, and audioFileChosen then replaces it.
        sampleEditor->stopRecording (false);
        sampleEditor->closeSample();
    }
    audioFileChosen();
    sampleEditor->openAudio (juce::URL (juce::File (files[0])));
}

//==============================================================================
void V2SourceManager::setAccentColour (juce::Colour colour)
{
    // Kept as the colour updateSlotColours falls back on.
    accentColour = colour;
    closeLook.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

void V2SourceManager::paint (juce::Graphics& g) { g.fillAll (getThemeColour ("componentBackground")); }

void V2SourceManager::resized()
{
    updateLayoutMetrics();
    const int u = fontSize, padX = spacingX, padY = spacingY;

    closeButton->setBounds (padX, padY, 4 * u, u);
    // With u = 16, padX = 10, Close spans 10 to 74 and the slots start at 76, 110, 144 and 178;
    // rowOrder makes them read A, B, C, D.
    int x = closeButton->getRight() + 2;
    for (const int k : rowOrder)
    {
        slotButtons[(size_t) k]->setBounds (x, padY, 2 * u, u);
        x = slotButtons[(size_t) k]->getRight() + 2;
    }

    // The bars, the picker and the sample editor all take the page's unit.
    for (V2ComponentHelper* c : { static_cast<V2ComponentHelper*> (recordBar.get()), static_cast<V2ComponentHelper*> (settingsBar.get()),
                                  static_cast<V2ComponentHelper*> (sourcePicker.get()), static_cast<V2ComponentHelper*> (sampleEditor.get()) })
        c->referenceHeight = referenceHeight;

    // The children's referenceHeight must be set by now, because setBounds runs their resized when
    // the size changes.
    const int top = closeButton->getBottom();
    // The width holds the two columns of the settings bar: with u = 16 and padX = 10 it is 64 + 8
    // + 64 plus 10, so 146.
    recordBar->setBounds (padX, top, padX + 8 * u + 8, (int) ((double) getHeight() - 1.5 * (double) u));
    settingsBar->setBounds (recordBar->getBounds());
    const int right = recordBar->getRight();
    sourcePicker->setBounds (right, top, getWidth() - right, getHeight() - 2 * u);
    // The picker and the editor share one area, as the views show one or the other.
    sampleEditor->setBounds (sourcePicker->getBounds());
}
} // namespace quarn
