#pragma once

#include "sources/AnalysisEditor.h"
#include "sources/AnalysisRecorder.h"
#include "sources/AnalysisSettings.h"
#include "ui/panels/SourcePicker.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <array>
#include <memory>

namespace quarn
{
// The source page that opens over the panels when the user works on a source slot: "Close" and
// the slot buttons "A" to "D" on top, and below them either the picker view (the record bar
// beside the source picker) or the editor view (the settings bar beside the sample editor). A
// slot takes a stored source from the picker, or a new one that the sample editor encodes from an
// opened, dropped, recorded or reopened sample. Message thread only.
class V2SourceManager : public V2ComponentHelper,
                        public V2AnalysisRecorder::Listener,
                        public V2AnalysisEditor::Listener,
                        public V2SourcePicker::Listener,
                        public juce::FileDragAndDropTarget
{
public:
    static constexpr int numSlots = 4;

    V2SourceManager (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2SourceManager() override;

    // Opens the page for the slot: an empty file or a source set (".smset", copied into the user
    // sources and chosen for the slot) shows the picker; any other file opens in the sample editor.
    void showForParameter (const juce::URL& file, juce::RangedAudioParameter* parameter);

    // The record bar.
    void onOpen() override;
    // The record control: starts a recording, or stops the running one and asks for its name.
    // Nothing while a dialog of the sample editor is open.
    void onRecord() override;

    // The sample editor.
    void sampleNameChanged (const juce::String& name) override;
    void audioFileChosen() override;
    void loopPointsApplied() override;
    void sourceEncoded (const juce::String& sourceKey, int midiNote) override;
    void editingCancelled() override;
    // However a recording ended: the record control goes off, and the page shows the name prompt
    // beside the settings bar, or the picker view when there is nothing to name.
    void recordingStopped (bool askingForName) override;

    // The picker's "Edit": the stored one-wave source opens in the sample editor with its markers,
    // loop, Normalize state and note, and is encoded again under its name.
    void sourceEditRequested (const juce::String& path) override;

    // Audio files dropped on the page open in the sample editor; only the first file counts.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void setAccentColour (juce::Colour colour) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    V2SourcePicker& getSourcePicker() const { return *sourcePicker; }
    V2AnalysisRecorder& getRecordBar() const { return *recordBar; }
    V2AnalysisSettings& getSettingsBar() const { return *settingsBar; }
    V2AnalysisEditor& getSampleEditor() const { return *sampleEditor; }
    juce::TextButton& getCloseButton() const { return *closeButton; }
    // Index 0 to 3 stands for "model1" to "model4": "A", "D", "B", "C".
    juce::TextButton& getSlotButton (int index) const { return *slotButtons[(size_t) index]; }
    juce::RangedAudioParameter* getSlotParameter() const { return slotParameter; }

private:
    std::unique_ptr<juce::TextButton> createTextButton (const juce::String& text);
    void slotClicked (int index);
    void closeClicked();
    void updateSlotColours();
    void hidePage();
    void showPickerView();
    void showEditorView();
    void showSlotButtons (bool shouldBeVisible);
    void setSampleEditorVisible (bool shouldBeVisible);
    void stopPreview();
    juce::RangedAudioParameter* slotParameterAt (int index) const;
    bool isRecording() const;
    // Writes the source's kept samples to a temporary file and loads it into the sample editor
    // without encoding; false when nothing was loaded.
    bool loadStoredSamples (const std::vector<float>& samples, double sampleRate);

    LookAndFeel::V2Button closeLook;
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<V2SourcePicker> sourcePicker;
    std::unique_ptr<V2AnalysisRecorder> recordBar;
    std::unique_ptr<V2AnalysisSettings> settingsBar;
    std::unique_ptr<V2AnalysisEditor> sampleEditor;
    std::unique_ptr<juce::AudioFormatWriter> wavWriter;
    std::array<std::unique_ptr<LookAndFeel::V2Button>, numSlots> slotLooks;
    std::array<std::unique_ptr<juce::TextButton>, numSlots> slotButtons;
    juce::RangedAudioParameter* slotParameter = nullptr;
    // While the page itself shows or hides the sample editor: a recording that this stops leaves
    // the view to the page.
    bool changingView = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2SourceManager)
};
} // namespace quarn
