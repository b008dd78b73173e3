// The plug-in editor's own source page, opened for slot A, with the real processor: its sample
// editor's news recorded, files in a scratch folder of the test's own.
#pragma once

#include "SampleEditorRig.h"
#include "sources/SourceManager.h"
#include "ui/editor/ContentComponents.h"

#include <memory>

namespace lumivane::test
{
struct SourcePageRig
{
    explicit SourcePageRig (double rate = 44100.0, int block = 512);
    ~SourcePageRig();

    TavorineAudioProcessor& processor() { return h.processor(); }
    quarn::V2SourceManager& page() { return content->getSourceManager(); }
    quarn::V2AnalysisEditor& sampleEditor() { return page().getSampleEditor(); }
    quarn::V2AnalysisSettings& bar() { return page().getSettingsBar(); }
    juce::RangedAudioParameter& slot (const char* id) { return param (processor(), id); }

    juce::File scratchFile (const juce::String& name) const { return scratch.getChildFile (name); }
    // A click on a child of the editor (the page, its bars, the dialogs).
    void click (juce::Component& c) { ui->click (ui->centreOf (c)); }
    // Ok of a dialog, after its text field was given that text (prompts only).
    void answer (quarn::V2AlertDialog& dialog, const juce::String& text);
    // Runs the message loop until that many encodings were reported, then until none runs.
    bool waitForEncodings (size_t count, int timeoutMilliseconds = 60000);

    EditorHarness h;
    quarn::V2PluginComponent* content = nullptr;
    juce::File scratch;
    SampleEditorEvents events;
    std::unique_ptr<UiDriver> ui;
};
} // namespace lumivane::test
