/*
 * Builds the filter, master, voices and morph panels through an editor harness and checks their
 * layout, their pictures and how they and the parameters drive each other. Values set before a
 * panel is made test its starting state; clicks sent through a UiDriver test the other direction,
 * from a button to the parameter, the undo history and the host's gestures. Many expected bounds
 * are computed from the sizes the panel itself holds, so they test how the parts stand to each
 * other. Undo filing needs the message loop, so the tests pump it before they undo.
 */
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/editor/FilterPanel.h"
#include "ui/editor/MasterPanel.h"
#include "ui/editor/MorphPanel.h"
#include "ui/editor/VoicesPanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterHandOff.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"
#include "ui/toolkit/ParameterXYPad.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;
using quarn::getThemeColour;

namespace
{
// GoogleTest makes a new fixture object for each TEST_F, so each test starts with its own harness
// and processor.
struct MainPanels : ::testing::Test
{
    EditorHarness h;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return param (h.processor(), id); }
    // getValue() gives the host's 0 to 1 position; the parameter's own range turns it into the
    // plain value that the tests compare.
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    void set (const juce::String& id, float value)
    {
        setPlain (h.processor(), id, value);
        UiDriver::pump (80); // filed into the tree before the next undo step
    }
};

bool isBlack (juce::Colour c) { return c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8; }

// Whether the panel's picture has its 2-pixel edge lines (black) at the top, bottom, left, right.
std::array<bool, 4> edgesOf (const juce::Image& image)
{
    // One outermost pixel per side stands for the whole line, taken a third of the way along: for
    // 400 x 200 these are (133, 0), (133, 199), (0, 66) and (399, 66).
    const int w = image.getWidth(), h = image.getHeight();
    return { isBlack (image.getPixelAt (w / 3, 0)), isBlack (image.getPixelAt (w / 3, h - 1)), isBlack (image.getPixelAt (0, h / 3)),
             isBlack (image.getPixelAt (w - 1, h / 3)) };
}
} // namespace

//==============================================================================
TEST_F (MainPanels, TheFilterAtHeightTwoHundredHasSixtyPixelKnobsAndFortyTwoBySeventeenSwitches)
{
    auto filter = h.makePanel<quarn::V2Filter> (400, 200);
    EXPECT_EQ (filter->knobSize, 60);
    EXPECT_EQ (filter->fontSize, 17);
    const int px = filter->spacingX, t = filter->contentTop;
    EXPECT_EQ (t, filter->spacingY + 17 + 4);

    EXPECT_EQ (filter->getModeKnob().getBounds(), juce::Rectangle<int> (px, t, 60, 60));
    EXPECT_EQ (filter->getCutoffKnob().getBounds(), juce::Rectangle<int> (px + 60, t, 60, 60));
    EXPECT_EQ (filter->getResonanceKnob().getBounds(), juce::Rectangle<int> (px + 120, t, 60, 60));
    EXPECT_EQ (filter->getPassSwitch().getBounds(), juce::Rectangle<int> (px + 180, t, 42, 17));
    // The second switch starts 19 lower: the first one's height of 17 and a gap of 2.
    EXPECT_EQ (filter->getSlopeSwitch().getBounds(), juce::Rectangle<int> (px + 180, t + 19, 42, 17));
    EXPECT_EQ (filter->getPassSwitch().getButtonText(), "BP");
    EXPECT_EQ (filter->getSlopeSwitch().getButtonText(), "24dB");

    filter->setTopLeftPosition (30, 40);
    // Content bounds are in the parent's coordinates, so they move with the panel. They end with
    // the switches, at 180 + 42 = 222 after the spacing, and leave out the unused width up to 400.
    EXPECT_EQ (filter->getContentBounds(), juce::Rectangle<int> (30, 40, px + 222, t + 60));

    const auto image = writeSnapshot (*filter, "filter-200");
    EXPECT_EQ (image.getWidth(), 400);
    EXPECT_EQ (image.getHeight(), 200);
    EXPECT_EQ (edgesOf (image), (std::array<bool, 4> { false, true, false, true }));
}

TEST_F (MainPanels, TheFiltersSwitchesStartFromTheTruncatedValueAndWriteTheirParameter)
{
    // Both values are set before the panel exists, so the first toggle states can only come from
    // its construction, not from a later change.
    set ("FLT1 bp", 0.0f);
    set ("FLT1 4pole", 1.0f);
    auto filter = h.makePanel<quarn::V2Filter> (400, 200);
    EXPECT_FALSE (filter->getPassSwitch().getToggleState());
    EXPECT_TRUE (filter->getSlopeSwitch().getToggleState());

    UiDriver ui (*filter);
    ui.click (ui.centreOf (filter->getSlopeSwitch()));
    EXPECT_EQ (plain ("FLT1 4pole"), 0.0f);
    EXPECT_FALSE (filter->getSlopeSwitch().getToggleState());
}

//==============================================================================
TEST_F (MainPanels, TheMasterLaysItsKnobsOutAsAColumnARowOrAGrid)
{
    auto master = h.makePanel<quarn::V2Master> (100, 200);
    // The width limits used below, 120 and 240, are two and four times this knob size, so with
    // another size the rest would test nothing useful.
    ASSERT_EQ (master->knobSize, 60);
    const int t = master->contentTop;

    // Narrow (W = 100 <= 2k): a centred column of 45-pixel knobs at x = 50 - 22.
    EXPECT_EQ (master->getLevelKnob().getBounds(), juce::Rectangle<int> (28, t, 45, 45));
    // 45 is three quarters of 60. Fine, at t + 135 = t + 3 x 45, is the fourth knob of the column.
    EXPECT_EQ (master->getPanKnob().getBounds(), juce::Rectangle<int> (28, t + 45, 45, 45));
    EXPECT_EQ (master->getFineKnob().getBounds(), juce::Rectangle<int> (28, t + 135, 45, 45));
    auto image = writeSnapshot (*master, "master-100-k60");
    EXPECT_EQ (image.getWidth(), 100);
    EXPECT_FALSE (edgesOf (image)[1]);

    // Exactly twice the knob: still the column.
    master->setSize (120, 200);
    EXPECT_EQ (master->getLevelKnob().getWidth(), 45);

    // W / k = 4.0: one row.
    master->setSize (240, 200);
    // The spacing is read again because the resize may have changed it. The knobs are back at full
    // size and start at steps of 60.
    const int px = master->spacingX;
    EXPECT_EQ (master->getLevelKnob().getBounds(), juce::Rectangle<int> (px, t, 60, 60));
    EXPECT_EQ (master->getPanKnob().getBounds(), juce::Rectangle<int> (px + 60, t, 60, 60));
    EXPECT_EQ (master->getCoarseKnob().getBounds(), juce::Rectangle<int> (px + 120, t, 60, 60));
    EXPECT_EQ (master->getFineKnob().getBounds(), juce::Rectangle<int> (px + 180, t, 60, 60));
    image = writeSnapshot (*master, "master-wide");
    EXPECT_TRUE (edgesOf (image)[1]);

    // Just below: the 2 x 2 grid.
    master->setSize (239, 200);
    // 239 / 60 is about 3.98, short of 4, so the third and fourth knobs go to a second row, one
    // knob size lower.
    EXPECT_EQ (master->getCoarseKnob().getBounds(), juce::Rectangle<int> (master->spacingX, t + 60, 60, 60));
    EXPECT_EQ (master->getFineKnob().getBounds(), juce::Rectangle<int> (master->spacingX + 60, t + 60, 60, 60));
}

//==============================================================================
TEST_F (MainPanels, PolyHidesLegatoAndMonoShowsItAgainWithItsState)
{
    set ("polyphony", 1.0f);
    auto voices = h.makePanel<quarn::V2Voices> (288, 118);
    // The panel is 118 high but is laid out for a reference height of 236. Its size does not
    // change here, so JUCE would not call resized() by itself and the test does.
    voices->referenceHeight = 236;
    voices->resized();
    writeSnapshot (*voices, "voices");
    EXPECT_FALSE (voices->getLegatoButton().isVisible());
    EXPECT_TRUE (voices->getPolyButton().getToggleState());

    UiDriver ui (*voices);
    ui.click (ui.centreOf (voices->getMonoButton()));
    EXPECT_EQ (plain ("polyphony"), 0.0f);
    EXPECT_TRUE (voices->getLegatoButton().isVisible());
    EXPECT_TRUE (voices->getMonoButton().getToggleState());
    EXPECT_FALSE (voices->getPolyButton().getToggleState());

    // Legato is turned on first so that the click on poly has something to clear, which the return
    // to mono then checks.
    ui.click (ui.centreOf (voices->getLegatoButton()));
    EXPECT_TRUE (voices->getLegatoButton().getToggleState());
    ui.click (ui.centreOf (voices->getPolyButton()));
    EXPECT_FALSE (voices->getLegatoButton().isVisible());

    // Poly play clears the envelopes' legato; back in mono the switch shows that.
    ui.click (ui.centreOf (voices->getMonoButton()));
    EXPECT_TRUE (voices->getLegatoButton().isVisible());
    EXPECT_EQ (plain ("EG1 legato"), 0.0f);
    EXPECT_FALSE (voices->getLegatoButton().getToggleState());

    // From the host's thread, at the next tick.
    std::thread host ([&] { setPlain (h.processor(), "polyphony", 1.0f); });
    // The join makes sure that the value is written before the check. Legato must still show then:
    // a change from another thread waits in the hand-off, and no message loop runs before the test
    // delivers it by hand.
    host.join();
    EXPECT_TRUE (voices->getLegatoButton().isVisible());
    quarn::ParameterHandOff::deliverAllPending();
    EXPECT_FALSE (voices->getLegatoButton().isVisible());
}

TEST_F (MainPanels, ALegatoClickWritesAllFourEnvelopesAsOneUndoStepEachInItsGesture)
{
    set ("polyphony", 0.0f);
    for (const auto* id : { "EG1 legato", "EG2 legato", "EG3 legato", "EG4 legato" })
        set (id, 0.0f);
    auto voices = h.makePanel<quarn::V2Voices> (288, 236);
    // Earlier steps would blur the count. With the history empty, one undo after which canUndo()
    // is false proves that all four writes shared a single step.
    h.processor().getUndoManager().clearUndoHistory();
    HostRecorder host (h.processor());

    UiDriver ui (*voices);
    ui.click (ui.centreOf (voices->getLegatoButton()));
    for (const auto* id : { "EG1 legato", "EG2 legato", "EG3 legato", "EG4 legato" })
    {
        EXPECT_EQ (plain (id), 1.0f) << id;
        EXPECT_EQ (host.gestureBegins (indexOf (id)), 1) << id;
        EXPECT_EQ (host.gestureEnds (indexOf (id)), 1) << id;
    }

    // The writes are filed for undo while the message loop runs, so an undo straight after the
    // click could come too early.
    UiDriver::pump (80);
    EXPECT_TRUE (h.undo());
    for (const auto* id : { "EG1 legato", "EG2 legato", "EG3 legato", "EG4 legato" })
        EXPECT_EQ (plain (id), 0.0f) << id;
    EXPECT_FALSE (h.processor().getUndoManager().canUndo());

    // Only "EG1 legato" shows on the switch.
    set ("EG1 legato", 0.0f);
    set ("EG2 legato", 1.0f);
    EXPECT_FALSE (voices->getLegatoButton().getToggleState());
    set ("EG1 legato", 1.0f);
    EXPECT_TRUE (voices->getLegatoButton().getToggleState());
}

TEST_F (MainPanels, InMpeTheBendRangesBecomeOneCaptionedBend)
{
    set ("midi mode", 1.0f);
    auto voices = h.makePanel<quarn::V2Voices> (288, 236);
    EXPECT_EQ (voices->getBendDownCaption().getText(), "Bend");
    EXPECT_EQ (voices->getBendDownCaption().getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (voices->getBendUpRange().isVisible());
    EXPECT_FALSE (voices->getBendUpCaption().isVisible());
    EXPECT_TRUE (voices->getBendDownRange().isVisible());
    writeSnapshot (*voices, "voices-mpe");

    UiDriver ui (*voices);
    ui.click (ui.centreOf (voices->getMidiButton()));
    EXPECT_EQ (plain ("midi mode"), 0.0f);
    EXPECT_EQ (voices->getBendDownCaption().getText(), "Down");
    EXPECT_EQ (voices->getBendDownCaption().getJustificationType(), juce::Justification (juce::Justification::left));
    EXPECT_TRUE (voices->getBendUpRange().isVisible());
    EXPECT_TRUE (voices->getBendUpCaption().isVisible());
}

TEST_F (MainPanels, TheVoicesLayoutFollowsTheFontAndKnobSizes)
{
    auto voices = h.makePanel<quarn::V2Voices> (288, 236);
    const int f = voices->fontSize, k = voices->knobSize, px = voices->spacingX, py = voices->spacingY, t = voices->contentTop;
    // The casts cut off the fraction: a font size of 17 would give 56.1, so 56 for the buttons,
    // and 63.75, so 63 for the bend ranges. Rounding to the nearest would make the ranges a pixel
    // wider.
    const int b = (int) ((float) f * 3.3f), r = (int) ((float) f * 3.75f);

    // t + k is the knob's lower edge, so t + k - f stands the glide switch, and further down the
    // bend ranges, on that edge.
    EXPECT_EQ (voices->getGlideSwitch().getBounds(), juce::Rectangle<int> (px, t + k - f, f, f));
    EXPECT_EQ (voices->getGlideKnob().getBounds(), juce::Rectangle<int> (px + f, t, k, k));
    // All that follows the glide part starts at x. The buttons form a grid with columns b apart
    // and rows f + 2 apart; legato is in the second column, third row.
    const int x = px + f + k;
    EXPECT_EQ (voices->getMidiButton().getBounds(), juce::Rectangle<int> (x, py, b, f));
    EXPECT_EQ (voices->getMpeButton().getBounds(), juce::Rectangle<int> (x + b, py, b, f));
    EXPECT_EQ (voices->getPolyButton().getBounds(), juce::Rectangle<int> (x, py + f + 2, b, f));
    EXPECT_EQ (voices->getLegatoButton().getBounds(), juce::Rectangle<int> (x + b, py + 2 * f + 4, b, f));
    EXPECT_EQ (voices->getBendDownRange().getBounds(), juce::Rectangle<int> (x + 2, t + k - f, r, f));
    EXPECT_EQ (voices->getBendUpRange().getBounds(), juce::Rectangle<int> (x + 2 + r + 8, t + k - f, r, f));
    // The caption ends 2 above the ranges. With a font size of 17 its width would be 2 x (63 - 34)
    // = 58.
    EXPECT_EQ (voices->getBendDownCaption().getBounds(), juce::Rectangle<int> (x + 2, t + k - 2 * f - 2, 2 * (r - 2 * f), f));

    voices->setTopLeftPosition (5, 6);
    EXPECT_EQ (voices->getContentBounds(), juce::Rectangle<int> (5, 6, x + 2 + 2 * r + 8, t + k));
}

//==============================================================================
TEST_F (MainPanels, TheMorphKnobsFollowTheModeAtConstructionAndAfterClicks)
{
    struct Case
    {
        float mode;
        bool x, y;
    };
    // Mode 0 uses both knobs, modes 1 and 2 only Y, and mode 3 neither. A new panel for each mode
    // tests the construction path without clicks.
    for (const auto& c : { Case { 0.0f, true, true }, Case { 1.0f, false, true }, Case { 2.0f, false, true }, Case { 3.0f, false, false } })
    {
        set ("morph linear", c.mode);
        auto morph = h.makePanel<quarn::V2Morph> (400, 236);
        EXPECT_EQ (morph->getXKnob().isVisible(), c.x) << c.mode;
        EXPECT_EQ (morph->getYKnob().isVisible(), c.y) << c.mode;
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ (morph->getModeButton (m).getToggleState(), m == (int) c.mode) << c.mode << " " << m;
    }

    set ("morph linear", 0.0f);
    auto morph = h.makePanel<quarn::V2Morph> (400, 236);
    const int k = morph->knobSize;
    const int rowY = morph->contentTop;
    EXPECT_EQ (morph->getXKnob().getBounds(), juce::Rectangle<int> (100 - k, rowY, k, k));
    EXPECT_EQ (morph->getYKnob().getBounds(), juce::Rectangle<int> (100, rowY, k, k));

    UiDriver ui (*morph);
    ui.click (ui.centreOf (morph->getModeButton (1)));
    EXPECT_EQ (plain ("morph linear"), 1.0f);
    EXPECT_FALSE (morph->getXKnob().isVisible());
    // Alone in the row, Y moves left by half its size to stay centred on 100, the middle of the
    // left half.
    EXPECT_EQ (morph->getYKnob().getBounds(), juce::Rectangle<int> (100 - k / 2, rowY, k, k));
    EXPECT_EQ (morph->getYKnob().getBounds().getCentreX(), 100);
    EXPECT_EQ (morph->getPad().getMorphMode(), 1.0f);
    writeSnapshot (*morph, "morph-400");

    ui.click (ui.centreOf (morph->getModeButton (3)));
    EXPECT_FALSE (morph->getYKnob().isVisible());
    ui.click (ui.centreOf (morph->getModeButton (0)));
    EXPECT_TRUE (morph->getXKnob().isVisible());
    EXPECT_TRUE (morph->getYKnob().isVisible());
}

TEST_F (MainPanels, TheMorphButtonsAndPadFollowTheLayoutNumbers)
{
    auto morph = h.makePanel<quarn::V2Morph> (400, 236);
    // The plain numbers below assume this spacing: four buttons of 48 run from 4 to 196, and the
    // pad runs from 200 to 392, 8 short of the panel's edge.
    ASSERT_EQ (morph->spacingX, 4);
    const int f = morph->fontSize, py = morph->spacingY;
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ (morph->getModeButton (m).getBounds(), juce::Rectangle<int> (4 + 48 * m, py, 48, f)) << m;
    EXPECT_EQ (morph->getPad().getBounds(), juce::Rectangle<int> (200, py, 192, 236 - 2 * py));

    // The knob row is centred in the reference height when there is one.
    morph->referenceHeight = 300;
    morph->resized();
    // Font size and spacing are read after resized(), as the new reference height may change them.
    // As an example, font 17, spacing 4 and knob 60 would give top = 21 and then 21 + 139 - 30 =
    // 130, with 279 / 2 cut to 139.
    const int top = morph->fontSize + morph->spacingY;
    EXPECT_EQ (morph->contentTop, top + (300 - top) / 2 - morph->knobSize / 2);
}

TEST_F (MainPanels, AfterAPresetLoadTheMorphKnobsMatchTheLoadedModeEvenWithoutAChange)
{
    set ("morph linear", 1.0f);
    auto morph = h.makePanel<quarn::V2Morph> (400, 236);
    morph->getXKnob().setVisible (true); // out of step with the mode

    // The preset holds the value that the parameter already has, so no change of value can bring
    // the refresh. The knob shown by hand above would stay visible if the load did not refresh the
    // panel.
    h.processor().getPresetManager().loadPresetText (
        "<lumivane2_preset version=\"1.0\" name=\"Lin\" category=\"Pads\"><param id=\"morph linear\" value=\"On\"/></lumivane2_preset>");
    ASSERT_EQ (plain ("morph linear"), 1.0f);
    // Polled for up to two seconds, because the refresh may come only after the load call has
    // returned.
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! morph->getXKnob().isVisible(); }, 2000));
    EXPECT_TRUE (morph->getYKnob().isVisible());
}
