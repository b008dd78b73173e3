#include "sources/AnalysisEditor.h"

#include "content/PresetManager.h"
#include "sources/MonoWavFile.h"

namespace quarn
{
void V2AnalysisEditor::onCrop()
{
    playCursor.setVisible (false);
    alertDialog.onCancel = nullptr;
    alertDialog.ask ("Crop", "Are you sure you want to crop this sample?", juce::Colours::palevioletred, [this] { onCropConfirmed ({}); }, editor);
}

void V2AnalysisEditor::onCropConfirmed (const juce::String&)
{
    if (sample == nullptr)
        return;

    const auto& s = *sample;
    const int newLoopStart = juce::jmax (s.loopStart - s.startPosition, 0);
    const int newLoopEnd = juce::jmax (s.loopEnd - s.startPosition, 0);
    const int loopType = s.loopType;
    // The cropped file carries no metadata: the note goes over as the loop does.
    const int note = s.rootNote;
    const auto name = sourceNameOfSample();

    // The range between the markers, as a new file beside the recordings; a file that could not
    // be written whole is deleted and the sample stays as it was.
    bool written = false;
    juce::File cropped;
    if (name.isNotEmpty())
    {
        cropped = PresetManager::getCommonDataFolder().getNonexistentChildFile (name, ".wav", true);
        // The recording's name was free: its file is gone, and the crop is never deleted with it.
        if (cropped == recordingFile)
            recordingFile = juce::File();
        written = writeMonoWav (cropWriter, cropped, (double) s.sampleRate, 16, s.buffer.getReadPointer (0, s.startPosition),
                                s.endPosition - s.startPosition);
    }

    if (! written)
    {
        if (cropped != juce::File())
            cropped.deleteFile();
        showError ("Failed to crop");
        return;
    }

    setSample (nullptr);

    const bool keptZeroSnap = zeroSnap, keptNormalize = normalize, keptAutoPitch = autoPitch;
    if (! loadAudio (juce::URL (cropped)) || sample == nullptr)
        return;

    sample->loopStart = newLoopStart;
    sample->loopEnd = newLoopEnd;
    setLoopStart (newLoopStart);
    setLoopEnd (newLoopEnd);
    setLoopType (loopType);
    setRootNote (note);

    zeroSnap = keptZeroSnap;
    normalize = keptNormalize;
    autoPitch = keptAutoPitch;
    startEncoding();
}
} // namespace quarn
