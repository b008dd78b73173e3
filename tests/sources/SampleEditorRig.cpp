/*
 * Builds the sample editor and its settings bar for a test and takes them down again. Clicks on
 * the bar go to the editor; the editor's news goes to an event record, which keeps it and passes
 * names and notes on to the bar. The waiting functions run the message loop while they poll, so
 * that reports can arrive.
 */
#include "SampleEditorRig.h"

#include "content/ContentFolders.h"
#include "support/EncoderSignals.h"

#include <gtest/gtest.h>

namespace lumivane::test
{
void SampleEditorEvents::sampleNameChanged (const juce::String& name)
{
    names.add (name);
    if (bar != nullptr)
        bar->showSampleName (name);
}

void SampleEditorEvents::sourceEncoded (const juce::String& key, int note)
{
    encoded.emplace_back (key, note);
    if (bar != nullptr)
        bar->setDetectedNote (note);
}

SampleEditorRig::SampleEditorRig (int editorWidth)
    : scratch (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sample-editor-" + juce::Uuid().toString()))
{
    scratch.createDirectory();
    // Sources left by an aborted run would spoil the lists that tests compare.
    quarn::ContentFolders::getUserSourcesFolder().deleteRecursively();

    page.setSize (barWidth + editorWidth, height);
    bar = h.makePanel<quarn::V2AnalysisSettings> (barWidth, height);
    bar->referenceHeight = height;
    sampleEditor = h.makePanel<quarn::V2AnalysisEditor> (editorWidth, height);
    sampleEditor->setTopLeftPosition (barWidth, 0);

    bar->addListener (sampleEditor.get());
    events.bar = bar.get();
    sampleEditor->addListener (&events);
    page.addAndMakeVisible (*bar);
    page.addAndMakeVisible (*sampleEditor);
    // Assigning referenceHeight lays nothing out by itself, so the layout is run by hand.
    bar->resized();

    ui = std::make_unique<UiDriver> (page);
    editorUi = std::make_unique<UiDriver> (*h.editor);
    // Done last, so that nothing from the setup remains to be undone.
    undoManager().clearUndoHistory();
}

SampleEditorRig::~SampleEditorRig()
{
    // The drivers go before the components they act on, and the folders after the editor, whose
    // worker may still be using them.
    ui.reset();
    editorUi.reset();
    sampleEditor.reset();
    bar.reset();
    scratch.deleteRecursively();
    quarn::ContentFolders::getUserSourcesFolder().deleteRecursively();
}

bool SampleEditorRig::open (const juce::File& file) { return sampleEditor->openAudio (juce::URL (file)); }

bool SampleEditorRig::waitForEncodings (size_t count, int timeoutMilliseconds)
{
    // The count is a total since construction, not a number of new encodings. After a time-out the
    // second wait is skipped.
    return UiDriver::pumpUntil ([&] { return events.encoded.size() >= count; }, timeoutMilliseconds) && waitUntilIdle();
}

bool SampleEditorRig::waitUntilIdle (int timeoutMilliseconds)
{
    return UiDriver::pumpUntil ([&] { return ! sampleEditor->isEncoding(); }, timeoutMilliseconds);
}

juce::File writeMonoWav (const juce::File& file, const std::vector<float>& samples, double rate, int bits,
                         const juce::StringPairArray& metadata)
{
    // A failed write fails the test but does not stop it; the path is returned either way.
    EXPECT_TRUE (writeWavFile (file, { samples }, rate, bits, metadata)) << file.getFullPathName();
    return file;
}

std::vector<float> harmonicTone (double frequency, double seconds, double rate)
{
    return signals::sawtooth (frequency, 6, 0.3, seconds, rate);
}

juce::StringArray userSourceFiles()
{
    juce::StringArray names;
    // The pattern takes in files of every kind, so a stray leftover shows up too.
    for (const auto& f : quarn::ContentFolders::getUserSourcesFolder().findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (true);
    return names;
}
} // namespace lumivane::test
