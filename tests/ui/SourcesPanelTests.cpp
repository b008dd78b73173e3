/*
 * Checks the panel with the four source slots: its layout, its colours, the parameters behind its
 * controls and the requests it sends to listeners. Each test builds the panel on a harness,
 * changes parameters or clicks through a UiDriver, and reads the result from the panel or the
 * processor. Slot letters and model numbers run in different orders: A, B, C and D have colours 1
 * to 4 but use models 1, 3, 4 and 2. The last test feeds an oscilloscope directly, without a
 * processor.
 */
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane::test;
using quarn::getThemeColour;
using quarn::V2Sources;

namespace
{
struct SourcesPanel : ::testing::Test
{
    juce::RangedAudioParameter& parameter (EditorHarness& h, const juce::String& id) { return param (h.processor(), id); }

    // Converts through all the parents in between, so it also works for the stepper's buttons,
    // which are not direct children of the panel. Being static, it can be called from the layout
    // lambda, which captures nothing.
    static juce::Rectangle<int> boundsIn (juce::Component& panel, juce::Component& child)
    {
        return panel.getLocalArea (&child, child.getLocalBounds());
    }

    // Reads the colour for the switched-off state, the one that follows the morph mode. The on
    // colour has an id of its own.
    static juce::Colour soloColour (V2Sources& panel, V2Sources::Letter letter)
    {
        return panel.getSoloButton (letter).findColour (juce::TextButton::buttonColourId);
    }
};

struct SlotRequests : quarn::V2SourcesRange::Listener
{
    // Keeps only requests to show the manager for a slot, in the order they arrive.
    void sourceManagerRequested (bool show, juce::RangedAudioParameter* slot) override
    {
        if (show && slot != nullptr)
            ids.add (slot->paramID);
    }
    juce::StringArray ids;
};
} // namespace

TEST_F (SourcesPanel, At473By236TheSlotsKnobsAndScopesStandWhereTheLayoutPutsThem)
{
    forEachLayout ([] (EditorHarness& h, bool keyboard) {
        auto panel = h.makePanel<V2Sources> (473, 236);
        // The positions below follow from these values, so a wrong one stops here before it causes
        // a row of failed rectangles.
        ASSERT_EQ (panel->spacingX, 4);
        ASSERT_EQ (panel->spacingY, 9);
        ASSERT_EQ (panel->fontSize, 20);
        ASSERT_EQ (panel->knobSize, 70);

        using R = juce::Rectangle<int>;
        struct Slot
        {
            V2Sources::Letter letter;
            R solo, selector, knob, scope;
        };
        // Upper slots start at 9 + 20 = 29 and the lower ones 112 further down, at 141. The two
        // sides mirror each other: on the left the scope comes before the knob, whose right edge
        // is 146 + 70 = 216, level with the selector's; on the right the knob comes first, at 232.
        for (const auto& s : { Slot { V2Sources::letterA, { 8, 29, 20, 20 }, { 28, 29, 188, 20 }, { 146, 53, 70, 70 }, { 28, 49, 111, 70 } },
                               Slot { V2Sources::letterD, { 8, 141, 20, 20 }, { 28, 141, 188, 20 }, { 146, 165, 70, 70 }, { 28, 161, 111, 70 } },
                               Slot { V2Sources::letterB, { 232, 29, 20, 20 }, { 252, 29, 188, 20 }, { 232, 53, 70, 70 }, { 302, 49, 111, 70 } },
                               Slot { V2Sources::letterC, { 232, 141, 20, 20 }, { 252, 141, 188, 20 }, { 232, 165, 70, 70 }, { 302, 161, 111, 70 } } })
        {
            // Names the slot in failure messages, as the same four checks run for each.
            SCOPED_TRACE ((int) s.letter);
            EXPECT_EQ (panel->getSoloButton (s.letter).getBounds(), s.solo);
            EXPECT_EQ (panel->getSelector (s.letter).getBounds(), s.selector);
            EXPECT_EQ (panel->getLevelKnob (s.letter).getBounds(), s.knob);
            EXPECT_EQ (panel->getOscilloscope (s.letter).getBounds(), s.scope);
        }
        EXPECT_EQ (panel->contentTop, 141);
        EXPECT_EQ (panel->titleLabel->getBounds(), R (8, 9, 473, 20));

        if (keyboard)
        {
            auto* stepper = panel->getOctaveStepper();
            ASSERT_NE (stepper, nullptr);
            // Three squares of 30 stand side by side, so their left edges are 8, 38 and 68.
            EXPECT_EQ (boundsIn (*panel, stepper->getDownButton()), R (8, 197, 30, 30));
            EXPECT_EQ (boundsIn (*panel, stepper->getLabel()), R (38, 197, 30, 30));
            EXPECT_EQ (boundsIn (*panel, stepper->getUpButton()), R (68, 197, 30, 30));
        }
        else
            EXPECT_EQ (panel->getOctaveStepper(), nullptr);

        juce::Component container;
        container.setSize (1150, 236);
        container.addAndMakeVisible (*panel);
        // An offset other than zero shows that the content bounds are given in the parent's
        // coordinates.
        panel->setTopLeftPosition (102, 0);
        // The width of 440 ends at the right selectors, 252 + 188, and the height of 161 at the
        // bottom of the lower selector row, 141 + 20.
        EXPECT_EQ (panel->getContentBounds(), R (102, 0, 440, 161));
        // Takes the panel out and moves it back to the origin, so the snapshot shows it alone.
        container.removeChildComponent (panel.get());
        panel->setTopLeftPosition (0, 0);

        const auto image = writeSnapshot (*panel, keyboard ? "sources-keyboard" : "sources-plugin");
        EXPECT_EQ (image.getWidth(), 473);
        EXPECT_EQ (image.getHeight(), 236);
        EXPECT_FALSE (isUniform (image));
        // The separators: the horizontal ones brightest at the middle column, the vertical one at
        // its middle.
        EXPECT_EQ (image.getPixelAt (215, 127).getBrightness() > image.getPixelAt (9, 127).getBrightness(), true);
        // Column 224 is halfway between the left slots, which end at 216, and the right ones,
        // which start at 232.
        EXPECT_GT (image.getPixelAt (224, 132).getBrightness(), image.getPixelAt (224, 30).getBrightness());
    });
}

TEST_F (SourcesPanel, SoloSwitchesTakeTheSlotColoursTheMorphModeUses)
{
    EditorHarness h;
    // Set before the panel is built, so the first check covers the colours chosen at construction
    // and the later ones those that follow a change.
    setPlain (h.processor(), "morph linear", 3.0f);
    auto panel = h.makePanel<V2Sources> (473, 236);

    const auto off = getThemeColour ("buttonOff");
    using L = V2Sources::Letter;
    // Takes the names in the order A, B, C, D; a null name stands for a slot that should have the
    // off colour.
    const auto expectColours = [&] (std::array<const char*, 4> names) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (soloColour (*panel, (L) k), names[(size_t) k] != nullptr ? getThemeColour (names[(size_t) k]) : off) << k;
    };

    // Built in "Single": only D is coloured from the start.
    expectColours ({ nullptr, nullptr, nullptr, "source4" });

    // From here the panel already exists and is not told of the change by the test, so it has to
    // follow the parameter by itself.
    setPlain (h.processor(), "morph linear", 2.0f);
    expectColours ({ "source1", nullptr, nullptr, "source4" });
    setPlain (h.processor(), "morph linear", 0.0f);
    expectColours ({ "source1", "source2", "source3", "source4" });
    setPlain (h.processor(), "morph linear", 1.0f);
    expectColours ({ "source1", "source2", "source3", "source4" });

    // Solo is on while the slot's value is above 0; its on colour is "buttonOff".
    UiDriver ui (*panel);
    // Slot B is bound to model 3, although its colour is the second one.
    ui.click (ui.centreOf (panel->getSoloButton (V2Sources::letterB)));
    EXPECT_GT (param (h.processor(), "model3_solo").getValue(), 0.5f);
    EXPECT_TRUE (panel->getSoloButton (V2Sources::letterB).getToggleState());
    EXPECT_EQ (panel->getSoloButton (V2Sources::letterB).findColour (juce::TextButton::buttonOnColourId), off);
}

TEST_F (SourcesPanel, KnobsAndSelectorsAreBoundToTheirSlotsAndSelectorsReachTheListeners)
{
    EditorHarness h;
    auto panel = h.makePanel<V2Sources> (473, 236);
    struct Slot
    {
        V2Sources::Letter letter;
        const char* source;
        const char* level;
        int destination;
    };
    // Destinations follow the model numbers, not the letters: model 1 is 32 and model 4 is 35,
    // which makes slot D 33 and slot B 34.
    for (const auto& s : { Slot { V2Sources::letterA, "model1", "model1_amp", 32 }, Slot { V2Sources::letterD, "model2", "model2_amp", 33 },
                           Slot { V2Sources::letterB, "model3", "model3_amp", 34 }, Slot { V2Sources::letterC, "model4", "model4_amp", 35 } })
    {
        EXPECT_EQ (panel->getSelector (s.letter).getParameterId(), s.source);
        EXPECT_EQ (panel->getLevelKnob (s.letter).getParameterId(), s.level);
        EXPECT_EQ (panel->getLevelKnob (s.letter).getModulationDestination(), s.destination);
        EXPECT_EQ (panel->getLevelKnob (s.letter).getCaption(), "Vol");
    }

    SlotRequests requests;
    panel->addSourcesRangeListener (&requests);
    UiDriver ui (*panel);
    // Clicks in an order that matches neither letters nor models, so the recorded ids show which
    // selector sent each request and when.
    for (auto letter : { V2Sources::letterD, V2Sources::letterC, V2Sources::letterB, V2Sources::letterA })
        ui.click (ui.centreOf (panel->getSelector (letter).getValueButton()));
    EXPECT_EQ (requests.ids, juce::StringArray ({ "model2", "model4", "model3", "model1" }));

    // The listener is destroyed before the panel, so it has to be removed by then. The click after
    // this must add nothing to the four ids.
    panel->removeSourcesRangeListener (&requests);
    ui.click (ui.centreOf (panel->getSelector (V2Sources::letterA).getValueButton()));
    EXPECT_EQ (requests.ids.size(), 4);
}

TEST_F (SourcesPanel, TheOctaveStepperShowsTheCurrentOctaveFromTheStart)
{
    // Has to come before the harness and the panel, since the stepper exists only in the keyboard
    // layout.
    const ScopedStandaloneProgram standalone;
    EditorHarness h;
    // Set before the panel is built, so the label must read the parameter at construction and not
    // wait for a change.
    setPlain (h.processor(), "fretless octave", 7.0f);
    auto panel = h.makePanel<V2Sources> (473, 236);
    ASSERT_NE (panel->getOctaveStepper(), nullptr);
    EXPECT_EQ (panel->getOctaveStepper()->getLabel().getText(), "7");

    UiDriver ui (*panel);
    // The first click goes from 7 to 8 and the second has no effect, because 8 is the top. The
    // parameter and the label must agree on that.
    ui.click (ui.centreOf (panel->getOctaveStepper()->getUpButton()));
    ui.click (ui.centreOf (panel->getOctaveStepper()->getUpButton()));
    EXPECT_EQ (param (h.processor(), "fretless octave").convertFrom0to1 (param (h.processor(), "fretless octave").getValue()), 8.0f);
    EXPECT_EQ (panel->getOctaveStepper()->getLabel().getText(), "8");
}

//==============================================================================
TEST (Oscilloscope, ItDrawsFromTheFirstRisingZeroCrossingAndNothingFromSilence)
{
    // The theme comes first, as the scope is given its colour when it is made.
    quarn::buildColourTheme();
    quarn::Oscilloscope scope (getThemeColour ("source1"));
    scope.setSize (111, 70);
    EXPECT_EQ (countPixels (writeSnapshot (scope, "oscilloscope-silent"), getThemeColour ("source1"), 30), 0);

    // A sine at an eighth of the ring, scaled by two.
    std::vector<float> samples (3000);
    // The phase of 2 starts the signal away from zero, at 0.36. The first rising crossing comes at
    // (2 pi - 2) / 2 pi * 256, about sample 175, so the scope has to search for it.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 256.0f + 2.0f);
    scope.appendSamples (samples.data(), (int) samples.size(), 2.0f);
    // 3000 samples are 952 more than the ring's 2048, so place 10 is compared with sample 2058.
    // Eight periods of 256 fit the ring exactly, so the wave has no jump where new samples meet
    // older ones. The gain of 2 turns 0.4 into 0.8.
    EXPECT_NEAR (scope.getRing()[10], 0.8f * std::sin (juce::MathConstants<float>::twoPi * (2048.0f + 10.0f) / 256.0f + 2.0f), 1.0e-5f);

    const auto image = writeSnapshot (scope, "oscilloscope-sine");
    EXPECT_GT (countPixels (image, getThemeColour ("source1"), 30), 60);
    // Started at a rising zero crossing: the trace begins at the middle line, going down (positive
    // samples lie below the middle).
    int firstRow = -1;
    // Finds the topmost drawn row in column 1. If nothing is drawn there the result stays -1,
    // which fails the check against the middle row, 35 of 70.
    for (int y = 0; y < 70 && firstRow < 0; ++y)
        if (image.getPixelAt (1, y).getAlpha() > 100)
            firstRow = y;
    EXPECT_NEAR (firstRow, 35, 3);

    // Clearing has to bring back the silent picture, with no trace left from the sine.
    scope.clearSamples();
    EXPECT_EQ (countPixels (writeSnapshot (scope, "oscilloscope-cleared"), getThemeColour ("source1"), 30), 0);
}
