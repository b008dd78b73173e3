#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;
using quarn::V2ParameterKnob;
using Flags = quarn::LookAndFeel::V2LFSlider;

namespace
{
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

struct Knobs : ::testing::Test
{
    EditorHarness h;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return param (h.processor(), id); }
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    // A knob of its own in a small panel, as panels build them.
    std::unique_ptr<V2ParameterKnob> makeKnob (const juce::String& id, int destination = 0, int style = 20, const juce::String& caption = {})
    {
        auto knob = std::make_unique<V2ParameterKnob> (h.editor.get(), &h.processor(), id, destination, style, caption,
                                                       juce::Colour (0xff3060c0));
        knob->setSize (80, 100);
        return knob;
    }

    // Clicks the caption to open its editor and types into it.
    void typeInto (UiDriver& ui, V2ParameterKnob& knob, const juce::String& text)
    {
        ui.click (ui.centreOf (knob.getCaptionLabel()));
        ASSERT_TRUE (knob.getCaptionLabel().isBeingEdited());
        ui.type (text);
    }
};
} // namespace

TEST_F (Knobs, ADragIsOneGestureAndOneUndoStepThatCtrlZAndCtrlShiftZTakeBackAndForth)
{
    auto* cutoff = findKnob (*h.editor, "FLT1 cutoff");
    ASSERT_NE (cutoff, nullptr);
    setPlain (h.processor(), "FLT1 cutoff", 0.5f);
    UiDriver::pump (150); // the tree files that change away in its own state
    h.processor().getUndoManager().clearUndoHistory();

    HostRecorder host (h.processor());
    UiDriver ui (*h.editor);
    const auto centre = ui.centreOf (cutoff->getSlider());

    ui.drag (centre, centre.translated (0.0f, -60.0f), 12);
    const float dragged = plain ("FLT1 cutoff");
    EXPECT_GT (dragged, 0.6f);
    EXPECT_NEAR (cutoff->getSlider().getValue(), dragged, 1.0e-6);
    EXPECT_EQ (host.gestureBegins (indexOf ("FLT1 cutoff")), 1);
    EXPECT_EQ (host.gestureEnds (indexOf ("FLT1 cutoff")), 1);
    EXPECT_GT (host.changes (indexOf ("FLT1 cutoff")), 3);

    // A click on a button afterwards is a step of its own.
    auto* bp = findButton (*h.editor, "FLT1 bp");
    ASSERT_NE (bp, nullptr);
    ui.click (ui.centreOf (*bp));
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 1.0f);

    EXPECT_TRUE (ui.key (undoKey));
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("FLT1 cutoff"), dragged);

    EXPECT_TRUE (ui.key (undoKey));
    EXPECT_NEAR (plain ("FLT1 cutoff"), 0.5f, 1.0e-6);
    EXPECT_NEAR (cutoff->getSlider().getValue(), 0.5, 1.0e-6);
    EXPECT_FALSE (h.editor->canUndo());

    // Nothing left to undo: still taken, nothing changes.
    EXPECT_TRUE (ui.key (undoKey));
    EXPECT_NEAR (plain ("FLT1 cutoff"), 0.5f, 1.0e-6);

    EXPECT_TRUE (ui.key (redoKey));
    EXPECT_NEAR (plain ("FLT1 cutoff"), dragged, 1.0e-6);
    EXPECT_TRUE (ui.key (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (plain ("FLT1 bp"), 1.0f);

    EXPECT_FALSE (ui.key (juce::KeyPress ('z', {}, 'z')));
}

TEST_F (Knobs, DoubleClickAndAltClickSetTheDefault)
{
    auto* level = findKnob (*h.editor, "MASTER level");
    ASSERT_NE (level, nullptr);
    UiDriver ui (*h.editor);
    const auto centre = ui.centreOf (level->getSlider());
    const float defaultValue = parameter ("MASTER level").getDefaultValue();

    for (const bool alt : { false, true })
    {
        setPlain (h.processor(), "MASTER level", -20.0f);
        HostRecorder host (h.processor());
        if (alt)
            ui.click (centre, juce::ModifierKeys::altModifier);
        else
            ui.doubleClick (centre);
        EXPECT_FLOAT_EQ (parameter ("MASTER level").getValue(), defaultValue) << alt;
        EXPECT_GE (host.gestureBegins (indexOf ("MASTER level")), 1) << alt;
        EXPECT_EQ (host.gestureBegins (indexOf ("MASTER level")), host.gestureEnds (indexOf ("MASTER level"))) << alt;
    }
}

TEST_F (Knobs, TheWheelLeavesTheValueAlone)
{
    auto knob = makeKnob ("FLT1 res");
    setPlain (h.processor(), "FLT1 res", 0.3f);
    UiDriver ui (*knob);
    ui.wheel (ui.centreOf (knob->getSlider()), 0.8f);
    EXPECT_FLOAT_EQ (plain ("FLT1 res"), 0.3f);
}

TEST_F (Knobs, TypedValuesAreReadInTheParametersUnitsAndEachIsOneStep)
{
    auto level = makeKnob ("MASTER level");
    auto res = makeKnob ("FLT1 res");
    auto coarse = makeKnob ("MASTER coarse");
    h.processor().getUndoManager().clearUndoHistory();

    {
        HostRecorder host (h.processor());
        UiDriver ui (*level);
        typeInto (ui, *level, "-6\n");
        EXPECT_EQ (parameter ("MASTER level").getCurrentValueAsText(), "-6.00 dB");
        EXPECT_EQ (host.gestureBegins (indexOf ("MASTER level")), 1);
        EXPECT_EQ (host.gestureEnds (indexOf ("MASTER level")), 1);

        typeInto (ui, *level, "3\n");
        EXPECT_EQ (parameter ("MASTER level").getCurrentValueAsText(), "+3.00 dB");
        EXPECT_FALSE (level->getCaptionLabel().isBeingEdited());
        EXPECT_EQ (level->getCaptionLabel().getText(), level->getCaption());
    }
    {
        UiDriver ui (*res);
        typeInto (ui, *res, "25\n");
        EXPECT_FLOAT_EQ (plain ("FLT1 res"), 0.25f);
    }
    {
        UiDriver ui (*coarse);
        typeInto (ui, *coarse, "7\n");
        EXPECT_FLOAT_EQ (plain ("MASTER coarse"), 7.0f);
    }

    // Each entry is its own step: undo goes back one at a time.
    auto& undo = h.processor().getUndoManager();
    h.processor().getValueTreeState().copyState();
    undo.undo();
    EXPECT_FLOAT_EQ (plain ("MASTER coarse"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("FLT1 res"), 0.25f);
    h.processor().getValueTreeState().copyState();
    undo.undo();
    EXPECT_FLOAT_EQ (plain ("FLT1 res"), 0.0f);
    EXPECT_EQ (parameter ("MASTER level").getCurrentValueAsText(), "+3.00 dB");
}

TEST_F (Knobs, TextWithoutANumberAndEscapeChangeNothing)
{
    for (const char* id : { "MASTER level", "FLT1 res", "MASTER coarse" })
    {
        auto knob = makeKnob (id);
        const float before = parameter (id).getValue();
        HostRecorder host (h.processor());
        UiDriver ui (*knob);

        typeInto (ui, *knob, "abc\n");
        EXPECT_FLOAT_EQ (parameter (id).getValue(), before) << id;

        typeInto (ui, *knob, "0.5");
        ui.key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (knob->getCaptionLabel().isBeingEdited()) << id;
        EXPECT_FLOAT_EQ (parameter (id).getValue(), before) << id;

        EXPECT_EQ (host.changes (indexOf (id)), 0) << id;
        EXPECT_EQ (host.gestureBegins (indexOf (id)), host.gestureEnds (indexOf (id))) << id;
    }
}

TEST_F (Knobs, TheCaptionShowsTheValueForOneSecondAfterTheLastChange)
{
    auto knob = makeKnob ("FLT1 res", 0, 20, "Resonance");
    EXPECT_EQ (knob->getCaptionLabel().getText(), "Resonance");

    setPlain (h.processor(), "FLT1 res", 0.5f);
    EXPECT_EQ (knob->getCaptionLabel().getText(), "50%");
    setPlain (h.processor(), "FLT1 res", 0.123f);
    EXPECT_EQ (knob->getCaptionLabel().getText(), "12%");
    EXPECT_EQ (knob->getEditText (0.123f), "12");

    UiDriver::pump (600);
    setPlain (h.processor(), "FLT1 res", 0.7f);
    UiDriver::pump (600);
    EXPECT_EQ (knob->getCaptionLabel().getText(), "70%"); // 1.2 s after the first change, 0.6 s after the last
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return knob->getCaptionLabel().getText() == "Resonance"; }, 1000));

    // Other units follow the parameter's own text.
    auto coarse = makeKnob ("MASTER coarse");
    EXPECT_EQ (coarse->getCaption(), parameter ("MASTER coarse").getName (255));
    EXPECT_EQ (coarse->getValueText (parameter ("MASTER coarse").convertTo0to1 (5.0f)),
               parameter ("MASTER coarse").getText (parameter ("MASTER coarse").convertTo0to1 (5.0f), 255));

    knob->setValueAvailable (false);
    EXPECT_EQ (knob->getCaptionLabel().getText(), "n / a");
    EXPECT_EQ (knob->getValueText (0.5f), "n / a");
    EXPECT_EQ (knob->getEditText (0.5f), "n / a");
    setPlain (h.processor(), "FLT1 res", 0.2f);
    EXPECT_EQ (knob->getCaptionLabel().getText(), "n / a");
    knob->setValueAvailable (true);
    EXPECT_EQ (knob->getCaptionLabel().getText(), "Resonance");
}

TEST_F (Knobs, TheKnobStartsAtItsParameterWithTheParametersRangeAndSteps)
{
    setPlain (h.processor(), "MASTER coarse", 4.0f);
    auto coarse = makeKnob ("MASTER coarse", 0, 36, "Coarse");
    auto& slider = coarse->getSlider();
    EXPECT_DOUBLE_EQ (slider.getValue(), 4.0);
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 12.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getNumDecimalPlacesToDisplay(), 0);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTooltip(), "Coarse");
    EXPECT_FALSE (slider.isScrollWheelEnabled());

    auto res = makeKnob ("FLT1 res");
    EXPECT_EQ (res->getSlider().getNumDecimalPlacesToDisplay(), 2);

    coarse->setName ("Transpose");
    EXPECT_EQ (coarse->getCaptionLabel().getText(), "Transpose");
    EXPECT_EQ (coarse->getCaption(), "Transpose");
}

TEST_F (Knobs, TheModulationBandFollowsTheRouteAimedAtTheKnob)
{
    constexpr int cutoffDestination = 37;
    auto knob = makeKnob ("FLT1 cutoff", cutoffDestination, 21);
    auto other = makeKnob ("FLT1 res", 0, 21);
    auto& look = knob->getRotaryLook();
    const auto active = [&] { return (look.styleFlags & Flags::ModActive) != 0; };

    setPlain (h.processor(), "MM2 enable", 1.0f);
    setPlain (h.processor(), "MM2 intensity", 0.5f);
    EXPECT_FALSE (active());
    setPlain (h.processor(), "MM2 destination", (float) cutoffDestination);
    EXPECT_TRUE (active());
    EXPECT_FLOAT_EQ (look.modulationAmount, 0.75f);

    setPlain (h.processor(), "MM2 intensity", -0.5f);
    EXPECT_FLOAT_EQ (look.modulationAmount, 0.25f);

    setPlain (h.processor(), "MM2 enable", 0.0f);
    EXPECT_FALSE (active());
    setPlain (h.processor(), "MM2 enable", 1.0f);
    EXPECT_TRUE (active());

    // Highlights from the modulation page: only the named destination takes the colour and band.
    knob->modulationDisplayChanged (true, cutoffDestination, "lfo", false);
    EXPECT_FALSE (active());
    EXPECT_EQ (knob->getSlider().findColour (juce::Slider::rotarySliderFillColourId), quarn::getThemeColour ("lfo"));
    other->modulationDisplayChanged (true, cutoffDestination, "lfo", true);
    EXPECT_EQ ((other->getRotaryLook().styleFlags & Flags::ModActive), 0);
    EXPECT_NE (other->getSlider().findColour (juce::Slider::rotarySliderFillColourId), quarn::getThemeColour ("lfo"));

    for (auto* k : { knob.get(), other.get() })
    {
        k->modulationDisplayChanged (false, 5, "eg", true);
        EXPECT_EQ (k->getSlider().findColour (juce::Slider::rotarySliderFillColourId), quarn::getThemeColour ("dialCap"));
        EXPECT_EQ (k->getSlider().findColour (quarn::LookAndFeel::modFillColourId), juce::Colour (0xff3060c0));
    }

    // A preset load clears the band; the routes it loads set it again where they say so.
    knob->modulationDisplayChanged (true, cutoffDestination, "lfo", true);
    EXPECT_TRUE (active());
    h.processor().getPresetManager().loadPresetText (
        "<lumivane2_preset version=\"1.0\" name=\"p\"><param id=\"MASTER level\" value=\"-3.00 dB\"/></lumivane2_preset>");
    EXPECT_FALSE (active());
}

TEST_F (Knobs, AutomationFromAnotherThreadShowsAtTheNextTick)
{
    constexpr int cutoffDestination = 37;
    auto knob = makeKnob ("FLT1 cutoff", cutoffDestination, 21);
    setPlain (h.processor(), "MM1 destination", (float) cutoffDestination);
    setPlain (h.processor(), "MM1 intensity", 0.0f);
    setPlain (h.processor(), "FLT1 cutoff", 0.2f);

    std::thread automation ([&] {
        parameter ("FLT1 cutoff").setValueNotifyingHost (0.3f);
        parameter ("FLT1 cutoff").setValueNotifyingHost (0.8f);
        parameter ("MM1 intensity").setValueNotifyingHost (0.9f);
    });
    automation.join();
    EXPECT_NEAR (knob->getSlider().getValue(), 0.2, 1.0e-6);

    quarn::ParameterHandOff::deliverAllPending();
    EXPECT_NEAR (knob->getSlider().getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (knob->getCaptionLabel().getText(), knob->getValueText (0.8f));
    EXPECT_FLOAT_EQ (knob->getRotaryLook().modulationAmount, 0.9f);
}

TEST_F (Knobs, KnobListenersHearDragsAndChanges)
{
    struct Counter : V2ParameterKnob::Listener
    {
        int started = 0, changed = 0, ended = 0;
        void knobDragStarted (V2ParameterKnob*) override { ++started; }
        void knobValueChanged (V2ParameterKnob*) override { ++changed; }
        void knobDragEnded (V2ParameterKnob*) override { ++ended; }
    } counter;

    auto knob = makeKnob ("FLT1 res");
    knob->addListener (&counter);
    knob->addListener (&counter);
    knob->addListener (nullptr);
    UiDriver ui (*knob);
    const auto centre = ui.centreOf (knob->getSlider());
    ui.drag (centre, centre.translated (0.0f, -40.0f));
    EXPECT_EQ (counter.started, 1);
    EXPECT_EQ (counter.ended, 1);
    EXPECT_GT (counter.changed, 1);
    knob->removeListener (&counter);
}
