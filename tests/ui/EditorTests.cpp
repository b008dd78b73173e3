/*
 * Tests the editor as a whole: size and layout, installation and first preset, MIDI listeners,
 * stored settings, opened files and engine reset. Most tests open it through a harness that holds
 * host, processor and editor; with noWait the test goes on before the content shows and can watch
 * the installation. Installation and MIDI delivery need the message loop, so tests pump it until a
 * condition holds. The content folders, the settings file and the colour theme are shared between
 * tests, which is why some of them set a known start or restore what they changed.
 */
#include "content/ContentFolders.h"
#include "support/EditorHarness.h"
#include "tools/factory/FactoryArchive.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;
namespace folders = quarn::ContentFolders;

namespace
{
// Counts the loads the preset manager announces and whether the editor was disabled meanwhile.
struct LoadWatcher : quarn::PresetManager::Listener
{
    // Stays registered for its whole life, so it must be destroyed before the harness: the
    // destructor still reaches the manager through it. Declaring it after the harness ensures
    // that.
    LoadWatcher (EditorHarness& harness) : h (harness) { h.processor().getPresetManager().addListener (this); }
    ~LoadWatcher() override { h.processor().getPresetManager().removeListener (this); }

    void presetLoadStarting() override { ++loads; }
    // Samples the editor as the load is announced finished and keeps only the latest answer. The
    // null check covers loads while no editor is open.
    void presetLoaded() override { editorWasDisabled = h.editor != nullptr && ! h.editor->isEnabled(); }

    EditorHarness& h;
    int loads = 0;
    bool editorWasDisabled = false;
};

// Keeps each tick as its own entry, empty ones included, so a test can tell an idle tick from no
// tick.
struct MidiListener : TavorineAudioProcessorEditor::Listener
{
    void midiMessagesReceived (std::vector<juce::MidiMessage> messages) override { ticks.push_back (std::move (messages)); }
    std::vector<std::vector<juce::MidiMessage>> ticks;
};

// The smallest preset the tests need: one parameter, given as display text such as "-9.00 dB".
// Both arguments go into the XML unescaped, so they must not contain quotes, ampersands or angle
// brackets.
juce::String presetText (const juce::String& name, const juce::String& masterLevel)
{
    return "<lumivane2_preset version=\"1.0\" name=\"" + name + "\" category=\"Leads\"><param id=\"MASTER level\" value=\"" + masterLevel
         + "\"/></lumivane2_preset>";
}

// Makes the parent folders first, since replaceWithText needs them, and returns the file so that
// calls can be nested.
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}
} // namespace

TEST (Editor, OpensAtTheDesignSizeAndScalesItsContentToItsWidth)
{
    EditorHarness h;
    auto& editor = *h.editor;
    EXPECT_EQ (editor.getWidth(), 1150);
    EXPECT_EQ (editor.getHeight(), 740);
    ASSERT_NE (editor.getContent(), nullptr);
    EXPECT_EQ (editor.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 1150, 740));
    EXPECT_TRUE (editor.isResizable());
    const auto image = writeSnapshot (editor, "editor");
    EXPECT_EQ (image.getWidth(), 1150);

    editor.setSize (2300, 1480);
    // 2300 / 1150 = 2. Only the transform grows; the content keeps its design bounds, so its
    // children are laid out for one size only.
    EXPECT_EQ (editor.getContent()->getTransform(), juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (editor.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 1150, 740));
    const auto big = writeSnapshot (editor, "editor-2300");
    EXPECT_EQ (big.getWidth(), 2300);
    EXPECT_EQ (big.getHeight(), 1480);

    // What a host asks for is kept to the design's aspect ratio and size limits.
    editor.setBoundsConstrained ({ 0, 0, 600, 500 });
    // 1150 / 740 = 1.554054. Whole pixels can only come close, for example 600 by 386 gives
    // 1.5544, hence the tolerance.
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1.554054, 0.005);
    EXPECT_NEAR (editor.getContent()->getTransform().mat00, editor.getWidth() / 1150.0f, 1.0e-6f);
    editor.setBoundsConstrained ({ 0, 0, 5000, 5000 });
    EXPECT_LE (editor.getWidth(), 2300);
    editor.setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_GE (editor.getWidth(), 321);
    EXPECT_GE (editor.getHeight(), 207);
}

TEST (Editor, TheKeyboardLayoutIsTheStandaloneProgramsStartedWithoutExactlyNoKeyboard)
{
    {
        // No standalone program is set up here, so this is the plug-in case. The block closes the
        // harness before the next cases begin.
        EditorHarness h;
        EXPECT_FALSE (h.editor->hasKeyboardLayout());
        EXPECT_NE (dynamic_cast<quarn::V2PluginComponent*> (h.editor->getContent()), nullptr);
    }

    struct Case
    {
        juce::StringArray arguments;
        bool keyboard;
    };
    // The switch counts at any position but only as a whole argument in exactly this spelling;
    // other capitals or an extra letter leave the keyboard on.
    for (const auto& c : { Case { {}, true }, Case { { "--no-keyboard" }, false }, Case { { "preset.lumivane2preset", "--no-keyboard" }, false },
                           Case { { "--No-Keyboard" }, true }, Case { { "--no-keyboards" }, true } })
    {
        // Declared before the harness, so it is in place when the editor chooses its layout and is
        // still there when the editor goes.
        const ScopedStandaloneProgram standalone (c.arguments);
        EditorHarness h;
        EXPECT_EQ (h.editor->hasKeyboardLayout(), c.keyboard) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (dynamic_cast<quarn::V2StandaloneComponent*> (h.editor->getContent()) != nullptr, c.keyboard);
    }
}

TEST (Editor, BuildsTheColourThemeAsItOpens)
{
    // Empties the shared tree, which an earlier test may have filled, so that the colours found
    // below can only come from this opening.
    quarn::getColourTheme() = juce::ValueTree ("colours");
    EditorHarness h;
    EXPECT_EQ (quarn::getThemeColour ("componentBackground").getARGB(), 0xff232323u);
    EXPECT_EQ (quarn::getColourTheme().getNumChildren(), 40);
}

TEST (Editor, InEmptyRootsTheContentShowsOnceInstalledWithTheDefaultPreset)
{
    const InstallableFactoryContent factory;

    // Without waiting, the watcher can register before the default preset loads and the hidden
    // content can still be seen.
    EditorHarness h (EditorHarness::noWait);
    LoadWatcher watcher (h);
    EXPECT_FALSE (h.editor->getContent()->isVisible());
    EXPECT_EQ (writeSnapshot (*h.editor, "editor-installing").getPixelAt (500, 300), juce::Colour (0xff000000));

    ASSERT_TRUE (h.contentShown());
    auto& manager = h.processor().getPresetManager();
    EXPECT_EQ (manager.getCurrentPresetName(), "4 WAY VELLOR");
    EXPECT_EQ (manager.getCurrentBank(), "Sarvik");
    // The installation ends in one load, not one per installed preset.
    EXPECT_EQ (watcher.loads, 1);
    EXPECT_TRUE (watcher.editorWasDisabled);
    EXPECT_TRUE (h.editor->isEnabled());
    EXPECT_TRUE (folders::getFactorySourcesFolder().getChildFile ("Synth/Sine.smset").existsAsFile());
    EXPECT_TRUE (folders::getUserPresetsFolder().getChildFile ("User").isDirectory());

    // A second opening finds a sound in place and loads nothing.
    h.openEditor();
    // The watcher listens to the processor's manager, which outlives the first editor, so a load
    // started by the new one would be counted too.
    EXPECT_EQ (watcher.loads, 1);
    EXPECT_EQ (manager.getCurrentPresetName(), "4 WAY VELLOR");
}

TEST (Editor, WithoutTheDefaultPresetTheFirstPresetOfTheFirstBankLoads)
{
    InstallableFactoryContent::clearRoots();
    // With this file in place the roots pass for installed, although its text is no real source.
    writeFile (folders::getFactorySourcesFolder().getChildFile ("Synth/Sine.smset"), "installed");
    writeFile (folders::getFactoryPresetsFolder().getChildFile ("Sarvik/Leads/Beta.lumivane2preset"), presetText ("Beta", "-9.00 dB"));
    // Written second but first in order, as Bass comes before Leads. Loading by order of creation
    // would give Beta.
    writeFile (folders::getFactoryPresetsFolder().getChildFile ("Sarvik/Bass/Alpha.lumivane2preset"), presetText ("Alpha", "-12.00 dB"));

    {
        EditorHarness h;
        EXPECT_EQ (h.processor().getPresetManager().getCurrentPresetName(), "Alpha");
        // The name alone could be set without applying the preset; the parameter shows that its
        // values arrived.
        EXPECT_EQ (param (h.processor(), "MASTER level").getCurrentValueAsText(), "-12.00 dB");
    }
    // The harness is closed by now, so nothing is using the folders. They are shared, and the sine
    // source is put back for the tests that follow.
    InstallableFactoryContent::clearRoots();
    reinstallFactorySine();
}

TEST (Editor, AHostStateRestoredBeforeTheEditorOpensSurvivesIt)
{
    const InstallableFactoryContent factory;

    // A state saved by an instance whose editor was never opened: no preset name.
    juce::MemoryBlock state;
    {
        ProcessorHarness saved;
        setPlain (*saved.processor, "MASTER level", -17.0f);
        saved.processor->getStateInformation (state);
    }

    ProcessorHarness restored;
    restored.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.processor->getPresetManager().getCurrentPresetName().isEmpty());

    // Created by hand, because the state has to be restored before any editor exists. The caller
    // owns what createEditor returns.
    std::unique_ptr<TavorineAudioProcessorEditor> editor (dynamic_cast<TavorineAudioProcessorEditor*> (restored.processor->createEditor()));
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return editor->getContent()->isVisible(); }, 20000));
    // Gives a default preset that loads late the time to overwrite the restored level, so that the
    // checks below would notice.
    UiDriver::pump (50);
    EXPECT_NEAR (param (*restored.processor, "MASTER level").convertFrom0to1 (param (*restored.processor, "MASTER level").getValue()), -17.0f,
                 0.01f);
    EXPECT_TRUE (restored.processor->getPresetManager().getCurrentPresetName().isEmpty());
    // The editor refers to its processor and must be deleted first.
    editor.reset();
}

TEST (Editor, PlayedMidiReachesItsListenersAtTheNextTickOldestFirst)
{
    EditorHarness h (EditorHarness::noWait);
    // Played before the editor existed: never handed on.
    h.editor.reset();
    h.host.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 0 } }));
    h.openEditor();

    MidiListener listener;
    h.editor->addListener (&listener);
    // A second registration must not count: the single removeListener at the end has to be enough,
    // since the listener is destroyed before the editor.
    h.editor->addListener (&listener);
    UiDriver::pump (60);
    ASSERT_FALSE (listener.ticks.empty());
    for (const auto& tick : listener.ticks)
        EXPECT_TRUE (tick.empty()); // idle ticks still arrive, empty
    listener.ticks.clear();

    h.host.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3 },
                                   { juce::MidiMessage::controllerEvent (1, 1, 64), 10 },
                                   { juce::MidiMessage::noteOff (1, 60), 400 } }));
    // No pumping between the two blocks, so both wait for the same tick: three messages and one
    // make the four expected below.
    h.host.process (512, midiOf ({ { juce::MidiMessage::pitchWheel (1, 9000), 7 } }));
    // Idle ticks may come first. The wait ends at a tick that holds messages, so back() is the one
    // to check.
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! listener.ticks.empty() && ! listener.ticks.back().empty(); }, 2000));

    const auto& messages = listener.ticks.back();
    ASSERT_EQ (messages.size(), 4u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getNoteNumber(), 60);
    // The time stamp is the sample position within the block, here 3.
    EXPECT_DOUBLE_EQ (messages[0].getTimeStamp(), 3.0);
    EXPECT_TRUE (messages[1].isController());
    EXPECT_TRUE (messages[2].isNoteOff());
    EXPECT_TRUE (messages[3].isPitchWheel());
    h.editor->removeListener (&listener);
}

TEST (Editor, TheArpeggiatorsStepMarkersTravelWithThePlayedMidi)
{
    EditorHarness h;
    MidiListener listener;
    h.editor->addListener (&listener);
    setPlain (h.processor(), "ARP enabled", 1.0f);

    h.host.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
    // Nothing releases the note, so the arpeggiator goes on stepping through these blocks.
    for (int block = 0; block < 80; ++block)
        h.host.process (512);
    UiDriver::pump (60);

    int markers = 0;
    // A step marker is a message of the single byte 0xfd, a status MIDI leaves undefined, so notes
    // and controllers cannot be mistaken for it.
    for (const auto& tick : listener.ticks)
        for (const auto& m : tick)
            if (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd)
                ++markers;
    // A lower bound, so the test does not depend on the exact step length.
    EXPECT_GE (markers, 3);
    h.editor->removeListener (&listener);
}

TEST (Editor, TheEditorSettingsDefaultAndPersist)
{
    EditorHarness h;
    // These defaults hold only while no stored settings say otherwise, which is why the test sets
    // both back at its end.
    EXPECT_TRUE (h.editor->getShowBlobby());
    EXPECT_FALSE (h.editor->getShowBigView());

    struct Blobby : TavorineAudioProcessorEditor::Listener
    {
        void showBlobbyChanged (bool show) override { shown.push_back (show); }
        std::vector<bool> shown;
    } blobby;
    h.editor->addListener (&blobby);
    h.editor->setShowBlobby (false);
    h.editor->setShowBigView (true);
    // One entry only: changing the big view must not call the blobby listener.
    EXPECT_EQ (blobby.shown, std::vector<bool> { false });
    h.editor->removeListener (&blobby);

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lumivane2/lumivane2.props");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("showBigView"));

    // The new editor has to take both values from the store, as nothing in the test hands them
    // over.
    h.openEditor();
    EXPECT_FALSE (h.editor->getShowBlobby());
    EXPECT_TRUE (h.editor->getShowBigView());
    // Back to the defaults, since the settings file outlives this test.
    h.editor->setShowBlobby (true);
    h.editor->setShowBigView (false);
}

TEST (Editor, OpenedFilesLandInTheUserFolders)
{
    const InstallableFactoryContent factory;
    // A folder name not yet in use, so leftovers of an earlier run cannot interfere.
    const auto incoming = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("incoming", "");

    const auto preset = writeFile (incoming.getChildFile ("Opened.lumivane2preset"), presetText ("Opened", "-5.00 dB"));
    const auto curve = writeFile (incoming.getChildFile ("Bend.lumivane2curve"),
                                  quarn::PresetManager::writeCurveFile ("Bend", { { 0.0f, 1.0f, 0.0f, 64.0f }, { 1.0f, 0.0f, 0.0f, 63.0f } })->toString());
    // Plain text is enough: the file is expected to be copied unchanged, not decoded.
    const auto loop = writeFile (incoming.getChildFile ("tabla.mp3"), "not really audio");
    // The extension is in capitals on purpose; the check at the end expects this file to be
    // ignored.
    const auto wav = writeFile (incoming.getChildFile ("hit.WAV"), "RIFF");
    const auto bank = incoming.getChildFile ("Shared.lumivane2bank");
    {
        juce::ZipFile::Builder zip;
        zip.addFile (writeFile (incoming.getChildFile ("Pad One.lumivane2preset"), presetText ("Pad One", "-1.00 dB")), 9,
                     "Pads/Pad One.lumivane2preset");
        // The enclosing block closes the stream, so the bank is complete on disk before it is
        // opened below.
        juce::FileOutputStream out (bank);
        ASSERT_TRUE (zip.writeToStream (out, nullptr));
    }

    EditorHarness h (EditorHarness::noWait);
    // Opened before the installation has made the user folders: handled once it has.
    h.editor->handleOpenedUrl (juce::URL (loop));
    ASSERT_TRUE (h.contentShown());
    // The loop is in the list again, after its early opening above, so two copies are expected.
    for (const auto& file : { preset, curve, loop, bank, wav })
        h.editor->handleOpenedUrl (juce::URL (file));

    // The file goes to the bank "User", in a folder named after the category inside the preset,
    // Leads.
    EXPECT_TRUE (folders::getUserPresetsFolder().getChildFile ("User/Leads/Opened.lumivane2preset").existsAsFile());
    EXPECT_TRUE (folders::getUserCurvesFolder().getChildFile ("Bend.lumivane2curve").existsAsFile());
    // The bank's folder takes the name of the bank file, and the one preset packed in it must be
    // there once.
    EXPECT_TRUE (folders::getUserPresetsFolder().getChildFile ("Shared").findChildFiles (juce::File::findFiles, true, "*.lumivane2preset").size() == 1);
    EXPECT_EQ (folders::getUserLoopsFolder().getChildFile ("tabla.mp3").loadFileAsString(), "not really audio");
    EXPECT_TRUE (folders::getUserLoopsFolder().getChildFile ("tabla (2).mp3").existsAsFile());
    // A third copy would mean that the early opening was handled twice.
    EXPECT_FALSE (folders::getUserLoopsFolder().getChildFile ("tabla (3).mp3").exists());

    // Nothing anywhere in the user tree came from the upper-case WAV.
    EXPECT_TRUE (folders::getUserRoot().findChildFiles (juce::File::findFiles, true, "hit*").isEmpty());
    incoming.deleteRecursively();
}

TEST (Editor, ResetProcessorSilencesTheEngineAtItsNextBlock)
{
    EditorHarness h;
    h.host.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0 } }));
    juce::AudioBuffer<float> buffer (h.host.numChannels(), 512);
    // Eight blocks give the note time to sound. Clearing before each one leaves only the last
    // block's output to measure.
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        h.host.process (buffer);
    }
    // Without audible sound first, the silence checked below would prove nothing.
    ASSERT_GT (buffer.getRMSLevel (0, 0, 512), 1.0e-3f);

    h.editor->resetProcessor();
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        h.host.process (buffer);
    }
    // The note was never released, so only the reset can have brought the level down.
    EXPECT_LT (buffer.getRMSLevel (0, 0, 512), 1.0e-4f);
}
