/*
 * Drives the arpeggiator page inside a test editor and checks its layout, step highlight, layers,
 * mouse strokes, undo and snapshots. Parameters are set through the processor and read back from
 * the page, or changed on the page and read back from the processor, with the message loop pumped
 * where an update needs time to arrive. The highlight follows step markers in the MIDI passed to
 * the page: most tests feed these by hand, and one lets the engine's own markers through. Step
 * numbers count from zero, like the parameter names.
 */
#include "PanelHost.h"
#include "content/PresetManager.h"
#include "modulation/Arpeggiator.h"
#include "support/UiSnapshot.h"
#include "ui/panels/Arp.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"
#include "ui/toolkit/RangeControl.h"

#include <gtest/gtest.h>

using namespace lumivane::test;
using quarn::V2Arp;

namespace
{
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);

// The order must match the layer selector's menu, because choose() turns these values into item
// ids.
enum Layer
{
    velocity,
    tune,
    duration,
    cc1,
    cc2,
    expression
};

struct ArpPage : ::testing::Test
{
    EditorHarness h;
    std::unique_ptr<PanelHost<V2Arp>> host;
    std::unique_ptr<UiDriver> ui;

    // Building the editor may leave pending changes. Pumping lets them arrive and copyState
    // flushes parameter values into the state tree, so clearing the history afterwards leaves no
    // setup step for a later undo to hit.
    ArpPage()
    {
        UiDriver::pump (50);
        h.processor().getValueTreeState().copyState();
        h.processor().getUndoManager().clearUndoHistory();
        host = std::make_unique<PanelHost<V2Arp>> (h, 1048, 213);
        ui = std::make_unique<UiDriver> (host->parent);
    }

    // The driver works on the host's parent component and the page uses the harness, so they go in
    // this order, with the harness last as a member.
    ~ArpPage() override
    {
        ui.reset();
        host.reset();
    }

    V2Arp& page() { return **host; }
    // getValue is normalised from 0 to 1; this gives the value in the parameter's own range.
    float plain (const juce::String& id) { return param (h.processor(), id).convertFrom0to1 (param (h.processor(), id).getValue()); }
    int indexOf (const juce::String& id) { return param (h.processor(), id).getParameterIndex(); }
    // Calls the selector's handler without opening a menu. Item ids start at 1, hence the offset.
    void choose (Layer layer) { page().getLayerSelector().menuItemChosen ((int) layer + 1); }

    // Plays a held note with the arpeggiator on; the played MIDI is not fed to the page.
    void startArpeggiator()
    {
        setPlain (h.processor(), "ARP enabled", 1.0f);
        h.host.process (512, midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 0 } }));
        // Throws away what the engine has queued for the editor, so the markers given to feed()
        // are the only ones the page counts.
        h.processor().getMidiMonitorQueue().drain ([] (const juce::MidiMessage&) {});
        ASSERT_TRUE (h.processor().getSynth().getArpeggiator().isRunning());
    }

    void feed (int markers, std::vector<juce::MidiMessage> before = {})
    {
        // Markers go behind the given messages in the same batch, so a controller in it is handled
        // before the steps advance. With no markers and no messages the page gets an empty batch.
        for (int i = 0; i < markers; ++i)
            before.push_back (juce::MidiMessage (quarn::Arpeggiator::stepMarker));
        page().midiMessagesReceived (before);
    }

    // The steps drawn in the highlight colour (slider and switch both).
    std::vector<int> litSteps()
    {
        const auto highlight = quarn::getThemeColour ("highlight");
        std::vector<int> lit;
        for (int n = 0; n < V2Arp::numSteps; ++n)
        {
            const bool slider = page().getStepSlider (n).findColour (juce::Slider::trackColourId) == highlight;
            // Both the off and the on colour are checked, so a lit step is found whatever its
            // switch state.
            const bool button = page().getStepSwitch (n).findColour (juce::TextButton::buttonColourId) == highlight
                             && page().getStepSwitch (n).findColour (juce::TextButton::buttonOnColourId) == highlight;
            // A slider and its switch must light together; a mismatch fails here with the step
            // number.
            EXPECT_EQ (slider, button) << n;
            if (slider)
                lit.push_back (n);
        }
        return lit;
    }

    int visibleSteps()
    {
        int count = 0;
        for (int n = 0; n < V2Arp::numSteps; ++n)
        {
            EXPECT_EQ (page().getStepSlider (n).isVisible(), page().getStepSwitch (n).isVisible()) << n;
            // The bool adds 0 or 1.
            count += page().getStepSlider (n).isVisible();
        }
        return count;
    }

    // A point of a step slider, in the driven parent's coordinates, where it shows that value.
    juce::Point<float> pointOf (int step, double value)
    {
        auto& slider = page().getStepSlider (step);
        // The height comes from the slider itself, so the point stays right when a layer changes
        // the slider's range.
        return ui->pointIn (slider, { slider.getWidth() / 2.0f, (float) slider.getPositionOfValue (value) });
    }
};
} // namespace

TEST_F (ArpPage, TheLayoutPlacesSettingsLeftAndStepsRight)
{
    auto& p = page();
    const int f = p.fontSize, px = p.spacingX;
    ASSERT_EQ (f, 18);
    EXPECT_EQ (p.titleLabel->getText(), "ARPEGGIATOR");
    EXPECT_EQ (p.getEnableSwitch().getBounds(), juce::Rectangle<int> (px, p.spacingY, f, f));
    EXPECT_EQ (p.getLengthRange().getBounds(), juce::Rectangle<int> (198, 66, 90, 18));
    EXPECT_EQ (p.getRatchetRange().getBounds(), juce::Rectangle<int> (198, 106, 90, 18));
    EXPECT_EQ (p.getLatchSwitch().getBounds(), juce::Rectangle<int> (10, 142, 90, 18));
    EXPECT_EQ (p.getSwingKnob().getBounds(), juce::Rectangle<int> (118, 88, p.knobSize, p.knobSize));
    EXPECT_EQ (p.getChanceKnob().getBounds(), juce::Rectangle<int> (212, 128, p.knobSize, p.knobSize));
    EXPECT_EQ (p.getTempoRange(), nullptr) << "the plug-in takes the host's tempo";

    const auto area = p.getStepArea().getBounds();
    // The area takes what is left of the page: 1048 - 329 = 719 wide and 213 - 30 - 8 = 175 high.
    EXPECT_EQ (area, juce::Rectangle<int> (329, 34, 1048 - 329, 213 - 30 - 8));
    EXPECT_EQ (p.getLayerSelector().getBounds(), juce::Rectangle<int> (329, p.spacingY, 6 * f, f));
    for (int n = 0; n < V2Arp::numSteps; ++n)
    {
        // Steps are 44 pixels apart. With a height of 175 and a font size of 18, the switches
        // start at 175 - 18 - 4 = 153, which is also the height of the sliders above them.
        EXPECT_EQ (p.getStepSwitch (n).getBounds(), juce::Rectangle<int> (px + 44 * n, area.getHeight() - f - 4, f, f)) << n;
        EXPECT_EQ (p.getStepSlider (n).getBounds(), juce::Rectangle<int> (px + 44 * n, 0, f, area.getHeight() - f - 4)) << n;
        EXPECT_EQ (p.getStepSwitch (n).getParentComponent(), &p.getStepArea());
    }
    // The interceptor covers the sliders, not the switches.
    EXPECT_EQ (p.getInterceptor().getBounds(), area.withHeight (area.getHeight() - f - 4));
    EXPECT_EQ (visibleSteps(), 16);
    // The end marker stands at the right edge of the last visible step, here step 15.
    EXPECT_EQ (p.getStepArea().endMarkerX, p.getStepSlider (15).getRight());

    // Must be alive while the second page is built, since the tempo control exists only in the
    // standalone program.
    const ScopedStandaloneProgram standalone;
    PanelHost<V2Arp> program (h, 1048, 213);
    ASSERT_NE (program->getTempoRange(), nullptr);
    EXPECT_EQ (program->getTempoRange()->getParameterId(), "bpm");
    EXPECT_EQ (program->getTempoRange()->getY(), program->getSwingKnob().getBottom() + 4 + f);
}

TEST_F (ArpPage, ThePlayedStepLightsUpFromTheMarkersAndTheLengthBoundsIt)
{
    // The arpeggiator has to run first: markers that arrive while it is stopped light nothing.
    startArpeggiator();

    setPlain (h.processor(), "ARP length", 4.0f);
    EXPECT_EQ (visibleSteps(), 4);
    EXPECT_EQ (page().getStepArea().endMarkerX, page().getStepSlider (3).getRight());
    EXPECT_EQ (page().getStepArea().endMarkerTop, page().spacingY);
    EXPECT_EQ (page().getStepArea().endMarkerBottom, page().getStepSlider (3).getBottom() - page().spacingY);

    struct Feed
    {
        int markers;
        std::vector<int> lit;
    };
    // Feeds add up. With four steps, the first marker lights 0 and the next 1, two more pass 2 and
    // end on 3, and one more wraps to 0. The first entry shows that no step is lit before a marker
    // comes.
    for (const auto& step : { Feed { 0, {} }, Feed { 1, { 0 } }, Feed { 1, { 1 } }, Feed { 2, { 3 } }, Feed { 1, { 0 } } })
    {
        feed (step.markers);
        EXPECT_EQ (litSteps(), step.lit) << step.markers;
    }

    // At the top of the range all sixteen steps show and the highlight wraps after the last.
    setPlain (h.processor(), "ARP length", 17.0f);
    // The value 17 still shows 16 steps. Step 0 is lit from the loop above, so 15 markers reach
    // step 15 and one more wraps.
    EXPECT_EQ (visibleSteps(), 16);
    EXPECT_EQ (page().getStepArea().endMarkerX, page().getStepSlider (15).getRight());
    feed (15);
    EXPECT_EQ (litSteps(), (std::vector<int> { 15 }));
    feed (1);
    EXPECT_EQ (litSteps(), (std::vector<int> { 0 }));

    // Shortened while step 9 is next: 9 lights once, then the pattern starts again.
    feed (8);
    ASSERT_EQ (litSteps(), (std::vector<int> { 8 }));
    setPlain (h.processor(), "ARP length", 5.0f);
    EXPECT_EQ (visibleSteps(), 5);
    feed (1);
    // litSteps() looks at all sixteen steps, hidden ones too, so it finds step 9 although only
    // five are visible.
    EXPECT_EQ (litSteps(), (std::vector<int> { 9 }));
    feed (1);
    EXPECT_EQ (litSteps(), (std::vector<int> { 0 }));

    // All-notes-off and all-sound-off clear the light; the next marker goes on where it was.
    for (int controller : { 123, 120 })
    {
        feed (0, { juce::MidiMessage::controllerEvent (1, controller, 0) });
        EXPECT_TRUE (litSteps().empty()) << controller;
        feed (1);
        EXPECT_EQ (litSteps().size(), 1u);
    }
    // Step 0 was lit before the loop. The marker after controller 123 lit 1 and the one after 120
    // lit 2, so clearing the light did not reset the count.
    EXPECT_EQ (litSteps(), (std::vector<int> { 2 }));

    // Stopped (the key let go), the light goes and the count starts again.
    h.host.process (512, midiOf ({ { juce::MidiMessage::noteOff (1, 60), 0 } }));
    h.processor().getMidiMonitorQueue().drain ([] (const juce::MidiMessage&) {});
    ASSERT_FALSE (h.processor().getSynth().getArpeggiator().isRunning());
    // None of these three markers is counted, or the restart below would not begin at step 0.
    feed (3);
    EXPECT_TRUE (litSteps().empty());
    startArpeggiator();
    feed (1);
    EXPECT_EQ (litSteps(), (std::vector<int> { 0 }));
}

TEST_F (ArpPage, TheEnginesOwnMarkersReachThePageThroughTheEditorsFeed)
{
    setPlain (h.processor(), "ARP division", 0.0f); // 1/32: a step every few blocks
    startArpeggiator();
    bool lit = false;
    // Nothing drains the monitor queue in this loop, so the markers take the normal way through
    // the editor. It stops at the first lit step, or after 200 blocks.
    for (int block = 0; block < 200 && ! lit; ++block)
    {
        h.host.process (512);
        UiDriver::pump (1);
        lit = ! litSteps().empty();
    }
    // Gives a marker still on its way up to two seconds to arrive.
    EXPECT_TRUE (UiDriver::pumpUntil ([this] { return ! litSteps().empty(); }, 2000));
    EXPECT_EQ (litSteps().size(), 1u);
}

TEST_F (ArpPage, BubblesShowTheLayersValuesAndDurationsWriteDivisionIndices)
{
    struct Case
    {
        Layer layer;
        double value;
        const char* text;
    };
    // The texts are rounded: -0.4 shows as "0st" without a minus sign and 12.6 as "13st". A
    // duration slider runs from 0 to 1 and picks a division by index.
    for (const auto& c : { Case { tune, -0.4, "0st" }, Case { tune, 12.6, "13st" }, Case { velocity, 0.5, "50%" },
                           Case { expression, 0.25, "25%" }, Case { duration, 0.5, "1/3" } })
    {
        choose (c.layer);
        auto& slider = page().getStepSlider (5);
        // Pressed first, because the bubble shows only while the mouse is held.
        ui->press (pointOf (5, c.value));
        EXPECT_TRUE (page().getValueBubble (5).isVisible());
        // The press lands on a whole pixel at best, so the exact value is set afterwards.
        // Synchronous notification has the label and the parameter updated before the next line.
        slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (page().getValueLabel (5).getText(), c.text) << c.value;
        ui->release();
        EXPECT_FALSE (page().getValueBubble (5).isVisible());
        // Keeps the next press from counting as a double click.
        UiDriver::pump (UiDriver::separateClicksMs);
    }
    // The slider's 0.5 times 14 gives division index 7.
    EXPECT_FLOAT_EQ (plain ("ARP Duration 5"), 7.0f);
    // Pitch is stored in steps of 1/128: 12.6 * 128 = 1612.8 rounds to 1613, which is 12.6015625.
    EXPECT_FLOAT_EQ (plain ("ARP Pitch 5"), juce::roundToInt (12.6 * 128) / 128.0f);
    EXPECT_FLOAT_EQ (plain ("ARP Velocity 5"), 0.5f);

    // Leaving the layer and coming back refills the slider from the parameter, so this checks the
    // conversion in the other direction.
    choose (velocity);
    choose (duration);
    EXPECT_DOUBLE_EQ (page().getStepSlider (5).getValue(), 0.5) << "index 7 shows as 7 / 14";
}

TEST_F (ArpPage, AStrokeAcrossTheStepsSetsEverySliderOnTheWayEachAsAGestureAndAnUndoStep)
{
    for (int n = 0; n < V2Arp::numSteps; ++n)
        setPlain (h.processor(), "ARP Velocity " + juce::String (n), 0.0f);
    // Lets the zeros settle before they are flushed and the history is cleared. Otherwise the undo
    // steps checked below would include this setup.
    UiDriver::pump (100);
    h.processor().getValueTreeState().copyState();
    h.processor().getUndoManager().clearUndoHistory();

    // Created after the setup so that it records only the stroke.
    HostRecorder hostSide (h.processor());
    const auto from = pointOf (2, 0.2), to = pointOf (9, 0.9);
    ui->drag (from, to, 1);

    // Only steps 3 to 8 are crossed from edge to edge; the stroke starts inside step 2 and ends
    // inside step 9, so step 9 is checked separately.
    for (int n = 3; n <= 8; ++n)
    {
        SCOPED_TRACE (n);
        auto& slider = page().getStepSlider (n);
        const auto id = "ARP Velocity " + juce::String (n);
        // Pressed where the line reaches the slider, dragged along it to where it leaves.
        const auto leaves = ui->pointIn (slider, { (float) slider.getWidth() - 1.0f, 0.0f }).x;
        // The height of the straight line at the x where it leaves the slider, interpolated
        // between the two end points.
        const float lineY = from.y + (leaves - from.x) * (to.y - from.y) / (to.x - from.x);
        // getPositionOfValue counts from the slider's own top, so the top is added to compare it
        // with the line in the parent's coordinates.
        const float shownY = (float) slider.getPositionOfValue (plain (id)) + ui->pointIn (slider, { 0.0f, 0.0f }).y;
        EXPECT_NEAR (shownY, lineY, 2.0f);
        EXPECT_GT (plain (id), 0.2f);
        EXPECT_DOUBLE_EQ (slider.getValue(), plain (id));
        // One begin and one end per slider: the stroke must close one step's gesture and open
        // another for the next.
        EXPECT_EQ (hostSide.gestureBegins (indexOf (id)), 1);
        EXPECT_EQ (hostSide.gestureEnds (indexOf (id)), 1);
        EXPECT_GE (hostSide.changes (indexOf (id)), 1);
    }
    // The end point lies in the middle of step 9, whose left half the line crossed.
    EXPECT_GT (plain ("ARP Velocity 9"), plain ("ARP Velocity 8"));
    EXPECT_FLOAT_EQ (plain ("ARP Velocity 10"), 0.0f);
    for (int n = 2; n <= 9; ++n)
        EXPECT_FALSE (page().getValueBubble (n).isVisible()) << n;

    // Each slider is an undo step of its own, the last one first.
    for (int n = 9; n >= 2; --n)
    {
        // Read before the undo, to show that undoing step n leaves its left neighbour alone. For n
        // = 2 that neighbour was not drawn, so it is not compared.
        const float before = plain ("ARP Velocity " + juce::String (n - 1));
        EXPECT_TRUE (h.editor->keyPressed (undoKey));
        EXPECT_FLOAT_EQ (plain ("ARP Velocity " + juce::String (n)), 0.0f) << n;
        if (n > 2)
            EXPECT_FLOAT_EQ (plain ("ARP Velocity " + juce::String (n - 1)), before) << n;
        EXPECT_DOUBLE_EQ (page().getStepSlider (n).getValue(), 0.0) << n;
    }
}

TEST_F (ArpPage, ShowingALayerWritesNothingAndHostChangesMoveOnlyTheShownLayer)
{
    // The top of the duration range, and a pitch between the tune slider's whole semitones.
    const float top = param (h.processor(), "ARP Duration 3").getNormalisableRange().end;
    setPlain (h.processor(), "ARP Duration 3", top);
    setPlain (h.processor(), "ARP Pitch 4", 12.6f);
    // Read back because the parameter may round what was set; the later check needs the stored
    // value.
    const float pitch = plain ("ARP Pitch 4");
    HostRecorder hostSide (h.processor());
    choose (duration);
    UiDriver::pump (100);
    EXPECT_FLOAT_EQ (plain ("ARP Duration 3"), top);
    // The slider shows the index divided by 14. A small tolerance allows for the slider's own
    // rounding.
    EXPECT_NEAR (page().getStepSlider (3).getValue(), top / 14.0, 1.0 / 256.0);
    choose (tune);
    UiDriver::pump (100);
    EXPECT_FLOAT_EQ (plain ("ARP Pitch 4"), pitch);
    page().setVisible (true);
    UiDriver::pump (100);
    // Switching layers and showing the page again only read values. Writing back the slider's
    // rounded value would alter the pitch and count as a change here.
    EXPECT_EQ (hostSide.changesOfAnyParameter(), 0);

    choose (velocity);
    const double shown = page().getStepSlider (3).getValue();
    setPlain (h.processor(), "ARP Pitch 3", 7.0f);
    UiDriver::pump (20);
    EXPECT_DOUBLE_EQ (page().getStepSlider (3).getValue(), shown);
    // The one change is the test's own write to the hidden pitch layer.
    EXPECT_EQ (hostSide.changesOfAnyParameter(), 1);

    choose (tune);
    EXPECT_EQ (page().getStepSlider (3).getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_DOUBLE_EQ (page().getStepSlider (3).getValue(), 7.0);
    setPlain (h.processor(), "ARP Pitch 3", -12.5f);
    UiDriver::pump (20);
    // A value from the host appears unrounded, although it lies between two semitones.
    EXPECT_DOUBLE_EQ (page().getStepSlider (3).getValue(), -12.5);
    EXPECT_EQ (hostSide.changesOfAnyParameter(), 2);

    // A preset load brings the velocity layer back.
    h.processor().getPresetManager().loadInitPreset();
    UiDriver::pump (50);
    EXPECT_EQ (page().getLayer(), (int) velocity);
    EXPECT_EQ (page().getLayerSelector().getValueButton().getButtonText(), "Velocity");
    for (int n = 0; n < V2Arp::numSteps; ++n)
        EXPECT_DOUBLE_EQ (page().getStepSlider (n).getValue(), plain ("ARP Velocity " + juce::String (n))) << n;
}

TEST_F (ArpPage, TheSwitchesAreClickedDirectly)
{
    // The initial state is read, not assumed, so the click only has to flip it.
    const bool before = plain ("ARP State 4") != 0.0f;
    // Goes through the driver at the switch's position, which works because the interceptor covers
    // only the sliders above it.
    ui->click (ui->centreOf (page().getStepSwitch (4)));
    EXPECT_NE (plain ("ARP State 4") != 0.0f, before);
    EXPECT_EQ (page().getStepSwitch (4).getToggleState(), ! before);

    ui->click (ui->centreOf (page().getEnableSwitch()));
    EXPECT_FLOAT_EQ (plain ("ARP enabled"), 1.0f);
}

TEST_F (ArpPage, SnapshotShowsSettingsStepsAndChevron)
{
    startArpeggiator();
    setPlain (h.processor(), "ARP length", 12.0f);
    // The third marker lights step 2, inside the 12 visible steps, so the highlight colour is
    // there to be counted.
    feed (3);
    const auto image = writeSnapshot (host->parent, "arpeggiator-page");
    EXPECT_EQ (image.getWidth(), 1048);
    EXPECT_EQ (image.getHeight(), 213);
    // The settings lie left of the step area, which begins at x = 329.
    EXPECT_FALSE (isUniform (image, { 0, 0, 320, 213 }));
    EXPECT_FALSE (isUniform (image, page().getStepArea().getBounds()));
    EXPECT_GT (countPixels (image, quarn::getThemeColour ("highlight"), 8, page().getStepArea().getBounds()), 20);

    choose (tune);
    // Only writes the picture of the tune layer; nothing in it is checked.
    writeSnapshot (host->parent, "arpeggiator-page-tune");
}
