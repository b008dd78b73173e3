/*
 * Drives the range controls' pop-up menus with clicks, drags and keys, and checks the parameter
 * values, host gestures and callbacks that result. The fixture puts two parameter controls and one
 * plain control into a window of their own, and keysToMenu carries a menu from opening to closing.
 * Parameter controls are judged by the processor's values and a HostRecorder, the plain one by its
 * onChange calls.
 */
#include "support/EditorHarness.h"
#include "support/TestWindow.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterRange.h"
#include "ui/toolkit/RangeControl.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumivane::test;
using quarn::getThemeColour;

namespace
{
// Range controls in a top-level window of their own, so that their menus open for real.
struct RangeMenus : ::testing::Test
{
    // Members are destroyed in reverse order: the window goes before the holder it shows, and the
    // controls go before the editor and processor they were given.
    EditorHarness h;
    juce::Component holder;
    quarn::V2ParameterRange direction { h.editor.get(), &h.processor(), "ARP direction", quarn::V2ParameterRange::withArrows,
                                        getThemeColour ("source4"), true };
    quarn::V2SourcesRange slot { h.editor.get(), &h.processor(), "model1", getThemeColour ("source1") };
    // Has no parameter behind it: its three entries are reported by index through onChange.
    quarn::V2RangeControl plainRange { h.editor.get(), { "Sine", "Saw", "Square" }, {}, getThemeColour ("buttonOn") };
    TestWindow window { "ranges" };

    void SetUp() override
    {
        holder.setSize (400, 120);
        holder.addAndMakeVisible (direction);
        direction.setBounds (10, 10, 200, 24);
        holder.addAndMakeVisible (slot);
        slot.setBounds (10, 50, 200, 24);
        holder.addAndMakeVisible (plainRange);
        plainRange.setBounds (220, 10, 150, 24);

        // A fatal failure here makes GoogleTest skip the test body, so no test clicks into a
        // window that isn't showing.
        ASSERT_TRUE (window.show (holder, { 60, 60 }));
    }

    // Counts every modal component, so a dialog would count as well.
    static int openMenus() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    // Opens a menu by `open`, then sends it keys: Down moves the highlight, Return chooses,
    // Escape dismisses.
    static void keysToMenu (const std::function<void()>& open, std::initializer_list<int> keys)
    {
        // The keys must end with one that closes the menu, or the wait below times out. A failed
        // ASSERT leaves just this helper; the test itself goes on.
        auto* menu = openMenu (open);
        ASSERT_NE (menu, nullptr);
        UiDriver input (*menu);
        for (const int key : keys)
            input.key (juce::KeyPress (key));
        ASSERT_TRUE (UiDriver::pumpUntil ([] { return openMenus() == 0; }, 3000));
    }

    float plain (const juce::String& id)
    {
        auto& p = param (h.processor(), id);
        // getValue is normalised to 0..1; the tests compare in the parameter's own units, here the
        // index of a choice.
        return p.convertFrom0to1 (p.getValue());
    }
};
} // namespace

TEST_F (RangeMenus, TheMenuChoosesTheLastChoiceAndADismissedMenuWritesNothing)
{
    setPlain (h.processor(), "ARP direction", 1.0f);
    UiDriver ui (holder);

    // Made after the starting value is set, so that this change is not among the recorded ones.
    HostRecorder host (h.processor());
    const int down = juce::KeyPress::downKey;
    // The first Down highlights the first entry, not the one after the current value, so six Downs
    // reach index 5, "Chord", although the parameter starts at 1.
    keysToMenu ([&] { ui.click (ui.centreOf (direction.getValueButton())); },
                { down, down, down, down, down, down, juce::KeyPress::returnKey });
    EXPECT_EQ (plain ("ARP direction"), 5.0f);
    EXPECT_EQ (direction.getValueButton().getButtonText(), "Chord");
    EXPECT_EQ (host.gestureBegins (param (h.processor(), "ARP direction").getParameterIndex()), 1);

    // Drops the changes of the first choice, so the zero below speaks for the dismissed menu
    // alone.
    host.clear();
    keysToMenu ([&] { ui.click (ui.centreOf (direction.getValueButton())); }, { down, juce::KeyPress::escapeKey });
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    EXPECT_EQ (plain ("ARP direction"), 5.0f);
}

TEST_F (RangeMenus, AReleaseAfterADragStepOpensNoMenuButStillAsksForTheSourceManager)
{
    setPlain (h.processor(), "ARP direction", 2.0f);
    UiDriver ui (holder);
    const auto centre = ui.centreOf (direction.getValueButton());
    // 40 pixels to the right move the value two choices, from 2 to 4; the release that ends the
    // drag must not be taken for a click.
    ui.drag (centre, centre.translated (40.0f, 0.0f), 6);
    UiDriver::pump (100);
    EXPECT_EQ (plain ("ARP direction"), 4.0f);
    EXPECT_EQ (openMenus(), 0);

    struct Requests : quarn::V2SourcesRange::Listener
    {
        void sourceManagerRequested (bool, juce::RangedAudioParameter*) override { ++count; }
        int count = 0;
    } requests;
    slot.addListener (&requests);
    setPlain (h.processor(), "model1", 0.0f);
    const auto slotCentre = ui.centreOf (slot.getValueButton());
    ui.drag (slotCentre, slotCentre.translated (-30.0f, 0.0f), 6);
    UiDriver::pump (50);
    EXPECT_EQ (requests.count, 1);
    EXPECT_EQ (openMenus(), 0);
    // The control outlives this local listener, so it must be removed before the test returns.
    slot.removeListener (&requests);
}

TEST_F (RangeMenus, ThePlainRangeCallsAgainForTheSelectedEntryAndNothingWhenDismissed)
{
    std::vector<float> changes;
    plainRange.onChange = [&] (float index) { changes.push_back (index); };
    UiDriver ui (holder);
    const int down = juce::KeyPress::downKey;

    keysToMenu ([&] { ui.click (ui.centreOf (plainRange.getMenuButton())); }, { down, down, juce::KeyPress::returnKey });
    // Chooses index 1 again, this time from the value button: the entry is already selected, yet
    // onChange must be called a second time.
    keysToMenu ([&] { ui.click (ui.centreOf (plainRange.getValueButton())); }, { down, down, juce::KeyPress::returnKey });
    EXPECT_EQ (changes, (std::vector<float> { 1.0f, 1.0f }));
    EXPECT_EQ (plainRange.getValueButton().getButtonText(), "Saw");

    keysToMenu ([&] { ui.click (ui.centreOf (plainRange.getValueButton())); }, { juce::KeyPress::escapeKey });
    EXPECT_EQ (changes.size(), 2u);
}
