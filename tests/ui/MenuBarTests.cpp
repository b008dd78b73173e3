/*
 * Opens the editor as plug-in, standalone and standalone without keyboard and checks its menu bar:
 * the layout, the menus, and what buttons and menu items do to the engine, the undo history, files
 * and the area below. Deliverable sets the program kind first and opens the editor second, because
 * the layout follows from the kind. Menus are tested without showing them: a context is built into
 * a menu whose ids are listed, and choices go straight to menuItemChosen. Helpers that change the
 * environment restore it at the end of their scope, so they have to outlive the action they watch.
 */
#include "content/ContentFolders.h"
#include "content/LogFile.h"
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/editor/Logo.h"
#include "ui/editor/MenuBar.h"
#include "ui/panels/PresetEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/PresetRange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace lumivane::test;
namespace folders = quarn::ContentFolders;
using Bar = quarn::V2MenuBar;

namespace
{
// The real editor of one deliverable, with its content's menu bar.
struct Deliverable
{
    enum Kind
    {
        plugIn,
        standalone,
        standaloneWithoutKeyboard
    };

    explicit Deliverable (Kind kind)
    {
        // The scoped program must be in place before the harness is made, or the editor would come
        // up as a plug-in. The kind without keyboard differs only by the "--no-keyboard" argument.
        if (kind != plugIn)
            program.emplace (kind == standalone ? juce::StringArray() : juce::StringArray { "--no-keyboard" });
        harness = std::make_unique<EditorHarness>();
    }

    EditorHarness& h() { return *harness; }
    quarn::V2ContentPanel& content() { return *dynamic_cast<quarn::V2ContentPanel*> (harness->editor->getContent()); }
    Bar& bar() { return content().getMenuBar(); }

    // The program's arguments outlive the editor.
    std::optional<ScopedStandaloneProgram> program;
    // Declared last so that it is destroyed first; with the two members swapped, the program scope
    // would end under a live editor.
    std::unique_ptr<EditorHarness> harness;
};

// A menu's items in order: ids, 0 for a separator.
std::vector<int> idsOf (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    // The iterator does not go into submenus, so the list holds the top level only.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().isSeparator ? 0 : it.getItem().itemID);
    return ids;
}

// The item belongs to the menu, so the pointer is good only while that menu lives; a menu built
// inside an expression lasts to the end of that full expression. An absent id gives null.
const juce::PopupMenu::Item* itemOf (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator && it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

float plain (TavorineAudioProcessor& p, const juce::String& id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Sets an environment variable for the scope, then restores it.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* n, const juce::String& value) : name (n)
    {
        // The old value is copied into a string, because the pointer from getenv may no longer
        // hold after setenv. For a variable that was not set, previous stays empty and the
        // destructor removes the variable instead of leaving it with an empty value.
        if (const char* old = std::getenv (name))
            previous = old;
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

// An "xdg-open" of the test's own first on PATH: it writes the number of its arguments and each
// argument on a line of the record file.
struct FakeOpener
{
    // Member order matters: folder and record come first, since both environment scopes build
    // their values from them. The old PATH stays behind the new folder, so the script still finds
    // tools such as mv.
    FakeOpener()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("opener", "")),
          record (folder.getChildFile ("record.txt")),
          path ("PATH", folder.getChildFile ("bin").getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {})),
          recordName ("LUMIVANE_OPENED_RECORD", record.getFullPathName())
    {
        const auto script = folder.getChildFile ("bin/xdg-open");
        script.getParentDirectory().createDirectory();
        // The script writes to a ".part" file and renames it at the end, so the record appears
        // only when it is complete and a waiting test cannot read half of it. The quoted "$@"
        // keeps each argument whole, spaces included.
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n' \"$#\" > \"$LUMIVANE_OPENED_RECORD.part\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$LUMIVANE_OPENED_RECORD.part\"; done\n"
                                "mv \"$LUMIVANE_OPENED_RECORD.part\" \"$LUMIVANE_OPENED_RECORD\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    ~FakeOpener() { folder.deleteRecursively(); }

    // The arguments of the one run, once it has happened.
    std::optional<juce::StringArray> arguments (int timeoutMilliseconds = 5000)
    {
        if (! UiDriver::pumpUntil ([this] { return record.existsAsFile(); }, timeoutMilliseconds))
            return std::nullopt;
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        // The first line is the argument count: one path gives the lines "1" and the path, and 1
        // == 2 - 1. An argument with a line break inside would add a line and fail here, so after
        // a match each remaining line is one argument.
        if (lines.isEmpty() || lines[0].getIntValue() != lines.size() - 1)
            return std::nullopt;
        lines.remove (0);
        return lines;
    }

    juce::File folder, record;
    ScopedEnvironment path, recordName;
};
} // namespace

TEST (MenuBar, TheKeyboardLayoutPlacesEveryControlAtTheDesignSize)
{
    Deliverable d (Deliverable::standalone);
    auto& bar = d.bar();
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1150, 55));
    EXPECT_EQ (bar.getPresetSelector().getBounds(), juce::Rectangle<int> (403, 11, 345, 33));
    // The selector ends at 403 + 345 = 748 and All Off follows 4 later. At the other end the
    // settings button stops at 1111 + 31 = 1142, 8 short of the bar's edge.
    EXPECT_EQ (bar.getAllOffButton().getBounds(), juce::Rectangle<int> (752, 11, 56, 33));
    EXPECT_TRUE (bar.getAllOffButton().isVisible());
    EXPECT_EQ (bar.getSettingsButton().getBounds(), juce::Rectangle<int> (1111, 13, 31, 31));
    EXPECT_EQ (bar.getDiceButton().getBounds(), juce::Rectangle<int> (1067, 17, 24, 24));
    EXPECT_EQ (bar.getExpandButton().getBounds(), juce::Rectangle<int> (1023, 17, 22, 22));
    EXPECT_TRUE (bar.getExpandButton().isVisible());

    auto* stepper = bar.getOctaveStepper();
    ASSERT_NE (stepper, nullptr);
    // The stepper's children have bounds within the stepper; adding its position gives bar
    // coordinates. Down, label and up then touch each other: they start at 271, 304 and 337, each
    // 33 wide.
    const auto down = stepper->getDownButton().getBoundsInParent() + stepper->getPosition();
    const auto up = stepper->getUpButton().getBoundsInParent() + stepper->getPosition();
    const auto label = stepper->getLabel().getBoundsInParent() + stepper->getPosition();
    EXPECT_EQ (down, juce::Rectangle<int> (271, 11, 33, 33));
    EXPECT_EQ (up, juce::Rectangle<int> (337, 11, 33, 33));
    EXPECT_EQ (label, juce::Rectangle<int> (304, 11, 33, 33));
    EXPECT_EQ (bar.getStatusLabel().getBounds(), juce::Rectangle<int> (0, 0, 403, 16));

    const auto picture = writeSnapshot (bar, "menu-bar-keyboard-layout");
    EXPECT_EQ (picture.getWidth(), 1150);
    EXPECT_EQ (picture.getHeight(), 55);
    // The area ends at 261, before the stepper at 271, so the stepper's buttons cannot pass for
    // the logo.
    EXPECT_FALSE (isUniform (picture, { 11, 0, 250, 55 })); // the logo
}

TEST (MenuBar, ThePlugInLayoutHasNoStepperNorExpandButtonAndAWiderLogo)
{
    Deliverable d (Deliverable::plugIn);
    auto& bar = d.bar();
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1150, 55));
    EXPECT_EQ (bar.getOctaveStepper(), nullptr);
    EXPECT_FALSE (bar.getExpandButton().isVisible());
    EXPECT_EQ (bar.getExpandButton().getBounds(), juce::Rectangle<int> (1023, 17, 22, 22));
    EXPECT_TRUE (bar.getAllOffButton().isVisible());
    EXPECT_FALSE (bar.getStatusLabel().isVisible());

    const auto picture = writeSnapshot (bar, "menu-bar-plugin-layout");
    EXPECT_EQ (picture.getWidth(), 1150);
    EXPECT_FALSE (isUniform (picture, { 11, 0, 380, 55 }));
    EXPECT_EQ (bar.getLogoWidth(), 381); // up to the selector, less two spacings
    writeSnapshot (*d.h().editor, "editor-with-menu-bar");
}

TEST (MenuBar, TheLogoIsOurOwnPictureAtItsSize)
{
    const auto logo = quarn::getLogoImage();
    EXPECT_EQ (logo.getWidth(), 1676);
    EXPECT_EQ (logo.getHeight(), 110);
    EXPECT_FALSE (isUniform (logo));
    EXPECT_TRUE (logo.getPixelAt (1670, 2).isTransparent());
    // Comparing two juce::Image objects tests whether they share the same pixel data, not whether
    // they look alike, so a second drawing would fail here even with identical pixels.
    EXPECT_EQ (quarn::getLogoImage(), logo); // drawn once, then from the cache

    const auto png = quarn::getLogoPng();
    const auto decoded = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
    EXPECT_EQ (decoded.getBounds(), logo.getBounds());
    writeImage (logo, "logo");
}

TEST (MenuBar, EachDeliverableHasItsOwnSettingsMenuAndTheSameDebugMenu)
{
    // Zeros are separators. Measured against this full list, the standalone without keyboard lacks
    // 1010; the plug-in also lacks 1002 and 1015, and with 1015 the separator before it.
    const std::vector<int> full { 1007, 1008, 0, 1002, 1014, 0, 1010, 1003, 1006, 0, 1015 };
    const std::vector<int> debug { 1, 0, 1004, 0, 1011, 1012 };

    struct Case
    {
        Deliverable::Kind kind;
        std::vector<int> settings;
    };
    for (const auto& c : { Case { Deliverable::standalone, full },
                           Case { Deliverable::standaloneWithoutKeyboard, { 1007, 1008, 0, 1002, 1014, 0, 1003, 1006, 0, 1015 } },
                           Case { Deliverable::plugIn, { 1007, 1008, 0, 1014, 0, 1003, 1006 } } })
    {
        Deliverable d (c.kind);
        const auto context = d.bar().currentMenuContext();
        EXPECT_EQ (idsOf (Bar::buildSettingsMenu (context)), c.settings) << (int) c.kind;
        EXPECT_EQ (idsOf (Bar::buildDebugMenu (context)), debug) << (int) c.kind;
    }

    // Texts, enabled states and the tick.
    Bar::MenuContext context;
    // A context filled in by hand needs no editor. canUndo is not set here, and the Undo item is
    // expected to come out disabled.
    context.standalone = context.keyboardLayout = true;
    context.canRedo = context.showBigView = true;
    const auto settings = Bar::buildSettingsMenu (context);
    const std::pair<int, const char*> texts[] = { { 1007, "Undo" }, { 1008, "Redo" }, { 1002, "Audio/MIDI Settings" }, { 1014, "Restore Presets" },
                                                  { 1010, "Always Expand Larger" }, { 1003, "Help" }, { 1006, "About" },
                                                  { 1015, "Check for Updates..." } };
    for (const auto& [id, text] : texts)
        EXPECT_EQ (itemOf (settings, id)->text, text);
    EXPECT_FALSE (itemOf (settings, 1007)->isEnabled);
    EXPECT_TRUE (itemOf (settings, 1008)->isEnabled);
    EXPECT_TRUE (itemOf (settings, 1010)->isTicked);
    context.showBigView = false;
    EXPECT_FALSE (itemOf (Bar::buildSettingsMenu (context), 1010)->isTicked);

    const auto debugMenu = Bar::buildDebugMenu (context);
    EXPECT_FALSE (itemOf (debugMenu, 1)->isEnabled);
    EXPECT_EQ (itemOf (debugMenu, 1)->text, "Debug Menu");
    EXPECT_EQ (itemOf (debugMenu, 1004)->text, "Full Factory Reset");
    EXPECT_EQ (itemOf (debugMenu, 1011)->text, "Copy Logs");
    EXPECT_EQ (itemOf (debugMenu, 1012)->text, "Delete Logs");
}

TEST (MenuBar, ANarrowBarHidesAllOffAndBothMenusListItFirstWhereItResetsTheEngine)
{
    Deliverable d (Deliverable::plugIn);
    auto& bar = d.bar();
    // At 400 pixels the bar no longer shows All Off. The context carries that fact to both menus,
    // which then put item 1000 first, so the command stays within reach.
    bar.setSize (400, 55);
    EXPECT_FALSE (bar.getAllOffButton().isVisible());
    const auto context = bar.currentMenuContext();
    EXPECT_TRUE (context.allOffButtonHidden);
    EXPECT_EQ (idsOf (Bar::buildSettingsMenu (context)).front(), 1000);
    EXPECT_EQ (idsOf (Bar::buildDebugMenu (context)).front(), 1000);
    EXPECT_EQ (itemOf (Bar::buildSettingsMenu (context), 1000)->text, "All Off");
    writeSnapshot (bar, "menu-bar-narrow");

    auto& host = d.h().host;
    juce::AudioBuffer<float> buffer (host.numChannels(), 512);
    // The note must be heard before it is cut, or the silence checked at the end would prove
    // nothing. One block starts it and eight more, 4096 samples, let it build up.
    host.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0 } }));
    for (int block = 0; block < 8; ++block)
        host.process (buffer);
    ASSERT_GT (buffer.getRMSLevel (0, 0, 512), 1.0e-3f);

    bar.menuItemChosen (Bar::allOffItem);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        host.process (buffer);
    }
    // The limit is ten times lower than the level that the sounding note had to exceed.
    EXPECT_LT (buffer.getRMSLevel (0, 0, 512), 1.0e-4f);
}

TEST (MenuBar, TheAllOffButtonSendsAllNotesOffWithTheNextBlock)
{
    Deliverable d (Deliverable::plugIn);
    UiDriver ui (*d.h().editor);
    // The click happens outside audio processing, so its effect has to turn up in the MIDI that
    // the next processed block gives back.
    ui.click (ui.centreOf (d.bar().getAllOffButton()));
    bool allNotesOff = false;
    for (const auto metadata : d.h().host.process (512))
        allNotesOff = allNotesOff || metadata.getMessage().isAllNotesOff();
    EXPECT_TRUE (allNotesOff);
}

TEST (MenuBar, UndoAndRedoItemsStepTheHistory)
{
    Deliverable d (Deliverable::plugIn);
    auto& p = d.h().processor();
    p.getUndoManager().clearUndoHistory();
    // copyState() first moves waiting parameter values into the tree. This call files older
    // changes before the new transaction begins, and the second one files the pan change into it,
    // so the test need not wait for the timer that would do the same.
    p.getValueTreeState().copyState();
    p.getUndoManager().beginNewTransaction();
    setPlain (p, "MASTER pan", 0.5f);
    p.getValueTreeState().copyState();
    EXPECT_TRUE (d.bar().currentMenuContext().canUndo);

    d.bar().menuItemChosen (Bar::undoItem);
    EXPECT_NEAR (plain (p, "MASTER pan"), 0.0f, 1.0e-6f);
    EXPECT_TRUE (d.bar().currentMenuContext().canRedo);
    d.bar().menuItemChosen (Bar::redoItem);
    EXPECT_NEAR (plain (p, "MASTER pan"), 0.5f, 1.0e-6f);
}

TEST (MenuBar, TheLogoOpensTheAboutBoxWithTheCreditsAndTheVersion)
{
    Deliverable d (Deliverable::plugIn);
    UiDriver ui (*d.h().editor);
    auto& bar = d.bar();
    auto& about = bar.getAboutBox();

    // x = 450 lies within the selector, which runs from 403 to 748, and x = 100 lies well inside
    // the logo's width.
    ui.click (ui.pointIn (bar, { 450.0f, 27.0f })); // the selector, not the logo
    EXPECT_FALSE (about.isVisible());
    ui.click (ui.pointIn (bar, { 100.0f, 27.0f }));
    ASSERT_TRUE (about.isVisible());
    EXPECT_EQ (about.getTitleLabel().getText(), "Lumivane Studio");
    EXPECT_TRUE (about.getMessageLabel().getText().endsWith ("\nv" + getVersionString()));
    EXPECT_FALSE (about.getCancelButton().isVisible());
    EXPECT_EQ (about.getBounds(), d.h().editor->getLocalBounds());
    writeSnapshot (*d.h().editor, "about-box");
    ui.click (ui.centreOf (about.getOkButton()));
    EXPECT_FALSE (about.isVisible());

    bar.menuItemChosen (Bar::aboutItem);
    EXPECT_TRUE (about.isVisible());
    ui.click (ui.centreOf (about.getOkButton()));
}

TEST (MenuBar, RestorePresetsAsksAndOnOkReinstallsTheFactoryContentAndRefreshesTheLists)
{
    const InstallableFactoryContent factory;
    Deliverable d (Deliverable::plugIn);
    UiDriver ui (*d.h().editor);
    auto& bar = d.bar();
    auto& page = d.content().getPresetEditor();

    const auto preset = folders::getFactoryPresetsFolder().getChildFile ("Sarvik").findChildFiles (juce::File::findFiles, true, "*.lumivane2preset");
    ASSERT_FALSE (preset.isEmpty());
    const auto removed = preset.getFirst();
    removed.deleteFile();
    // The page is refreshed by hand once, so that its list has lost the removed preset. The name's
    // return further down can then only come from the reset.
    page.prepareToShow();
    const auto names = [&] { return dynamic_cast<quarn::V2PresetListContents*> (page.getPresetList().getModel())->names; };
    ASSERT_FALSE (names().contains (removed.getFileNameWithoutExtension()));

    auto& confirm = bar.getConfirmDialog();
    bar.menuItemChosen (Bar::restorePresetsItem);
    ASSERT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.getTitleLabel().getText(), "Factory Restore");
    EXPECT_EQ (confirm.getMessageLabel().getText(), "Confirm to restore ALL factory Presets and Sources?");
    EXPECT_EQ (confirm.getMessageLabel().findColour (juce::Label::textColourId), juce::Colour (0xffdb7093));
    EXPECT_TRUE (confirm.getCancelButton().isVisible());
    ui.click (ui.centreOf (confirm.getCancelButton()));
    EXPECT_FALSE (removed.exists());

    // The OK path goes through the other item, the full reset, which asks with the same dialog.
    // The page is not refreshed by hand this time, so the reset itself has to bring the name back.
    bar.menuItemChosen (Bar::fullFactoryResetItem);
    ui.click (ui.centreOf (confirm.getOkButton()));
    EXPECT_TRUE (removed.existsAsFile());
    EXPECT_TRUE (names().contains (removed.getFileNameWithoutExtension()));
}

TEST (MenuBar, DiceLeavesTheSlotsWithoutSourcesAndPicksAmongThemInOneUndoStep)
{
    Deliverable d (Deliverable::plugIn);
    auto& p = d.h().processor();
    const juce::StringArray slots { "model1", "model2", "model3", "model4" };
    const auto sine = folders::getFactorySourcesFolder().getChildFile ("Synth/Sine.smset");

    // Nothing listed: nothing to pick.
    const auto kept = folders::getFactoryRoot().getSiblingFile ("kept sources");
    // Moving the folder aside leaves nothing to list. The slots must then keep their values, and
    // the recorder shows that the host was not even sent an unchanged one.
    ASSERT_TRUE (folders::getFactorySourcesFolder().moveFileTo (kept));
    ASSERT_TRUE (quarn::PresetManager::getAllSources (true).isEmpty());
    std::vector<float> before;
    for (const auto& id : slots)
        before.push_back (param (p, id).getValue());
    HostRecorder host (p);
    UiDriver ui (*d.h().editor);
    ui.click (ui.centreOf (d.bar().getDiceButton()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (param (p, slots[i]).getValue(), before[(size_t) i]) << slots[i];
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    ASSERT_TRUE (kept.moveFileTo (folders::getFactorySourcesFolder()));

    // Four sources: every slot gets one of them, all in one undo step with a gesture each.
    for (const char* name : { "Synth/Saw.smset", "Synth/Square.smset", "Pads/Air.smset" })
    {
        folders::getFactorySourcesFolder().getChildFile (name).getParentDirectory().createDirectory();
        ASSERT_TRUE (sine.copyFileTo (folders::getFactorySourcesFolder().getChildFile (name)));
    }
    // One source was there and three copies were added, so the valid picks are 0 to 3.
    ASSERT_EQ (quarn::PresetManager::getAllSources (true).size(), 4);
    for (const auto& id : slots)
        setPlain (p, id, 0.0f);
    // The zeros are filed into the tree first and the history is cleared afterwards, so from here
    // on the history and the recorder hold nothing but the rolls.
    p.getValueTreeState().copyState();
    p.getUndoManager().clearUndoHistory();
    host.clear();

    std::srand (7);
    bool anyMoved = false;
    std::vector<float> beforeLastRoll;
    for (int roll = 0; roll < 4; ++roll)
    {
        beforeLastRoll.clear();
        for (const auto& id : slots)
            beforeLastRoll.push_back (plain (p, id));
        ui.click (ui.centreOf (d.bar().getDiceButton()));
        for (const auto& id : slots)
        {
            const float index = plain (p, id);
            EXPECT_LT (index, 4.0f) << id;
            EXPECT_EQ (index, std::floor (index));
            // A roll may well pick 0 again, so one slot that moved in any of the 16 picks is
            // enough.
            anyMoved = anyMoved || index != 0.0f;
            // Each roll adds one begin and one end to each slot, also where the value stays the
            // same: 1 after the first roll, 4 after the last. A doubled or unclosed gesture would
            // break the count at once.
            EXPECT_EQ (host.gestureBegins (param (p, id).getParameterIndex()), roll + 1);
            EXPECT_EQ (host.gestureEnds (param (p, id).getParameterIndex()), roll + 1);
        }
    }
    EXPECT_TRUE (anyMoved);

    // The last roll undoes as one step of its own: all four slots go back to what the roll before left.
    p.getValueTreeState().copyState();
    ASSERT_TRUE (p.getUndoManager().undo());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (plain (p, slots[i]), beforeLastRoll[(size_t) i]) << slots[i];

    // The copies are removed and the list is read again, so that later tests in the same process
    // do not find them.
    for (const char* name : { "Synth/Saw.smset", "Synth/Square.smset", "Pads" })
        folders::getFactorySourcesFolder().getChildFile (name).deleteRecursively();
    quarn::PresetManager::getAllSources (true);
}

TEST (MenuBar, TheOctaveStepperShowsTheValueFromTheStartAndStopsBelowTheEnd)
{
    const ScopedStandaloneProgram standalone;
    EditorHarness h (EditorHarness::noWait);
    ASSERT_TRUE (h.contentShown());
    // Set before openEditor(), so the label has to read the 6 when it is built and cannot rely on
    // hearing a change.
    setPlain (h.processor(), "fretless octave", 6.0f);
    h.openEditor();
    auto* stepper = dynamic_cast<quarn::V2ContentPanel*> (h.editor->getContent())->getMenuBar().getOctaveStepper();
    ASSERT_NE (stepper, nullptr);
    EXPECT_EQ (stepper->getLabel().getText(), "6");

    UiDriver ui (*h.editor);
    // At 8 the up button must have no effect, while one press on the down button still gives 7.
    setPlain (h.processor(), "fretless octave", 8.0f);
    ui.click (ui.centreOf (stepper->getUpButton()));
    EXPECT_EQ (plain (h.processor(), "fretless octave"), 8.0f);
    EXPECT_EQ (stepper->getLabel().getText(), "8");
    ui.click (ui.centreOf (stepper->getDownButton()));
    EXPECT_EQ (plain (h.processor(), "fretless octave"), 7.0f);
    EXPECT_EQ (stepper->getLabel().getText(), "7");
}

TEST (MenuBar, AudioEngineInactiveShowsInTheKeyboardLayoutUntilTheFirstBlock)
{
    const ScopedStandaloneProgram standalone;
    ProcessorHarness host;
    // The message depends on an engine that has not yet processed a block, so the editor is made
    // straight from a ProcessorHarness and the flag is checked first.
    ASSERT_FALSE (host.processor->audioEngineRan.load());
    std::unique_ptr<TavorineAudioProcessorEditor> editor (dynamic_cast<TavorineAudioProcessorEditor*> (host.processor->createEditor()));
    auto& bar = dynamic_cast<quarn::V2ContentPanel*> (editor->getContent())->getMenuBar();

    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return bar.getStatusLabel().isVisible(); }, 2000));
    EXPECT_EQ (bar.getStatusLabel().getText(), "Audio engine inactive");
    EXPECT_EQ (bar.getStatusLabel().findColour (juce::Label::textColourId), quarn::getThemeColour ("red"));
    writeSnapshot (bar, "menu-bar-engine-inactive");

    host.process (512);
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return ! bar.getStatusLabel().isVisible(); }, 2000));
    // The condition is never true, so this only runs the message loop for 200 ms and gives a label
    // that comes back the time to do so.
    UiDriver::pumpUntil ([] { return false; }, 200);
    EXPECT_FALSE (bar.getStatusLabel().isVisible());
    // The editor goes while its processor is still alive, and the short pump lets messages left in
    // the queue run before the host goes too.
    editor.reset();
    UiDriver::pump (5);
}

TEST (MenuBar, TheEngineStatusNeverShowsOutsideTheKeyboardLayout)
{
    ProcessorHarness host;
    std::unique_ptr<TavorineAudioProcessorEditor> editor (dynamic_cast<TavorineAudioProcessorEditor*> (host.processor->createEditor()));
    auto& bar = dynamic_cast<quarn::V2ContentPanel*> (editor->getContent())->getMenuBar();
    UiDriver::pump (300);
    EXPECT_FALSE (bar.getStatusLabel().isVisible());
    // A hidden label could still be one that has not shown yet; the stopped timer adds that the
    // bar is not polling for it.
    EXPECT_FALSE (bar.isTimerRunning());
    editor.reset();
    UiDriver::pump (5);
}

TEST (MenuBar, ThePresetButtonShowsThePresetEditorAndTheExpandButtonPinsTheArea)
{
    Deliverable d (Deliverable::standalone);
    auto& content = dynamic_cast<quarn::V2StandaloneComponent&> (d.content());
    auto& bar = d.bar();
    auto& page = content.getPresetEditor();
    auto& name = bar.getPresetSelector().getNameButton();
    UiDriver ui (*d.h().editor);
    // m starts at -1, so a call that writes nothing cannot pass for one of the modes 0, 1 and 2.
    const auto mode = [&] {
        int m = -1;
        content.getTopPanelMode (m);
        return m;
    };

    ui.click (ui.centreOf (name));
    EXPECT_TRUE (page.isVisible());
    EXPECT_TRUE (name.getToggleState());
    EXPECT_EQ (mode(), 1);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 55, 1150, 236));
    writeSnapshot (*d.h().editor, "editor-with-preset-editor");

    ui.click (ui.centreOf (name));
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (mode(), 0);
    EXPECT_EQ (page.getHeight(), 0);

    // Expanded by its own button, the area stays open when the editor hides.
    ui.click (ui.centreOf (bar.getExpandButton()));
    EXPECT_EQ (mode(), 1);
    ui.click (ui.centreOf (name));
    ui.click (ui.centreOf (name));
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (mode(), 1);
    ui.click (ui.centreOf (bar.getExpandButton()));
    EXPECT_EQ (mode(), 0);

    // With "showBigView" the area opens large.
    d.h().editor->setShowBigView (true);
    ui.click (ui.centreOf (name));
    EXPECT_EQ (mode(), 2);
    EXPECT_EQ (page.getHeight(), 315);
    // Collapsed by the expand button, the editor's button goes off with the area; its next press
    // closes the editor that no longer shows, the one after opens it again.
    ui.click (ui.centreOf (bar.getExpandButton()));
    EXPECT_EQ (mode(), 0);
    EXPECT_FALSE (name.getToggleState());
    ui.click (ui.centreOf (name));
    EXPECT_FALSE (page.isVisible());
    EXPECT_FALSE (name.getToggleState());
    ui.click (ui.centreOf (name));
    EXPECT_TRUE (page.isVisible());
    EXPECT_TRUE (name.getToggleState());
    EXPECT_EQ (mode(), 2);
    d.h().editor->setShowBigView (false);
}

TEST (MenuBar, ThePlugInShowsThePresetEditorOverTwoBands)
{
    Deliverable d (Deliverable::plugIn);
    auto& page = d.content().getPresetEditor();
    UiDriver ui (*d.h().editor);
    ui.click (ui.centreOf (d.bar().getPresetSelector().getNameButton()));
    EXPECT_TRUE (page.isVisible());
    // 472 is twice the 236 that the page gets in the standalone; it starts at the same 55, the
    // height of the bar.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 55, 1150, 472));
    writeSnapshot (*d.h().editor, "editor-plugin-with-preset-editor");
    ui.click (ui.centreOf (d.bar().getPresetSelector().getNameButton()));
    EXPECT_FALSE (page.isVisible());
}

TEST (SettingsButton, HeldTwoSecondsItCallsOnlyTheLongPressSoonerOnlyTheClick)
{
    quarn::buildColourTheme();
    quarn::V2SettingsButton button;
    button.setSize (31, 31);
    int clicks = 0, longPresses = 0;
    button.onClick = [&] { ++clicks; };
    button.onLongPress = [&] { ++longPresses; };
    UiDriver ui (button);

    ui.press (ui.centreOf (button));
    UiDriver::pump (300);
    ui.release();
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (longPresses, 0);
    // Waiting past the limit after the release shows that letting go has ended the count; a timer
    // still running would call the long press now.
    UiDriver::pump (quarn::V2SettingsButton::longPressMs + 200);
    EXPECT_EQ (longPresses, 0);

    ui.press (ui.centreOf (button));
    // The long press is called while the button is still held, and the release that follows must
    // not count as a click, so clicks stays at 1.
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return longPresses == 1; }, quarn::V2SettingsButton::longPressMs + 1000));
    ui.release();
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (longPresses, 1);

    // The next short press clicks again.
    ui.click (ui.centreOf (button));
    EXPECT_EQ (clicks, 2);
}

TEST (MenuBar, CopyLogsHandsTheLogPathToTheOpenerAsOneArgumentThatNoShellReads)
{
    FakeOpener opener;
    const auto workspace = opener.folder.getChildFile ("cwd");
    workspace.createDirectory();
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workspace.setAsCurrentWorkingDirectory();
    Deliverable d (Deliverable::plugIn);
    // The log lives below the home folder.
    const ScopedEnvironment home ("HOME", opener.folder.getChildFile ("a $(touch x) b").getFullPathName());
    const auto logFile = quarn::LogFile::getLogFile();
    // The folder name holds spaces and a shell command. Read by a shell, the path would create a
    // file "x" in the working folder or fall apart into several arguments, so the test makes sure
    // that the name really is in the path.
    ASSERT_TRUE (logFile.getFullPathName().contains ("$(touch x)"));
    d.bar().menuItemChosen (Bar::copyLogsItem);

    const auto arguments = opener.arguments();
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray { logFile.getFullPathName() });
    // A command started by a shell might finish late, so it gets 100 ms before the folders are
    // searched for its file.
    UiDriver::pump (100);
    EXPECT_FALSE (workspace.getChildFile ("x").exists());
    EXPECT_FALSE (previous.getChildFile ("x").exists());
    // The working folder lies inside the opener's folder, which is deleted at the end of the test,
    // so the process leaves it first.
    previous.setAsCurrentWorkingDirectory();
}

TEST (MenuBar, HelpOpensOnlyAWebAddress)
{
    for (const juce::String address : { "file:///etc/passwd", "javascript:alert(1)", "-help", "https://exa mple.com", "" })
    {
        // A new opener for each address starts without a record, so a run for one address cannot
        // be counted for the next.
        FakeOpener opener;
        const ScopedEnvironment help ("LUMIVANE_HELP_ADDRESS", address);
        Deliverable d (Deliverable::plugIn);
        d.bar().menuItemChosen (Bar::helpItem);
        if (address.isEmpty())
        {
            // Not set: the program's own manual.
            const auto arguments = opener.arguments();
            ASSERT_TRUE (arguments.has_value());
            EXPECT_TRUE (arguments->getReference (0).startsWith ("https://"));
        }
        else
        {
            // That nothing is opened can only be shown by waiting; 400 ms without a record counts
            // as no run.
            EXPECT_FALSE (opener.arguments (400).has_value()) << address;
        }
    }

    // What a shell would run is handed over as text.
    FakeOpener opener;
    const auto workspace = opener.folder.getChildFile ("cwd");
    workspace.createDirectory();
    const auto previous = juce::File::getCurrentWorkingDirectory();
    workspace.setAsCurrentWorkingDirectory();
    // ${IFS} stands for white space in a shell, so the address needs no space of its own and is
    // accepted, unlike the one with a space above. A shell would still read a touch command in it
    // and create "y".
    const juce::String address ("https://example.org/manual?page=1&x=$(touch${IFS}y)");
    const ScopedEnvironment help ("LUMIVANE_HELP_ADDRESS", address);
    Deliverable d (Deliverable::plugIn);
    EXPECT_EQ (Bar::getHelpAddress(), address);
    d.bar().menuItemChosen (Bar::helpItem);
    const auto arguments = opener.arguments();
    ASSERT_TRUE (arguments.has_value());
    EXPECT_EQ (*arguments, juce::StringArray { address });
    UiDriver::pump (100);
    EXPECT_FALSE (workspace.getChildFile ("y").exists());
    previous.setAsCurrentWorkingDirectory();
}

TEST (MenuBar, DeleteLogsDeletesTheLogFileOnlyWhenItIsARegularFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("logs", "");
    Deliverable d (Deliverable::plugIn);
    const ScopedEnvironment home ("HOME", folder.getFullPathName());
    const auto logFile = quarn::LogFile::getLogFile();
    ASSERT_TRUE (logFile.isAChildOf (folder));
    logFile.getParentDirectory().createDirectory();

    // A folder at the log's place, with content.
    logFile.getChildFile ("kept.txt").create();
    d.bar().menuItemChosen (Bar::deleteLogsItem);
    EXPECT_TRUE (logFile.getChildFile ("kept.txt").existsAsFile());
    logFile.deleteRecursively();

    // A link at the log's place: neither it nor its target goes.
    const auto target = folder.getChildFile ("elsewhere.txt");
    target.replaceWithText ("keep me");
    // The link stands at the log's path and points to the target. A delete that followed it would
    // reach a file that is not a log.
    ASSERT_TRUE (target.createSymbolicLink (logFile, true));
    d.bar().menuItemChosen (Bar::deleteLogsItem);
    EXPECT_TRUE (logFile.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    logFile.deleteFile();

    // No log at all: nothing happens. The log itself goes.
    d.bar().menuItemChosen (Bar::deleteLogsItem);
    // Only now is there an ordinary file at the log's path, the one case of the four in which the
    // item deletes something.
    logFile.replaceWithText ("a log line");
    d.bar().menuItemChosen (Bar::deleteLogsItem);
    EXPECT_FALSE (logFile.exists());
    folder.deleteRecursively();
}
