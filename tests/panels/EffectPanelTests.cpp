/*
 * Drives the four effect panels through simulated mouse input, direct parameter writes and
 * automation from a second thread, then checks parameter values, host gestures, undo steps,
 * control visibility and drawn curves. The helpers at the top read and write parameters in
 * normalised or plain units and put a panel into a bare parent component. Writes made on the
 * test's own thread are checked at once, whereas writes through automate() need the message loop
 * to run before the panel shows them. Several tests run once for each editor layout, because the
 * pages that contain the panels differ between the two.
 */
#include "PanelHost.h"
#include "effects/DistortionProcessor.h"
#include "support/UiSnapshot.h"
#include "ui/panels/ChorusPanel.h"
#include "ui/panels/DelayPanel.h"
#include "ui/panels/DistortionPanel.h"
#include "ui/panels/EffectsPanels.h"
#include "ui/panels/PlateReverbPanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"
#include "ui/toolkit/RangeControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

using namespace lumivane::test;

namespace
{
juce::RangedAudioParameter& param (EditorHarness& h, const juce::String& id)
{
    auto* p = h.processor().getValueTreeState().getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Normalised, 0 to 1. plain() converts the same reading to the parameter's own units, such as
// milliseconds or a mode number.
float value (EditorHarness& h, const juce::String& id) { return param (h, id).getValue(); }
float plain (EditorHarness& h, const juce::String& id) { return param (h, id).convertFrom0to1 (value (h, id)); }
// The host-notifying setter takes a normalised value, so the plain one is converted first.
void setPlain (EditorHarness& h, const juce::String& id, float v) { param (h, id).setValueNotifyingHost (param (h, id).convertTo0to1 (v)); }
void setNormalised (EditorHarness& h, const juce::String& id, float v) { param (h, id).setValueNotifyingHost (v); }

// A change as host automation makes it, from a thread of its own; the panels see it once the
// message loop has run.
void automate (EditorHarness& h, const juce::String& id, float normalised)
{
    auto& p = param (h, id);
    // Joining at once means the parameter already holds the new value on return, and the captured
    // reference cannot outlive the call.
    std::thread ([&p, normalised] { p.setValueNotifyingHost (normalised); }).join();
}

// A point on the panel's own surface (no control there), in the panel's coordinates.
juce::Point<float> freeSpot (UiDriver& ui, juce::Component& panel)
{
    // Tries twelve points, x fraction first; on a 400 by 200 panel the first is (120, 100). A
    // point counts as free when the topmost component there is the panel itself and not one of its
    // children. If none is free, the test is marked as failed and the origin is returned.
    for (float fx : { 0.3f, 0.25f, 0.35f, 0.2f })
        for (float fy : { 0.5f, 0.45f, 0.55f })
        {
            const juce::Point<float> p (fx * (float) panel.getWidth(), fy * (float) panel.getHeight());
            if (ui.componentAt (p) == &panel)
                return p;
        }
    ADD_FAILURE() << "no free spot on the panel";
    return {};
}

bool inside (const juce::Component& panel, const juce::Component& child) { return panel.getLocalBounds().contains (child.getBounds()); }

// Half a step of the parameter's own grid, where it has one.
float toleranceOf (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    // The step is divided by the range's length because comparisons are made on normalised values:
    // a step of 1 over a range of 20 gives 0.025. A range without a step has interval 0, and the
    // floor of 0.001 then applies.
    return juce::jmax (1.0e-3f, 0.5f * range.interval / (range.end - range.start) + 1.0e-6f);
}

using PanelFactory = std::function<std::unique_ptr<quarn::V2EffectPanel> (EditorHarness&, int, int)>;

// Hides the concrete panel type behind the common base, so one table or list can hold makers for
// different panels.
template <typename Panel>
PanelFactory factory()
{
    return [] (EditorHarness& h, int w, int ht) -> std::unique_ptr<quarn::V2EffectPanel> { return h.makePanel<Panel> (w, ht); };
}

// A panel alone in a plain parent.
struct Hosted
{
    Hosted (EditorHarness& h, const PanelFactory& make, int w, int ht) : panel (make (h, w, ht))
    {
        parent.setSize (w, ht);
        parent.addAndMakeVisible (*panel);
    }
    ~Hosted()
    {
        // The parent only refers to the panel and does not own it, so the link is cut before the
        // panel is deleted.
        parent.removeAllChildren();
        panel.reset();
    }

    juce::Component parent;
    std::unique_ptr<quarn::V2EffectPanel> panel;
};
} // namespace

//==============================================================================
// One table for the three panels whose drawing takes the family's drag: each event sets the value
// at the press plus the offset from the press point over the panel's width (upwards and
// rightwards raise it).
TEST (EffectPanels, ADragMovesTwoParametersFromTheirPressValuesByTheOffsetOverTheWidth)
{
    struct Case
    {
        const char* name;
        PanelFactory make;
        // Normalised value of the reverb type, written before the panel is made; the rows for
        // other effects simply leave it at 0.
        float reverbType;
        const char* vertical;
        const char* horizontal;
        // Parameters that must see exactly one gesture per drag. Both reverb rows list the
        // settings of both reverb types, although only two of them move in either row.
        std::vector<const char*> gestured;
    };
    const std::vector<Case> cases {
        { "distortion", factory<quarn::V2Distortion>(), 0.0f, "MFX_DS overdrive", "MFX_DS gain", { "MFX_DS overdrive", "MFX_DS gain" } },
        { "chorus", factory<quarn::V2Chorus>(), 0.0f, "MFX_CHR depth", "MFX_CHR rate", { "MFX_CHR depth", "MFX_CHR rate" } },
        { "plate reverb", factory<quarn::V2PlateReverb>(), 0.0f, "MFX_RVB decay", "MFX_RVB width",
          { "MFX_RVB decay", "MFX_RVB width", "MFX_SHM reverb", "MFX_SHM size" } },
        { "vuzo reverb", factory<quarn::V2PlateReverb>(), 1.0f, "MFX_SHM reverb", "MFX_SHM size",
          { "MFX_RVB decay", "MFX_RVB width", "MFX_SHM reverb", "MFX_SHM size" } },
    };

    EditorHarness h;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setNormalised (h, "MFX reverb type", c.reverbType);
        // All rows share one harness, so both values are put back to the middle before the next
        // panel is built.
        setNormalised (h, c.vertical, 0.5f);
        setNormalised (h, c.horizontal, 0.5f);

        Hosted host (h, c.make, 400, 200);
        UiDriver ui (host.parent);
        const auto press = freeSpot (ui, *host.panel);
        HostRecorder recorder (h.processor());
        // A value may land on its parameter's nearest step, so the coarser of the two grids
        // decides how close a result has to be.
        const float tolerance = juce::jmax (toleranceOf (param (h, c.vertical)), toleranceOf (param (h, c.horizontal)));

        ui.press (press);
        // 20 pixels up on a panel 400 wide is 0.05, hence 0.55. The width is the divisor for
        // vertical movement too; the height of 200 would have given 0.6.
        ui.moveTo (press.translated (0, -20));
        EXPECT_NEAR (value (h, c.vertical), 0.55f, tolerance);
        EXPECT_NEAR (value (h, c.horizontal), 0.5f, tolerance);

        // Held there, the values stay; they do not run away with every further event.
        const int changes = recorder.changesOfAnyParameter();
        ui.moveTo (press.translated (0, -20));
        EXPECT_EQ (recorder.changesOfAnyParameter(), changes);

        ui.moveTo (press.translated (20, -20));
        EXPECT_NEAR (value (h, c.vertical), 0.55f, tolerance);
        EXPECT_NEAR (value (h, c.horizontal), 0.55f, tolerance);
        ui.moveTo (press.translated (20, -20), 4);
        EXPECT_NEAR (value (h, c.vertical), 0.55f, tolerance);

        // Exact equality is possible because each event starts again from the value at the press;
        // summing up small steps could leave a remainder.
        ui.moveTo (press);
        EXPECT_FLOAT_EQ (value (h, c.vertical), 0.5f) << "back at the press point";
        EXPECT_FLOAT_EQ (value (h, c.horizontal), 0.5f);

        // 2000 pixels is five times the width, so both values stop at the end of their range. The
        // opposite jump then has to reach the other end, which shows that the overshoot is not
        // stored.
        ui.moveTo (press.translated (2000, -2000));
        EXPECT_FLOAT_EQ (value (h, c.vertical), 1.0f);
        EXPECT_FLOAT_EQ (value (h, c.horizontal), 1.0f);
        ui.moveTo (press.translated (-2000, 2000));
        EXPECT_FLOAT_EQ (value (h, c.vertical), 0.0f);
        EXPECT_FLOAT_EQ (value (h, c.horizontal), 0.0f);

        // 40 pixels left takes off 0.1 and 60 pixels down takes off 0.15, giving 0.4 and 0.35.
        ui.moveTo (press.translated (-40, 60));
        ui.release();
        EXPECT_NEAR (value (h, c.vertical), 0.35f, tolerance);
        EXPECT_NEAR (value (h, c.horizontal), 0.4f, tolerance);

        for (const auto* id : c.gestured)
        {
            const int index = param (h, id).getParameterIndex();
            // The many moves above must lie within one begin and one end, so that the host sees a
            // single edit.
            EXPECT_EQ (recorder.gestureBegins (index), 1) << id;
            EXPECT_EQ (recorder.gestureEnds (index), 1) << id;
        }

        ASSERT_TRUE (h.undo());
        EXPECT_FLOAT_EQ (value (h, c.vertical), 0.5f) << "one undo step takes back the whole drag";
        EXPECT_FLOAT_EQ (value (h, c.horizontal), 0.5f);
    }
}

TEST (EffectPanels, APressAloneWritesNothing)
{
    EditorHarness h;
    for (const auto& make : { factory<quarn::V2Distortion>(), factory<quarn::V2Chorus>(), factory<quarn::V2Delay>(), factory<quarn::V2PlateReverb>() })
    {
        Hosted host (h, make, 400, 300);
        UiDriver ui (host.parent);
        // Created after the panel, so that only changes caused by the click are counted. The click
        // presses and releases at the same point.
        HostRecorder recorder (h.processor());
        ui.click (freeSpot (ui, *host.panel));
        EXPECT_EQ (recorder.changesOfAnyParameter(), 0);
    }
}

//==============================================================================
TEST (EffectPanels, TheDelayDragSetsFeedbackOverTheHeightAndEachSidesTimeOrDivision)
{
    EditorHarness h;
    setPlain (h, "MFX_DLY feedback", 50.0f);
    setPlain (h, "MFX_DLY delay left", 500.0f);
    setPlain (h, "MFX_DLY delay right", 500.0f);
    setPlain (h, "MFX_DLY delay left sync", 4.0f);
    setPlain (h, "MFX_DLY sync left", 0.0f);
    setPlain (h, "MFX_DLY sync right", 0.0f);

    PanelHost<quarn::V2Delay> host (h, 400, 300);
    auto& delay = *host;
    UiDriver ui (host.parent);
    const auto span = delay.getDrawingSpan();
    // The drawing starts ten spacings from the left edge and ends half a knob's width before the
    // left time knob. Only pointer positions in this span may change values.
    EXPECT_FLOAT_EQ (span.getStart(), 10.0f * (float) delay.spacingX);
    EXPECT_FLOAT_EQ (span.getEnd(), (float) (delay.getLeftTimeKnob().getX() - delay.knobSize / 2));

    // 40 pixels into the span, with the height's middle as the starting row, leaving room to move
    // right and down.
    const juce::Point<float> press (span.getStart() + 40.0f, 150.0f);
    ASSERT_EQ (ui.componentAt (press), &delay);

    {
        HostRecorder recorder (h.processor());
        ui.press (press);
        ui.moveTo (press.translated (0, 30));
        EXPECT_NEAR (plain (h, "MFX_DLY feedback"), 40.0f, 0.01f) << "30 of 300 pixels down";
        EXPECT_NEAR (plain (h, "MFX_DLY delay left"), 500.0f, 0.01f);

        // The vertical offset is zero again, so feedback returns to 50 while 40 of 400 pixels
        // moves both times. Both sides start at 500 ms and get the same offset.
        ui.moveTo (press.translated (40, 0));
        EXPECT_NEAR (plain (h, "MFX_DLY feedback"), 50.0f, 0.01f);
        EXPECT_NEAR (plain (h, "MFX_DLY delay left"), 700.0f, 0.5f) << "a tenth of the width: 200 ms";
        EXPECT_NEAR (plain (h, "MFX_DLY delay right"), 700.0f, 0.5f);

        // Outside the drawing's span nothing changes.
        const int changes = recorder.changesOfAnyParameter();
        // One pixel before the start is outside, and so is the end itself: the span includes its
        // start but not its end. The heights differ from the press row, so feedback would give
        // away an event that was still handled.
        ui.moveTo ({ span.getStart() - 1.0f, 100.0f });
        ui.moveTo ({ span.getEnd(), 250.0f });
        ui.moveTo ({ span.getEnd() + 30.0f, 10.0f });
        EXPECT_EQ (recorder.changesOfAnyParameter(), changes);
        // Released outside the span, yet each gesture opened by the press must still be closed
        // exactly once.
        ui.release();

        for (const char* id : { "MFX_DLY feedback", "MFX_DLY delay left", "MFX_DLY delay right" })
        {
            EXPECT_EQ (recorder.gestureBegins (param (h, id).getParameterIndex()), 1) << id;
            EXPECT_EQ (recorder.gestureEnds (param (h, id).getParameterIndex()), 1) << id;
        }
        // With sync off, the division is not part of the drag, so the host must not see it
        // touched.
        EXPECT_EQ (recorder.gestureBegins (param (h, "MFX_DLY delay left sync").getParameterIndex()), 0);

        // Both sides come back with a single undo, as they were changed by the same drag.
        ASSERT_TRUE (h.undo());
        EXPECT_NEAR (plain (h, "MFX_DLY delay left"), 500.0f, 0.01f);
        EXPECT_NEAR (plain (h, "MFX_DLY delay right"), 500.0f, 0.01f);
    }

    // A click without movement writes nothing.
    {
        HostRecorder recorder (h.processor());
        ui.click (press);
        EXPECT_EQ (recorder.changesOfAnyParameter(), 0);
    }

    // Sync on: the division knob takes the time knob's place, and the drag moves the division.
    const auto timeBounds = delay.getLeftTimeKnob().getBounds();
    ui.click (ui.centreOf (delay.getSyncLeftButton()));
    EXPECT_FLOAT_EQ (plain (h, "MFX_DLY sync left"), 1.0f);
    EXPECT_FALSE (delay.getLeftTimeKnob().isVisible());
    EXPECT_TRUE (delay.getLeftDivisionKnob().isVisible());
    EXPECT_EQ (delay.getLeftDivisionKnob().getBounds(), timeBounds);
    // Each side has its own sync switch, so the right side keeps its time knob.
    EXPECT_TRUE (delay.getRightTimeKnob().isVisible());

    {
        HostRecorder recorder (h.processor());
        ui.press (press);
        // 80 of 400 pixels is 0.2. On the synced left side this is added to the normalised form of
        // division 4; on the right it adds 400 ms to 500 ms.
        ui.moveTo (press.translated (80, 0));
        ui.release();
        EXPECT_NEAR (plain (h, "MFX_DLY delay left"), 500.0f, 0.01f) << "the time rests while the side syncs";
        EXPECT_NEAR (value (h, "MFX_DLY delay left sync"), param (h, "MFX_DLY delay left sync").convertTo0to1 (4.0f) + 0.2f, 1.0f / 17.0f);
        EXPECT_NEAR (plain (h, "MFX_DLY delay right"), 900.0f, 0.5f);
        for (const char* id : { "MFX_DLY feedback", "MFX_DLY delay left sync", "MFX_DLY delay right" })
        {
            EXPECT_EQ (recorder.gestureBegins (param (h, id).getParameterIndex()), 1) << id;
            EXPECT_EQ (recorder.gestureEnds (param (h, id).getParameterIndex()), 1) << id;
        }
        // The roles are now swapped: the left time gets no gesture, since the division was dragged
        // in its place.
        EXPECT_EQ (recorder.gestureBegins (param (h, "MFX_DLY delay left").getParameterIndex()), 0);
    }

    // Automation swaps the right side once its change reaches the message thread.
    automate (h, "MFX_DLY sync right", 1.0f);
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return delay.getRightDivisionKnob().isVisible(); }, 2000));
    EXPECT_FALSE (delay.getRightTimeKnob().isVisible());
    EXPECT_TRUE (delay.getSyncRightButton().getToggleState());
    // Switching back checks the other direction too, so the swap is not just a one-way reaction.
    automate (h, "MFX_DLY sync right", 0.0f);
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return delay.getRightTimeKnob().isVisible(); }, 2000));
    EXPECT_FALSE (delay.getRightDivisionKnob().isVisible());
}

//==============================================================================
namespace
{
// The effects page of the layout with the reverb in it, at the size its container gives it in
// the editor: "FX 2" of the keyboard layout, or the plug-in's rack.
struct ReverbPage
{
    ReverbPage (EditorHarness& h, bool keyboardLayout)
    {
        if (keyboardLayout)
        {
            auto two = h.makePanel<quarn::V2EffectsPanel2> (1, 1);
            // The pointer is taken before ownership moves to page. Moving a unique_ptr leaves the
            // object where it is, so the pointer stays valid.
            reverb = &two->getReverb();
            page = std::move (two);
            // Set ahead of the resize, because setSize() lays the component out straight away.
            page->referenceHeight = 236;
            page->setSize (1048, 236);
        }
        else
        {
            auto rack = h.makePanel<quarn::V2EffectsRack> (1, 1);
            reverb = &rack->getReverb();
            rack->getViewport().setViewPosition (10000, 0);
            page = std::move (rack);
            page->referenceHeight = 236;
            page->setSize (1048, 213);
        }
        parent.setSize (1048, 236);
        parent.addAndMakeVisible (*page);
        // 10000 lies far beyond the content, so the viewport stops at its right end, where the
        // reverb is brought into view. The same request above was made while the rack was only 1
        // by 1, so it is repeated at the final size.
        if (! keyboardLayout)
            static_cast<quarn::V2EffectsRack&> (*page).getViewport().setViewPosition (10000, 0);
    }
    ~ReverbPage()
    {
        parent.removeAllChildren();
        page.reset();
    }

    juce::Component parent;
    std::unique_ptr<quarn::V2ComponentHelper> page;
    // Points into page and owns nothing; it must not be used once page has been reset.
    quarn::V2PlateReverb* reverb = nullptr;
};

// Type 0 shows the plate knobs and type 1 the vuzo knobs, never both groups. Mix and the enable
// button belong to both types. Whichever group is visible must fit inside the panel, so the bounds
// are checked again after every switch.
void expectKnobsOf (quarn::V2PlateReverb& reverb, int type)
{
    EXPECT_EQ (reverb.getTypeSelector().getSelectedIndex(), type);
    for (auto* knob : reverb.getPlateKnobs())
        EXPECT_EQ (knob->isVisible(), type == 0) << knob->getParameterId();
    for (auto* knob : reverb.getVuzoKnobs())
        EXPECT_EQ (knob->isVisible(), type == 1) << knob->getParameterId();
    EXPECT_TRUE (reverb.getMixKnob().isVisible());
    EXPECT_TRUE (reverb.getEnableButton().isVisible());

    for (auto* child : reverb.getChildren())
    {
        if (child->isVisible())
        {
            EXPECT_TRUE (inside (reverb, *child)) << child->getName() << " at " << child->getBounds().toString();
        }
    }
}
} // namespace

TEST (EffectPanels, TheReverbTypeSwitchesKnobsByTheEnginesRuleInBothLayouts)
{
    forEachLayout ([] (EditorHarness& h, bool keyboardLayout) {
        // Written before the page exists, so the first check covers the state a panel takes up
        // when it is made rather than its reaction to a change.
        setNormalised (h, "MFX reverb type", 0.0f);
        ReverbPage page (h, keyboardLayout);
        auto& reverb = *page.reverb;
        EXPECT_EQ (reverb.isForKeyboardLayout(), keyboardLayout);
        expectKnobsOf (reverb, 0);

        const int typeIndex = param (h, "MFX reverb type").getParameterIndex();
        {
            HostRecorder recorder (h.processor());
            // Menu items count from 1 while the selector's index counts from 0: item 2 is index 1,
            // stored as 1.0, and item 1 further down is index 0, stored as 0.0.
            reverb.getTypeSelector().menuItemChosen (2);
            EXPECT_FLOAT_EQ (value (h, "MFX reverb type"), 1.0f);
            EXPECT_GE (recorder.changes (typeIndex), 1) << "the host is told";
            EXPECT_EQ (recorder.gestureBegins (typeIndex), 1);
            EXPECT_EQ (recorder.gestureEnds (typeIndex), 1);
        }
        expectKnobsOf (reverb, 1);

        // The density knob has the grid's free cell below pitch and right of blend.
        EXPECT_EQ (reverb.getDensityKnob().getX(), reverb.getVuzoKnobs()[2]->getX());
        EXPECT_EQ (reverb.getDensityKnob().getY(), reverb.getVuzoKnobs()[6]->getY());
        // The spread knob's column follows the layout.
        EXPECT_EQ (reverb.getSpreadKnob().getX(), keyboardLayout ? reverb.getWidth() - reverb.knobSize : reverb.getWidth() - 3 * reverb.knobSize);

        const auto snapshot = writeSnapshot (reverb, juce::String ("effect-reverb-vuzo-") + (keyboardLayout ? "keyboard" : "plugin"));
        EXPECT_EQ (snapshot.getWidth(), 524);
        EXPECT_EQ (snapshot.getHeight(), reverb.getHeight());
        EXPECT_FALSE (isUniform (snapshot));
        EXPECT_GT (countPixels (snapshot, reverb.accentColour, 30), 50) << "the box";

        reverb.getTypeSelector().menuItemChosen (1);
        EXPECT_FLOAT_EQ (value (h, "MFX reverb type"), 0.0f);
        expectKnobsOf (reverb, 0);

        // Automation between the two ends plays the mist reverb from 0.5 on; the panel agrees.
        for (const auto& automated : { std::pair { 0.7f, 1 }, std::pair { 0.3f, 0 }, std::pair { 0.5f, 1 }, std::pair { 0.49f, 0 } })
        {
            const float typeValue = automated.first;
            const int expected = automated.second;
            SCOPED_TRACE (typeValue);
            automate (h, "MFX reverb type", typeValue);
            EXPECT_TRUE (UiDriver::pumpUntil ([&] { return reverb.getTypeSelector().getSelectedIndex() == expected; }, 2000));
            expectKnobsOf (reverb, expected);
        }
    });
}

TEST (EffectPanels, AReverbTypeChoiceIsAnUndoStepOfItsOwn)
{
    EditorHarness h;
    setNormalised (h, "MFX reverb type", 0.0f);
    setNormalised (h, "MFX_RVB mix", 0.5f);
    PanelHost<quarn::V2PlateReverb> host (h, 524, 236);
    UiDriver ui (host.parent);

    auto& mix = host->getMixKnob();
    const auto centre = ui.centreOf (mix);
    ui.drag (centre, centre.translated (0, -40));
    // The value reached is remembered rather than predicted, because how far a knob turns per
    // pixel is not what this test is about.
    const float turned = value (h, "MFX_RVB mix");
    ASSERT_GT (turned, 0.5f);

    host->getTypeSelector().menuItemChosen (2);
    ASSERT_FLOAT_EQ (value (h, "MFX reverb type"), 1.0f);

    ASSERT_TRUE (h.undo());
    // Lets the panel catch up with the undone type before its knobs are checked.
    UiDriver::pump();
    EXPECT_FLOAT_EQ (value (h, "MFX reverb type"), 0.0f);
    EXPECT_FLOAT_EQ (value (h, "MFX_RVB mix"), turned) << "the knob turn is a step of its own";
    expectKnobsOf (*host, 0);

    // The second undo reaches the knob turn and must leave the type alone.
    ASSERT_TRUE (h.undo());
    EXPECT_FLOAT_EQ (value (h, "MFX_RVB mix"), 0.5f);
    EXPECT_FLOAT_EQ (value (h, "MFX reverb type"), 0.0f);
}

TEST (EffectPanels, TheReverbBoxFollowsTheChosenReverbsTwoSettings)
{
    EditorHarness h;
    PanelHost<quarn::V2PlateReverb> host (h, 500, 250);
    auto& reverb = *host;
    // Recovers the two half extents from the projected corners by reversing the projection; c is
    // the cosine of 45 degrees. It reads the corners anew on each call, so it can be used after
    // every parameter change.
    const auto halfExtents = [&] {
        // Corners 0 and 1 lie c * Wb either side of the centre; 4 is c * Db right of 0.
        const auto corners = reverb.getBoxCorners();
        const float c = 0.70710677f;
        return std::pair { (corners[0].x - corners[1].x) / (2.0f * c), (corners[4].x - corners[0].x) / c };
    };

    setNormalised (h, "MFX reverb type", 0.0f);
    for (const float v : { 0.0f, 1.0f })
    {
        setNormalised (h, "MFX_RVB width", v);
        setNormalised (h, "MFX_RVB decay", v);
        const auto [wb, db] = halfExtents();
        // At 0 the half extent is one vertical spacing, so the box never shrinks to nothing. At 1
        // a fifth of the panel's height is added: 0.2 * 250 = 50 pixels.
        EXPECT_NEAR (wb, (float) reverb.spacingY + 0.2f * 250.0f * v, 0.01f);
        EXPECT_NEAR (db, (float) reverb.spacingY + 0.2f * 250.0f * v, 0.01f);
    }

    // The two settings differ, so mixing them up would show: size adds 12.5 pixels to the first
    // extent and reverb adds 37.5 to the second. They are written while type 0 is still active and
    // must count once the type changes.
    setNormalised (h, "MFX_SHM size", 0.25f);
    setNormalised (h, "MFX_SHM reverb", 0.75f);
    setNormalised (h, "MFX reverb type", 1.0f);
    const auto [wb, db] = halfExtents();
    EXPECT_NEAR (wb, (float) reverb.spacingY + 50.0f * 0.25f, 0.01f);
    EXPECT_NEAR (db, (float) reverb.spacingY + 50.0f * 0.75f, 0.01f);
}

//==============================================================================
TEST (EffectPanels, SatIsAvailableOnlyForTheBitSaturatorAlsoUnderAutomation)
{
    EditorHarness h;
    PanelHost<quarn::V2Distortion> host (h, 524, 236);
    auto& sat = host->getSaturationKnob();

    for (int mode = 0; mode <= 21; ++mode)
    {
        SCOPED_TRACE (mode);
        setPlain (h, "MFX_DS mode", (float) mode);
        // No pumping is needed here, since the parameter is set on the same thread that reads the
        // knob.
        EXPECT_EQ (sat.isEnabled(), mode == 6);
        EXPECT_EQ (sat.getCaptionLabel().getText(), mode == 6 ? "Sat" : "n / a");
    }

    // The loop ended on mode 21, so the knob is off at this point and the wait really depends on
    // the automated change.
    automate (h, "MFX_DS mode", param (h, "MFX_DS mode").convertTo0to1 (6.0f));
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return sat.isEnabled(); }, 2000));
    EXPECT_EQ (sat.getCaptionLabel().getText(), "Sat");
    automate (h, "MFX_DS mode", param (h, "MFX_DS mode").convertTo0to1 (2.0f));
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return ! sat.isEnabled(); }, 2000));
    EXPECT_EQ (sat.getCaptionLabel().getText(), "n / a");

    // A panel made while the mode is already another one starts with "Sat" off.
    auto other = h.makePanel<quarn::V2Distortion> (524, 236);
    EXPECT_FALSE (other->getSaturationKnob().isEnabled());
}

TEST (EffectPanels, TheDistortionCurveShowsWhatEachModeDoesToASine)
{
    // Integer sizes as the curve uses them: the axis is at row 120, and the full amplitude h / 3
    // is 80 rows.
    constexpr int w = 400, h = 240, px = 4, axis = h / 2;
    // One period over the width, shifted by half a turn. At i = 100 it is -1, which gives row 120
    // - 80 = 40: screen rows grow downwards, so the curve rises first.
    const auto sine = [] (int i) {
        const float r = (float) i / (float) w;
        return std::sin (juce::MathConstants<double>::twoPi * r + juce::MathConstants<double>::pi);
    };
    const auto atAxisOrSine = [&] (const std::vector<juce::Point<int>>& curve, int amplitude, int keepEvery) {
        for (int i = 0; i < w; ++i)
        {
            SCOPED_TRACE (i);
            // Two points share each pixel column, so the 400 points run from x = 40 to x = 239.
            EXPECT_EQ (curve[(size_t) i].x, 10 * px + i / 2);
            // Points that are not kept fall back to the axis instead of repeating the last one.
            // With every 24th kept, point 24 is at row 90 and points 25 to 47 are at row 120.
            EXPECT_EQ (curve[(size_t) i].y, i % keepEvery == 0 ? (int) (amplitude * sine (i) + axis) : axis);
        }
    };

    struct Case
    {
        const char* name;
        int mode;
        double overdrive;
        std::function<void (const std::vector<juce::Point<int>>&)> check;
    };
    const std::vector<Case> cases {
        { "Soft Clip at overdrive 0 lies flat on the axis", 0, 0.0,
          [&] (const auto& curve) {
              for (const auto& p : curve)
                  EXPECT_EQ (p.y, axis);
          } },
        { "Hack at overdrive 0 is the plain sine, to 16 bits", 4, 0.0,
          [&] (const auto& curve) {
              // One row of tolerance, because rounding to 16 bits can push a value across a whole
              // row when it is cut to an integer.
              for (int i = 0; i < w; ++i)
                  EXPECT_NEAR (curve[(size_t) i].y, (int) ((h / 3) * sine (i) + axis), 1) << i;
          } },
        { "Decimate at overdrive 0 is the plain sine", 5, 0.0, [&] (const auto& curve) { atAxisOrSine (curve, h / 3, 1); } },
        { "Decimate at overdrive 1 keeps every 24th point", 5, 1.0, [&] (const auto& curve) { atAxisOrSine (curve, h / 3, 24); } },
        { "Hack at overdrive 1 keeps the top 2 bits", 4, 1.0,
          [&] (const auto& curve) {
              std::set<int> levels;
              for (const auto& p : curve)
                  levels.insert (p.y);
              std::set<int> allowed;
              // Keeping two bits of a signed 16-bit sample leaves these four values. Scaled by 80
              // and cut to integers they are rows 39, 79, 120 and 160. The sets are compared for
              // equality, so each level must also be reached.
              for (const int top : { -32768, -16384, 0, 16384 })
                  allowed.insert ((int) ((h / 3) * (double) top / 32767.0 + axis));
              EXPECT_EQ (levels, allowed);
          } },
        { "Distortion 1 at overdrive 1 is nearly a square", 2, 1.0,
          [&] (const auto& curve) {
              for (int i = 5; i < w; ++i)
              {
                  // Close to a zero crossing even a strongly driven sine has not reached its
                  // limit, so those points are left out. Elsewhere the curve must be within one
                  // row of 80 from the axis.
                  if (std::abs (sine (i)) > 0.01)
                  {
                      EXPECT_NEAR (std::abs (curve[(size_t) i].y - axis), h / 3, 1) << i;
                  }
              }
          } },
        { "an unknown mode draws the unshaped sine", 21, 0.8, [&] (const auto& curve) { atAxisOrSine (curve, h / 3, 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto curve = quarn::V2Distortion::transferCurve (c.mode, c.overdrive, 0.0, w, h, px);
        ASSERT_EQ (curve.size(), (size_t) w);
        c.check (curve);
    }

    // The fourteen waveshapers are the effect's own curves, at a fifth of the height.
    for (int mode = 7; mode <= 20; ++mode)
        for (const double drive : { 0.3, 0.9 })
        {
            SCOPED_TRACE (mode);
            const auto curve = quarn::V2Distortion::transferCurve (mode, drive, 0.0, w, h, px);
            // The expected row uses the same integer amplitude, 240 / 5 = 48, and the same cut to
            // an integer, so the comparison can be exact.
            for (int i = 0; i < w; ++i)
                ASSERT_EQ (curve[(size_t) i].y, (int) ((h / 5) * quarn::DistortionProcessor::shapeSample (sine (i), mode, drive) + axis)) << i;
        }

    // Bit Saturator: the amplitude follows the drive; longer steps with more saturation.
    EXPECT_EQ (quarn::V2Distortion::curveAmplitude (6, 0.0, 1000), 0);
    // A fifth of 1000 is 200, and 200 * 336 / 5000 = 13.44 is cut to 13.
    EXPECT_EQ (quarn::V2Distortion::curveAmplitude (6, 1.0, 1000), (int) (200 * 336.0 / 5000.0));
    const auto steps = [&] (double saturation) {
        // Rows are whole numbers, so a height of 2000 leaves more separate levels to count than
        // 240 would. Each change of row between neighbouring points counts as one step.
        const auto curve = quarn::V2Distortion::transferCurve (6, 1.0, saturation, w, 2000, px);
        int changes = 0;
        for (size_t i = 1; i < curve.size(); ++i)
            changes += curve[i].y != curve[i - 1].y;
        return changes;
    };
    EXPECT_GT (steps (0.0), steps (1.0));
    // Without this, a completely flat curve at full saturation would also pass the comparison
    // above.
    EXPECT_GT (steps (1.0), 0);
}

TEST (EffectPanels, TheDistortionDrawsItsParametersCurrentCurve)
{
    EditorHarness h;
    PanelHost<quarn::V2Distortion> host (h, 524, 236);
    setPlain (h, "MFX_DS mode", 9.0f);
    setNormalised (h, "MFX_DS overdrive", 0.7f);
    // Overdrive and saturation are read back from the parameters, not written as constants, so a
    // value moved to the nearest step still gives the same curve.
    EXPECT_EQ (host->getCurve(), quarn::V2Distortion::transferCurve (9, value (h, "MFX_DS overdrive"), value (h, "MFX_DS saturation"), 524, 236,
                                                                     host->spacingX));
    EXPECT_EQ (host->getModeStepper().getValueButton().getButtonText(), "WS Asym2");
}

//==============================================================================
TEST (EffectPanels, SnapshotsOfEveryPanelAtItsPagesSizeInBothLayouts)
{
    forEachLayout ([] (EditorHarness& h, bool keyboardLayout) {
        const juce::String layout = keyboardLayout ? "keyboard" : "plugin";
        setNormalised (h, "MFX_DS overdrive", 0.6f);
        setNormalised (h, "MFX_DS gain", 0.5f);
        setNormalised (h, "MFX_CHR depth", 0.6f);
        setNormalised (h, "MFX_DLY feedback", 0.4f);

        std::vector<std::pair<quarn::V2ComponentHelper*, juce::String>> shots;
        // These keep the pages alive, since the list above holds bare pointers to panels inside
        // them. The rack needs only the first.
        std::unique_ptr<quarn::V2ComponentHelper> one, two;
        if (keyboardLayout)
        {
            auto p1 = h.makePanel<quarn::V2EffectsPanel1> (1, 1);
            auto p2 = h.makePanel<quarn::V2EffectsPanel2> (1, 1);
            for (auto* page : { static_cast<quarn::V2ComponentHelper*> (p1.get()), static_cast<quarn::V2ComponentHelper*> (p2.get()) })
            {
                page->referenceHeight = 236;
                page->setSize (1048, 236);
            }
            shots = { { &p1->getDistortion(), "distortion" }, { &p1->getChorus(), "chorus" }, { &p2->getDelay(), "delay" }, { &p2->getReverb(), "reverb-plate" } };
            // The pages move out of this block's pointers after the list is filled; otherwise they
            // would be deleted at its end and the list would dangle.
            one = std::move (p1);
            two = std::move (p2);
        }
        else
        {
            auto rack = h.makePanel<quarn::V2EffectsRack> (1, 1);
            rack->referenceHeight = 236;
            rack->setSize (1048, 213);
            shots = { { &rack->getDistortion(), "distortion" }, { &rack->getChorus(), "chorus" }, { &rack->getDelay(), "delay" }, { &rack->getReverb(), "reverb-plate" } };
            one = std::move (rack);
        }

        // In the rack a horizontal scrollbar takes its share of the 213 pixels, so the panels are
        // lower by its thickness.
        const int height = keyboardLayout ? 236 : 213 - one->getLookAndFeel().getDefaultScrollbarWidth();
        for (auto& [panel, name] : shots)
        {
            SCOPED_TRACE (name.toStdString());
            const auto image = writeSnapshot (*panel, "effect-" + name + "-" + layout);
            EXPECT_EQ (image.getWidth(), 524);
            EXPECT_EQ (image.getHeight(), height);
            EXPECT_FALSE (isUniform (image));
            EXPECT_GT (countPixels (image, panel->accentColour, 30), 50) << "the drawing in the panel's accent";
            // Every control lies inside (the title runs on to the panel's edge).
            for (auto* child : panel->getChildren())
            {
                // Labels are left out by their type, because only the title may run on to the edge
                // but it cannot be told apart from other labels here.
                if (child->isVisible() && dynamic_cast<juce::Label*> (child) == nullptr)
                {
                    EXPECT_TRUE (inside (*panel, *child)) << child->getName() << " at " << child->getBounds().toString();
                }
            }
        }
    });
}
