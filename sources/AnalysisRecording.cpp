#include "sources/AnalysisEditor.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "core/PluginProcessor.h"

namespace quarn
{
void V2AnalysisEditor::startRecording()
{
    if (processor == nullptr)
        return;

    // A recording replaces what the editor shows; an earlier recording never named goes.
    closeSample();
    recordingSampleId = {};

    auto& recorder = processor->getRecorder();
    const auto name = "recording-" + juce::Uuid().toString().substring (0, 6);
    recordingFile = PresetManager::getCommonDataFolder().getNonexistentChildFile (name, ".wav", true);
    recorder.sampleRate = processor->getSampleRate();
    recorder.startRecording (recordingFile);
    // Room for a whole block, so that the copy the timer takes under the recorder's lock (which
    // the audio thread takes too) never allocates.
    displayBlock.setSize (juce::jmax (1, processor->getTotalNumInputChannels()), juce::jmax (1, processor->getCurrentBlockSize()));

    recordingElapsedMs = 0;
    normalize = false;
    setVolume (0.0f);
    autoPitch = true;

    if (! recorder.isRecording())
    {
        // No device rate, or no file or writer: nothing records, and a file begun goes.
        recordingFile.deleteFile();
        recordingFile = juce::File();
        showError ("Failed to record");
        listeners.call ([] (Listener& l) { l.recordingStopped (false); });
        return;
    }

    setMarkersVisible (false);
    liveDisplay.clear();
    liveDisplay.setVisible (true);
    waveformArea.setVisible (false);
    updateTimer();
}

void V2AnalysisEditor::stopRecording (bool askForName)
{
    if (processor == nullptr)
        return;

    const bool wasRecording = isRecording();
    processor->getRecorder().stop();
    updateTimer();

    setMarkersVisible (sample != nullptr);
    liveDisplay.setVisible (false);
    waveformArea.setVisible (true);

    const bool asking = askForName && recordingFile.existsAsFile();
    if (asking)
        promptForSourceName (recordingFile.getFileNameWithoutExtension());
    if (wasRecording)
        listeners.call ([asking] (Listener& l) { l.recordingStopped (asking); });
}

void V2AnalysisEditor::pushRecordedBlock()
{
    auto& recorder = processor->getRecorder();
    {
        const juce::ScopedLock guard (recorder.writerLock);
        displayBlock.makeCopyOf (recorder.displayCopy, true);
    }

    const int channels = displayBlock.getNumChannels();
    if (channels == 0)
        return;

    const float* first = displayBlock.getReadPointer (0);
    const float* second = channels >= 2 ? displayBlock.getReadPointer (1) : nullptr;
    for (int i = 0; i < displayBlock.getNumSamples(); ++i)
    {
        const float value = second != nullptr ? (first[i] + second[i]) * 0.5f : first[i];
        liveDisplay.pushSample (&value, 1);
    }
}

void V2AnalysisEditor::promptForSourceName (const juce::String& defaultName)
{
    nameDialog.setMessage (defaultName, true);
    nameDialog.setDialogType (1);
    nameDialog.onConfirm = [this, defaultName] (const juce::String& name) { onSourceNameEntered (name, defaultName); };
    nameDialog.onCancel = [this] { onNamePromptDismissed(); };
    nameDialog.show ("Source Name", editor);
}

void V2AnalysisEditor::onSourceNameEntered (const juce::String& name, const juce::String& defaultName)
{
    // A name that would be hidden or leave the folder, or none at all: asked again.
    const auto sourceName = sourceNameOf (name);
    if (name.isEmpty() || name.startsWithChar ('.') || sourceName.isEmpty())
    {
        promptForSourceName (defaultName);
        return;
    }

    // The name the source gets is the text up to its first ".".
    if (PresetManager::getSourcesInCategory (ContentFolders::userBankName).contains (ContentFolders::userSourceKey (sourceName)))
    {
        alertDialog.onCancel = nullptr;
        alertDialog.ask ("Replace", "Overwrite existing '" + sourceName + "'?", juce::Colours::palevioletred, [this, name] { onReplaceConfirmed (name); },
                         editor);
        return;
    }

    openRecordingAs (name);
}

void V2AnalysisEditor::onReplaceConfirmed (const juce::String& name) { openRecordingAs (name); }

void V2AnalysisEditor::onNamePromptDismissed()
{
    listeners.call ([] (Listener& l) { l.editingCancelled(); });
}

void V2AnalysisEditor::openRecordingAs (const juce::String& name)
{
    // The recording takes the name only where no file has it: a file of the user's beside it is
    // never replaced. Otherwise the recording keeps its file and the sample takes the name.
    const auto named = recordingFile.getSiblingFile (name + ".wav");
    if (named != recordingFile && ! named.exists() && recordingFile.moveFileTo (named))
        recordingFile = named;

    if (! loadAudio (juce::URL (recordingFile)) || sample == nullptr)
        return;

    recordingSampleId = sample->id;
    if (recordingFile != named)
    {
        setSampleName (named.getFullPathName());
        setRootNote (noteInFileName (named.getFileNameWithoutExtension()).value_or (69));
    }
    startEncoding();
}
} // namespace quarn
