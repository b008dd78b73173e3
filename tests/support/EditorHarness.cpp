/*
 * Gives UI tests a live editor on a real processor and swaps, for a while, the process-wide state
 * that such tests depend on. Opening an editor goes through the processor's createEditor and,
 * unless told not to wait, pumps the message loop until the content is visible; the find functions
 * then search the component tree by parameter id. The content folders, JUCE's argument globals and
 * its createInstance pointer are shared by the whole process, so the scoped objects that change
 * them clean up in their destructors. forEachLayout relies on this when it runs a test under both
 * layouts.
 */
#include "support/EditorHarness.h"

#include "content/ContentFolders.h"
#include "support/SampleSetFixtures.h"
#include "tools/factory/FactoryArchive.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

namespace juce
{
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace lumivane::test
{
EditorHarness::EditorHarness (Wait wait, double rate, int block) : host (rate, block) { openEditor (wait); }

EditorHarness::~EditorHarness() { closeEditor(); }

void EditorHarness::openEditor (Wait wait)
{
    closeEditor();
    // A failed cast leaves editor null. EXPECT_NE records that without leaving the function, and
    // contentShown then returns false at once instead of waiting for the timeout.
    editor.reset (dynamic_cast<TavorineAudioProcessorEditor*> (host.processor->createEditor()));
    EXPECT_NE (editor, nullptr);
    if (wait == waitForContent)
        EXPECT_TRUE (contentShown());
}

void EditorHarness::closeEditor()
{
    editor.reset();
    // Messages posted to the old editor are dropped; let them go before the next test.
    UiDriver::pump (5);
}

bool EditorHarness::contentShown (int timeoutMilliseconds)
{
    return editor != nullptr
        && UiDriver::pumpUntil ([this] { return editor->getContent() != nullptr && editor->getContent()->isVisible(); },
                                timeoutMilliseconds);
}

bool EditorHarness::undo()
{
    processor().getValueTreeState().copyState();
    // Read before the key press, since undoing the only step would turn canUndo false. The result
    // says that a step was there, not that the editor took the key.
    const bool undoable = processor().getUndoManager().canUndo();
    editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    return undoable;
}

quarn::V2ParameterKnob* findKnob (juce::Component& root, const juce::String& parameterId)
{
    return findChild<quarn::V2ParameterKnob> (root, [&] (quarn::V2ParameterKnob& k) { return k.getParameterId() == parameterId; });
}

quarn::V2ParameterButton* findButton (juce::Component& root, const juce::String& parameterId, int buttonValue)
{
    return findChild<quarn::V2ParameterButton> (root, [&] (quarn::V2ParameterButton& b) {
        return b.getParameterId() == parameterId && b.getButtonValue() == buttonValue;
    });
}

//==============================================================================
void InstallableFactoryContent::clearRoots()
{
    quarn::ContentFolders::getFactoryRoot().deleteRecursively();
    quarn::ContentFolders::getUserRoot().deleteRecursively();
}

InstallableFactoryContent::InstallableFactoryContent()
    : archive (quarn::ContentFolders::getFactoryRoot().getParentDirectory().getChildFile ("Lumivane Studio.zip"))
{
    clearRoots();
    juce::String error;
    EXPECT_TRUE (fixtures::write_factory_archive (archive, error)) << error;
}

InstallableFactoryContent::~InstallableFactoryContent()
{
    archive.deleteFile();
    clearRoots();
    // Comes last, because clearRoots would delete the source again.
    reinstallFactorySine();
}

void reinstallFactorySine() { fixtures::install_factory_sine(); }

void forEachLayout (const std::function<void (EditorHarness& h, bool keyboardLayout)>& test)
{
    for (const bool keyboard : { false, true })
    {
        SCOPED_TRACE (keyboard ? "keyboard layout" : "plug-in layout");
        std::unique_ptr<ScopedStandaloneProgram> standalone;
        // Must come before the harness, so that the editor is built with the standalone state in
        // place and is destroyed before that state is undone.
        if (keyboard)
            standalone = std::make_unique<ScopedStandaloneProgram>();
        EditorHarness h;
        // A mismatch returns from the whole function, so a failure in the first layout leaves the
        // second one unrun.
        ASSERT_EQ (h.editor->hasKeyboardLayout(), keyboard);
        test (h, keyboard);
    }
}

//==============================================================================
HostRecorder::HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
HostRecorder::~HostRecorder() { processor.removeListener (this); }

int HostRecorder::gestureBegins (int index) const
{
    const juce::ScopedLock guard (lock);
    // operator[] would insert and cannot be used on a const map; an index not heard of counts as
    // 0.
    return begins.count (index) != 0 ? begins.at (index) : 0;
}

int HostRecorder::gestureEnds (int index) const
{
    const juce::ScopedLock guard (lock);
    return ends.count (index) != 0 ? ends.at (index) : 0;
}

int HostRecorder::changes (int index) const
{
    const juce::ScopedLock guard (lock);
    return changeCounts.count (index) != 0 ? changeCounts.at (index) : 0;
}

void HostRecorder::clear()
{
    const juce::ScopedLock guard (lock);
    begins.clear();
    ends.clear();
    changeCounts.clear();
    allChanges = 0;
}

void HostRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    const juce::ScopedLock guard (lock);
    ++changeCounts[index];
    ++allChanges;
}

void HostRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    const juce::ScopedLock guard (lock);
    ++begins[index];
}

void HostRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    const juce::ScopedLock guard (lock);
    ++ends[index];
}

//==============================================================================
namespace
{
    juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

ScopedStandaloneProgram::ScopedStandaloneProgram (const juce::StringArray& args)
    : arguments (args),
      previousArgv (juce::juce_argv),
      previousArgc (juce::juce_argc),
      previousCreate (juce::JUCEApplicationBase::createInstance)
{
    argv.push_back ("Lumivane Studio");
    // These pointers lead into the strings of the arguments member, which therefore has to live as
    // long as argv is in use.
    for (const auto& a : arguments)
        argv.push_back (a.toRawUTF8());
    // Taken only after the last push_back, as growth would move the array.
    juce::juce_argv = argv.data();
    juce::juce_argc = (int) argv.size();
    // JUCE takes a process for a standalone application when createInstance is not null; the
    // function itself makes no application.
    juce::JUCEApplicationBase::createInstance = &noApplication;
}

ScopedStandaloneProgram::~ScopedStandaloneProgram()
{
    juce::JUCEApplicationBase::createInstance = previousCreate;
    juce::juce_argv = previousArgv;
    juce::juce_argc = previousArgc;
}
} // namespace lumivane::test
