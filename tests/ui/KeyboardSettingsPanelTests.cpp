/*
 * Drives the keyboard settings panel with simulated clicks and checks what reaches the parameters,
 * the synth, the host and the log. Each test starts from a panel made by the harness, changes
 * values through the fixture's helpers or the mouse, and reads them back in plain units. Work that
 * goes through the message loop needs a pump before it can be checked. The preset test depends
 * most on order: it stores one set of values, returns to the defaults, locks, loads, then unlocks
 * and loads again.
 */
#include "content/LogFile.h"
#include "core/Synth.h"
#include "keyboard/FretlessScale.h"
#include "keyboard/KeyboardSettingsPanel.h"
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;

namespace
{
// The preset test uses this list to reset the settings, to compare them and as the exact set of
// ids the log must name, so a keyboard parameter the lock skips has to be listed here too.
const char* const fretlessIds[] = { "fretless octave", "fretless snap",      "fretless pitch lock", "fretless auto octave",
                                    "fretless scale",  "fretless root note", "fretless base note",  "fretless speed",
                                    "fretless width",  "fretless height" };

// The keyboard panel alone at the size the Parts lay it out for, with the real processor and editor.
struct KeyboardPanel : ::testing::Test
{
    // Declared before the panel so that it is destroyed after it: members go in reverse order, and
    // the panel was made from this harness.
    EditorHarness h;
    std::unique_ptr<quarn::V2Fretless> panel;

    void SetUp() override { panel = h.makePanel<quarn::V2Fretless> (400, 200); }
    // Runs after a failed assertion as well, so a test that stops while locked still ends with the
    // flag off.
    void TearDown() override { h.processor().keepKeyboardSettings = false; }

    // Converts the stored 0 to 1 value into the parameter's own units, so tests can compare with
    // numbers such as octave 6 or width 30.
    float plain (const char* id)
    {
        auto& p = param (h.processor(), id);
        return p.convertFrom0to1 (p.getValue());
    }
    void set (const char* id, float value) { setPlain (h.processor(), id, value); }
    int indexOf (const char* id) { return param (h.processor(), id).getParameterIndex(); }

    // Bounds of a child, in the panel's coordinates.
    juce::Rectangle<int> boundsOf (juce::Component& child) { return panel->getLocalArea (&child, child.getLocalBounds()); }

    // The ids of the log's "ignore: " lines, in order.
    static juce::StringArray ignoredInLog()
    {
        // Reads the whole log file, including lines from earlier loads, so a caller must note the
        // count beforehand and drop that many entries.
        juce::StringArray lines, ids;
        lines.addLines (quarn::LogFile::getLogFile().loadFileAsString());
        for (const auto& line : lines)
            if (line.contains (": ignore: "))
                ids.add (line.fromFirstOccurrenceOf (": ignore: ", false, false).trimEnd());
        return ids;
    }
};
} // namespace

TEST_F (KeyboardPanel, RendersWithEveryChildWhereTheLayoutPutsIt)
{
    EXPECT_FALSE (isUniform (writeSnapshot (*panel, "keyboard-panel")));
    writeSnapshot (*panel, "keyboard-panel-2x", 2.0f);

    // At 400 x 200: unit 17, button 25, paddings 4 and 8, knob 60.
    auto& octave = panel->getOctaveStepper();
    // The stepper's parts are not placed in panel coordinates, hence boundsOf. They sit edge to
    // edge from the left padding, 8, 33 and 58, and end at 167 + 25 = 192, which is 8 above the
    // bottom.
    EXPECT_EQ (boundsOf (octave.getDownButton()), juce::Rectangle<int> (8, 167, 25, 25));
    EXPECT_EQ (boundsOf (octave.getLabel()), juce::Rectangle<int> (33, 167, 25, 25));
    EXPECT_EQ (boundsOf (octave.getUpButton()), juce::Rectangle<int> (58, 167, 25, 25));
    // The three toggles step by one unit and one small padding, 17 + 4 = 21: 29, 50, 71.
    EXPECT_EQ (panel->getSnap().getBounds(), juce::Rectangle<int> (8, 29, 85, 17));
    EXPECT_EQ (panel->getPitchLock().getBounds(), juce::Rectangle<int> (8, 50, 85, 17));
    EXPECT_EQ (panel->getOctaveAuto().getBounds(), juce::Rectangle<int> (8, 71, 85, 17));
    EXPECT_EQ (panel->getRounding().getBounds(), juce::Rectangle<int> (23, 100, 60, 60));
    // The middle column shares a centre line near x = 190: 105 + 170 / 2 = 190 here, and 147 + 85
    // / 2 = 189.5 for the notes below.
    EXPECT_EQ (panel->getScale().getBounds(), juce::Rectangle<int> (105, 50, 170, 17));
    EXPECT_EQ (panel->getRootNote().getBounds(), juce::Rectangle<int> (147, 92, 85, 17));
    EXPECT_EQ (panel->getBaseNote().getBounds(), juce::Rectangle<int> (147, 142, 85, 17));
    EXPECT_EQ (panel->getLockButton().getBounds(), juce::Rectangle<int> (177, 167, 25, 25));
    EXPECT_EQ (panel->getWidthRange().getBounds(), juce::Rectangle<int> (287, 50, 85, 17));
    EXPECT_EQ (panel->getHeightRange().getBounds(), juce::Rectangle<int> (287, 92, 85, 17));

    for (const auto* text : { "KEYBOARD", "Scale", "Root Note", "Base Note", "Width", "Height" })
        EXPECT_NE (findChild<juce::Label> (*panel, [text] (juce::Label& l) { return l.getText() == text; }), nullptr) << text;
    EXPECT_EQ (panel->getSnap().getButtonText(), "Snap");
    EXPECT_EQ (panel->getPitchLock().getButtonText(), "Pitch Lock");
    EXPECT_EQ (panel->getOctaveAuto().getButtonText(), "Oct Auto");
    EXPECT_EQ (panel->getRounding().getCaption(), "Rounding");
    EXPECT_EQ (panel->getRounding().getParameterId(), "fretless speed");
}

TEST_F (KeyboardPanel, TheOctaveArrowsStopAtZeroAndEightWithTheHostTold)
{
    UiDriver ui (*panel);
    auto& octave = panel->getOctaveStepper();
    struct Case
    {
        float from;
        bool up;
        float to;
    };
    // The first and third cases click at a limit and stay there. The last starts above the range
    // of the arrows, and an up click brings 9 down to 8. Even where the value stays the same, the
    // host must see one change inside one gesture.
    for (const auto& c : { Case { 0.0f, false, 0.0f }, Case { 5.0f, false, 4.0f }, Case { 8.0f, true, 8.0f }, Case { 9.0f, true, 8.0f } })
    {
        SCOPED_TRACE (c.from);
        set ("fretless octave", c.from);
        // Made after the starting value is set, so that change is not among the ones counted.
        HostRecorder host (h.processor());
        ui.click (ui.centreOf (c.up ? octave.getUpButton() : octave.getDownButton()));
        EXPECT_EQ (plain ("fretless octave"), c.to);
        EXPECT_EQ (host.changes (indexOf ("fretless octave")), 1);
        EXPECT_EQ (host.gestureBegins (indexOf ("fretless octave")), 1);
        EXPECT_EQ (host.gestureEnds (indexOf ("fretless octave")), 1);
        EXPECT_EQ (octave.getLabel().getText(), juce::String ((int) c.to));
        UiDriver::pump (20);
    }
}

TEST_F (KeyboardPanel, TheOctaveLabelShowsTheOctaveFromTheStartAndFollowsAutomation)
{
    // Set before the second panel exists, so its label has to read the value when it is built and
    // cannot wait for a change.
    set ("fretless octave", 6.0f);
    const auto fresh = h.makePanel<quarn::V2Fretless> (400, 200);
    EXPECT_EQ (fresh->getOctaveStepper().getLabel().getText(), "6");

    // Changes the value off the message thread, as a host may. The join proves the change is made,
    // but the label may follow later, so the check pumps until it does.
    std::thread automation ([this] { set ("fretless octave", 2.0f); });
    automation.join();
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return fresh->getOctaveStepper().getLabel().getText() == "2"; }));
}

TEST_F (KeyboardPanel, TheScaleMenuListsTheNinetyScales)
{
    auto& scale = panel->getScale();
    scale.buildMenu();
    juce::StringArray names;
    for (juce::PopupMenu::MenuItemIterator it (scale.getMenu()); it.next();)
        names.add (it.getItem().text);
    ASSERT_EQ (names.size(), 90);
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ (names[i], juce::String (FretlessScale::getScaleName (i))) << i;

    // Menu ids count from one, since JUCE returns 0 for a dismissed menu; id 3 is therefore scale
    // index 2.
    scale.menuItemChosen (3);
    EXPECT_EQ (h.processor().getSynth().getFretlessScale().getScaleIndex(), 2);
    EXPECT_EQ (scale.getValueButton().getButtonText(), "major");
}

TEST_F (KeyboardPanel, TheLockKeepsEveryKeyboardSettingThroughAPresetLoad)
{
    auto& lock = panel->getLockButton();
    EXPECT_EQ (lock.getButtonText(), quarn::LookAndFeel::Marker::unlocked());
    EXPECT_FALSE (h.processor().keepKeyboardSettings);

    // A preset whose keyboard settings all differ from the ones in use.
    const std::pair<const char*, float> stored[] = { { "fretless octave", 6 },  { "fretless snap", 0 },        { "fretless pitch lock", 1 },
                                                     { "fretless auto octave", 1 }, { "fretless scale", 20 },  { "fretless root note", 5 },
                                                     { "fretless base note", 3 }, { "fretless speed", 0.75f }, { "fretless width", 30 },
                                                     { "fretless height", 4 } };
    for (const auto& [id, value] : stored)
        set (id, value);
    // Pan is the control value: it is no keyboard setting, so it must change when the preset loads
    // even while the lock is on.
    set ("MASTER pan", 0.5f);
    const auto preset = h.processor().createStateDocument()->toString();

    // Moves the settings away from the stored ones after the preset text is taken; otherwise a
    // load that ignored the lock would look the same.
    for (const auto* id : fretlessIds)
        param (h.processor(), id).setValueNotifyingHost (param (h.processor(), id).getDefaultValue());
    set ("MASTER pan", 0.0f);
    std::map<juce::String, float> before;
    for (const auto* id : fretlessIds)
        before[id] = plain (id);

    {
        // The driver refers to the panel, so it lives in its own block and is gone before the
        // panel is replaced below.
        UiDriver ui (*panel);
        ui.click (ui.centreOf (lock));
    }
    EXPECT_TRUE (h.processor().keepKeyboardSettings);
    EXPECT_TRUE (lock.getToggleState());
    EXPECT_EQ (lock.getButtonText(), quarn::LookAndFeel::Marker::locked());

    const int ignoredBefore = ignoredInLog().size();
    h.processor().getPresetManager().loadPresetText (preset);
    UiDriver::pump (50);

    EXPECT_NEAR (plain ("MASTER pan"), 0.5f, 1.0e-3f); // the preset did load
    for (const auto* id : fretlessIds)
        EXPECT_EQ (plain (id), before[id]) << id;

    // Drops the entries from before the load, then sorts both lists, because the order of the log
    // lines does not matter. An id missing, extra or logged twice still fails.
    auto ignored = ignoredInLog();
    ignored.removeRange (0, ignoredBefore);
    ignored.sort (true);
    juce::StringArray expected (fretlessIds, (int) std::size (fretlessIds));
    expected.sort (true);
    EXPECT_EQ (ignored.joinIntoString (", "), expected.joinIntoString (", "));

    // A panel made while the lock is on shows it on; unlocking lets the next load through.
    panel.reset();
    // The earlier lock reference died with the old panel, so the button is fetched anew from here
    // on.
    panel = h.makePanel<quarn::V2Fretless> (400, 200);
    EXPECT_EQ (panel->getLockButton().getButtonText(), quarn::LookAndFeel::Marker::locked());
    EXPECT_TRUE (panel->getLockButton().getToggleState());

    UiDriver again (*panel);
    again.click (again.centreOf (panel->getLockButton()));
    EXPECT_FALSE (h.processor().keepKeyboardSettings);
    EXPECT_EQ (panel->getLockButton().getButtonText(), quarn::LookAndFeel::Marker::unlocked());
    h.processor().getPresetManager().loadPresetText (preset);
    UiDriver::pump (50);
    EXPECT_EQ (plain ("fretless width"), 30.0f);
    EXPECT_EQ (plain ("fretless octave"), 6.0f);
}

TEST_F (KeyboardPanel, PitchLockHoldsTheRoundingRateAtOneAndGivesBackTheKnobsValue)
{
    auto& model = h.processor().getSynth().getFretboardModel();
    set ("fretless speed", 0.5f);
    set ("fretless pitch lock", 0.0f);
    UiDriver ui (*panel);

    // Each pass ends with the pitch lock off again, which is the state the next one starts from.
    for (const bool snap : { true, false })
    {
        SCOPED_TRACE (snap ? "snap on" : "snap off");
        set ("fretless snap", snap ? 1.0f : 0.0f);
        UiDriver::pump (20);

        ui.click (ui.centreOf (panel->getPitchLock()));
        EXPECT_EQ (plain ("fretless pitch lock"), 1.0f);
        EXPECT_EQ (model.getRoundingRate(), 1.0f);
        UiDriver::pump (20);

        // Snap changes nothing while the pitch is locked.
        ui.click (ui.centreOf (panel->getSnap()));
        EXPECT_EQ (model.getRoundingRate(), 1.0f);
        // The second click puts Snap back to this pass's value, which the unlocked rate below
        // depends on.
        ui.click (ui.centreOf (panel->getSnap()));
        UiDriver::pump (20);

        ui.click (ui.centreOf (panel->getPitchLock()));
        EXPECT_EQ (plain ("fretless pitch lock"), 0.0f);
        // With Snap on, the rate returns to the knob's 0 to 1 value, within half a step of 1/128,
        // about 0.004. With Snap off it returns to 0.
        if (snap)
            EXPECT_NEAR (model.getRoundingRate(), panel->getRounding().getParameter()->getValue(), 0.5f / 128.0f);
        else
            EXPECT_EQ (model.getRoundingRate(), 0.0f);
        UiDriver::pump (20);
    }
}
