// The sample editor and its settings bar as the source manager page shows them: side by side in
// a plain parent, with the real processor and editor, the bar's clicks going to the sample editor
// and the sample editor's news to the bar.
#pragma once

#include "sources/AnalysisEditor.h"
#include "sources/AnalysisSettings.h"
#include "support/AudioFiles.h"
#include "support/EditorHarness.h"

#include <memory>
#include <utility>
#include <vector>

namespace lumivane::test
{
// What the sample editor told its listeners, oldest first.
struct SampleEditorEvents : quarn::V2AnalysisEditor::Listener
{
    juce::StringArray names;
    std::vector<std::pair<juce::String, int>> encoded;
    int filesChosen = 0;
    int loopsApplied = 0;
    int cancelled = 0;
    quarn::V2AnalysisSettings* bar = nullptr;

    void sampleNameChanged (const juce::String& name) override;
    void audioFileChosen() override { ++filesChosen; }
    void loopPointsApplied() override { ++loopsApplied; }
    void editingCancelled() override { ++cancelled; }
    void sourceEncoded (const juce::String& key, int note) override;
};

struct SampleEditorRig
{
    // The plug-in layout's panel band; the bar takes 8u + 8 of it with u = int (0.086 x height).
    static constexpr int height = 236;
    static constexpr int barWidth = 8 * 20 + 8;

    explicit SampleEditorRig (int editorWidth = 1000);
    ~SampleEditorRig();

    TavorineAudioProcessor& processor() { return h.processor(); }
    juce::UndoManager& undoManager() { return processor().getUndoManager(); }

    // A file in the test's own scratch folder.
    juce::File scratchFile (const juce::String& name) const { return scratch.getChildFile (name); }
    // openAudio on that file.
    bool open (const juce::File& file);
    // Runs the message loop until the listeners heard of that many encodings (false when the
    // time is up), and then until the worker has ended.
    bool waitForEncodings (size_t count, int timeoutMilliseconds = 60000);
    // Runs the message loop until no encoding runs.
    bool waitUntilIdle (int timeoutMilliseconds = 60000);

    // A point of the sample editor, in the page's coordinates (what the driver takes).
    juce::Point<float> at (float x, float y) const { return { (float) barWidth + x, y }; }
    juce::Point<float> centreOf (juce::Component& c) const { return ui->centreOf (c); }

    EditorHarness h;
    juce::File scratch;
    juce::Component page;
    std::unique_ptr<quarn::V2AnalysisSettings> bar;
    std::unique_ptr<quarn::V2AnalysisEditor> sampleEditor;
    SampleEditorEvents events;
    std::unique_ptr<UiDriver> ui;       // the page
    std::unique_ptr<UiDriver> editorUi; // the processor's editor, where the dialogs show
};

// A mono file of these samples.
juce::File writeMonoWav (const juce::File& file, const std::vector<float>& samples, double rate, int bits = 16,
                         const juce::StringPairArray& metadata = {});

// A harmonic tone at that frequency, of that length.
std::vector<float> harmonicTone (double frequency, double seconds, double rate);

// The user source files of the test's content root, by name.
juce::StringArray userSourceFiles();
} // namespace lumivane::test
