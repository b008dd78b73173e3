// The real processor and editor for UI tests, as a host makes them.
//
//   EditorHarness h;                                   // processor prepared, editor open, content shown
//   auto* knob = findKnob (*h.editor, "FLT1 cutoff");  // the editor's own controls
//   UiDriver ui (*h.editor);                           // synthetic input (UiDriver.h)
//
//   EditorHarness h (EditorHarness::noWait);           // right after construction
//   auto panel = h.makePanel<quarn::V2Something> (400, 200, extraArguments...); // one panel alone
//
// The editor installs the factory content on its own thread when it opens; tests that need an
// installed library write one with installFactoryArchive() (empty roots) first.
#pragma once

#include "support/ProcessorHarness.h"
#include "support/UiDriver.h"
#include "ui/editor/PluginEditor.h"

#include <functional>
#include <map>
#include <memory>

namespace quarn
{
class V2ParameterButton;
class V2ParameterKnob;
} // namespace quarn

namespace lumivane::test
{
struct EditorHarness
{
    enum Wait
    {
        waitForContent,
        noWait
    };

    explicit EditorHarness (Wait wait = waitForContent, double rate = 44100.0, int block = 512);
    ~EditorHarness();

    TavorineAudioProcessor& processor() { return *host.processor; }

    // A new editor, made through createEditor as a host does (the previous one is closed first).
    void openEditor (Wait wait = waitForContent);
    void closeEditor();

    // Runs the message loop until the factory-content check has ended and the content shows.
    bool contentShown (int timeoutMilliseconds = 20000);

    // Ctrl+Z as the editor takes it (the tree's pending values filed first); true when there was
    // a step to undo.
    bool undo();

    // A panel made with this harness's editor and processor, at that size, not added anywhere.
    template <typename Panel, typename... Args>
    std::unique_ptr<Panel> makePanel (int width, int height, Args&&... args)
    {
        auto panel = std::make_unique<Panel> (editor.get(), host.processor.get(), std::forward<Args> (args)...);
        panel->setSize (width, height);
        return panel;
    }

    ProcessorHarness host;
    std::unique_ptr<TavorineAudioProcessorEditor> editor;
};

// The first component below root (depth first, root included) of type T that satisfies the
// predicate; null when there is none.
template <typename T>
T* findChild (juce::Component& root, const std::function<bool (T&)>& predicate = [] (T&) { return true; })
{
    if (auto* t = dynamic_cast<T*> (&root); t != nullptr && predicate (*t))
        return t;
    for (auto* child : root.getChildren())
        if (auto* found = findChild<T> (*child, predicate))
            return found;
    return nullptr;
}

quarn::V2ParameterKnob* findKnob (juce::Component& root, const juce::String& parameterId);
// buttonValue -1 for a toggle.
quarn::V2ParameterButton* findButton (juce::Component& root, const juce::String& parameterId, int buttonValue = -1);

// Empties both content roots and writes the factory archive (the factory bank with its default
// preset, and the synthetic sources) where the installation looks for it. Undone at destruction.
struct InstallableFactoryContent
{
    InstallableFactoryContent();
    ~InstallableFactoryContent();

    static void clearRoots();
    juce::File archive;
};

// While it lives the process counts as the standalone program started with these arguments.
struct ScopedStandaloneProgram
{
    explicit ScopedStandaloneProgram (const juce::StringArray& arguments = {});
    ~ScopedStandaloneProgram();

private:
    juce::StringArray arguments;
    std::vector<const char*> argv;
    const char* const* previousArgv;
    int previousArgc;
    juce::JUCEApplicationBase::CreateInstanceFunction previousCreate;
};

// Runs test with an editor of the plug-in layout, then with one of the standalone program's
// keyboard layout (keyboardLayout says which), each on a processor of its own.
void forEachLayout (const std::function<void (EditorHarness& h, bool keyboardLayout)>& test);

// What a host hears from the processor while it lives: parameter changes told to the host and
// change gestures, by parameter index.
struct HostRecorder : private juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& processor);
    ~HostRecorder() override;

    int gestureBegins (int parameterIndex) const;
    int gestureEnds (int parameterIndex) const;
    int changes (int parameterIndex) const;
    int changesOfAnyParameter() const { return allChanges; }
    void clear();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends, changeCounts;
    int allChanges = 0;
    juce::CriticalSection lock;
};

// Restores the test home's factory source after the roots were emptied.
void reinstallFactorySine();
} // namespace lumivane::test
