#include "support/EditorHarness.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;
using quarn::V2ComponentHelper;
using quarn::V2ParameterButton;

namespace
{
struct ParameterButtons : ::testing::Test
{
    EditorHarness h;
    std::unique_ptr<V2ComponentHelper> panel = h.makePanel<V2ComponentHelper> (300, 100);
    juce::OwnedArray<V2ParameterButton> buttons;

    V2ParameterButton& make (const juce::String& id, int value, const juce::String& text = "B")
    {
        auto* b = buttons.add (panel->createParameterButton (text, id, value, juce::Colours::violet, juce::Colours::grey));
        b->setBounds (buttons.size() * 60 - 60, 0, 50, 30);
        panel->addAndMakeVisible (b);
        return *b;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return param (h.processor(), id); }
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
};
} // namespace

TEST_F (ParameterButtons, ARadioButtonIsOnWhileThePlainValueRoundsToItsValue)
{
    auto& radio = make ("ARP Pitch 0", 2);
    auto& toggle = make ("ARP Pitch 0", -1);

    struct Case
    {
        float plainValue;
        bool radioOn, toggleOn;
    };
    for (const auto c : { Case { 2.4f, true, true }, Case { 2.5f, false, true }, Case { 1.5f, true, true }, Case { 0.0f, false, false },
                          Case { -3.0f, false, false }, Case { 0.01f, false, true } })
    {
        setPlain (h.processor(), "ARP Pitch 0", c.plainValue);
        EXPECT_EQ (radio.getToggleState(), c.radioOn) << c.plainValue;
        EXPECT_EQ (toggle.getToggleState(), c.toggleOn) << c.plainValue;
    }
}

TEST_F (ParameterButtons, AClickWritesTheButtonsValueAsOneUndoStepInsideAGesture)
{
    setPlain (h.processor(), "morph linear", 0.0f);
    auto& two = make ("morph linear", 2);
    auto& three = make ("morph linear", 3);
    panel->configureToggleButton (two, 5, false, 0);
    panel->configureToggleButton (three, 5, false, 0);
    auto& bp = make ("FLT1 bp", -1);

    HostRecorder host (h.processor());
    UiDriver ui (*panel);
    const int morph = parameter ("morph linear").getParameterIndex();

    ui.click (ui.centreOf (two));
    EXPECT_FLOAT_EQ (plain ("morph linear"), 2.0f);
    EXPECT_TRUE (two.getToggleState());
    EXPECT_EQ (host.gestureBegins (morph), 1);
    EXPECT_EQ (host.gestureEnds (morph), 1);

    ui.click (ui.centreOf (three));
    EXPECT_FLOAT_EQ (plain ("morph linear"), 3.0f);
    EXPECT_FALSE (two.getToggleState());
    EXPECT_TRUE (three.getToggleState());

    ui.click (ui.centreOf (bp));
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 1.0f);
    ui.click (ui.centreOf (bp));
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 0.0f);

    // Four clicks, four steps, undone one at a time.
    auto& undo = h.processor().getUndoManager();
    const auto undoOnce = [&] {
        h.processor().getValueTreeState().copyState();
        undo.undo();
    };
    undoOnce();
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 1.0f);
    undoOnce();
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("morph linear"), 3.0f);
    undoOnce();
    EXPECT_FLOAT_EQ (plain ("morph linear"), 2.0f);
    EXPECT_TRUE (two.getToggleState());
}

TEST_F (ParameterButtons, AButtonForAnUnknownIdKeepsItsTextAndNeverWrites)
{
    auto& button = make ("no such parameter", -1, "ghost");
    EXPECT_EQ (button.getButtonText(), "ghost");
    EXPECT_EQ (button.getParameter(), nullptr);

    HostRecorder host (h.processor());
    UiDriver ui (*panel);
    ui.click (ui.centreOf (button));
    button.presetLoaded();
    UiDriver::pump (30);
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
}

TEST_F (ParameterButtons, APresetLoadShowsTheLoadedStateEvenWhenNoChangeWasReported)
{
    setPlain (h.processor(), "FLT1 4pole", 0.0f);
    auto& button = make ("FLT1 4pole", -1);
    EXPECT_FALSE (button.getToggleState());

    // Changed behind the listeners' back, as a load may do.
    parameter ("FLT1 4pole").setValue (1.0f);
    EXPECT_FALSE (button.getToggleState());

    h.processor().getPresetManager().loadPresetText (
        "<lumivane2_preset version=\"1.0\" name=\"p\"><param id=\"MASTER level\" value=\"-3.00 dB\"/></lumivane2_preset>");
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return button.getToggleState(); }, 2000));

    // A loaded value arrives like any other change.
    h.processor().getPresetManager().loadPresetText (
        "<lumivane2_preset version=\"1.0\" name=\"p\"><param id=\"FLT1 4pole\" value=\"Off\"/></lumivane2_preset>");
    UiDriver::pump (30);
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (ParameterButtons, AChangeFromAnotherThreadShowsAtTheNextTick)
{
    setPlain (h.processor(), "FLT1 bp", 0.0f);
    auto& button = make ("FLT1 bp", -1);

    std::thread automation ([&] { parameter ("FLT1 bp").setValueNotifyingHost (1.0f); });
    automation.join();
    EXPECT_FALSE (button.getToggleState());

    quarn::ParameterHandOff::deliverAllPending();
    EXPECT_TRUE (button.getToggleState());
}
