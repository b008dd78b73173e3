/*
 * Checks the LFO and transform panels at the size they have on the modulation page: the swap
 * between free and synced rate knobs, the curve editor with its preset browser, the markers for
 * incoming MIDI, and the drawing. Panels are mostly built in a host, laid out by a shared helper
 * and worked through a mouse driver on the host's parent. Parameter changes from the test's own
 * thread are checked at once, and one from another thread after pumping the message loop.
 */
#include "CurveChecks.h"
#include "PanelHost.h"
#include "support/UiSnapshot.h"
#include "ui/panels/LfoPanel.h"
#include "ui/panels/TransformPanel.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;

namespace
{
// The panels as the modulation page lays them out: half its 1150 width, below its 70-pixel tiles,
// scaled from its height of 236.
constexpr int pageWidth = 575, pageHeight = 166, pageReference = 236;
// The source row passed to V2Transform along with the label RAND.
constexpr int randomSource = 8;

template <typename Panel>
void layOutAsOnThePage (Panel& panel)
{
    // Has to be in place before the layout, which scales from it.
    panel.referenceHeight = pageReference;
    panel.setBounds (0, 0, pageWidth, pageHeight);
    // The hosts already create their panels at this size, so setBounds alone changes nothing and
    // calls no layout. Without this call the new reference height would have no effect.
    panel.resized();
}

using KnobPair = std::pair<quarn::V2ParameterKnob*, quarn::V2ParameterKnob*>;

// The parameter of the rate knob that shows; both sit in one place.
juce::String shownRate (KnobPair knobs)
{
    EXPECT_EQ (knobs.first->getBounds(), knobs.second->getBounds());
    // Exactly one of the two may be visible. Both or neither fails here, whichever name is
    // returned.
    EXPECT_NE (knobs.first->isVisible(), knobs.second->isVisible());
    return knobs.first->isVisible() ? knobs.first->getParameterId() : knobs.second->getParameterId();
}
} // namespace

namespace
{
struct ModulationPanels : ::testing::Test
{
    EditorHarness h;

    // Turns the parameter's normalised 0 to 1 value into its own range.
    float plain (const juce::String& id) { return param (h.processor(), id).convertFrom0to1 (param (h.processor(), id).getValue()); }
};
} // namespace

TEST_F (ModulationPanels, SyncSwapsTheRateKnobsInPlaceAlsoWhenAnotherThreadAutomatesIt)
{
    // Indices count from 0, so 1 is the panel of LFO2.
    PanelHost<quarn::V2Lfo> lfo (h, pageWidth, pageHeight, 1);
    PanelHost<quarn::V2Transform> random (h, pageWidth, pageHeight, randomSource, juce::String ("RAND"), juce::String ("modTransform"), true);
    layOutAsOnThePage (*lfo);
    layOutAsOnThePage (*random);
    // Each host has its own parent, and a driver works in the coordinates of just one.
    UiDriver ui (lfo.parent), randomUi (random.parent);

    struct Case
    {
        const char* sync;
        const char* freeRate;
        const char* syncedRate;
        // V2Lfo returns its knobs and buttons by reference and V2Transform by pointer. These
        // functions bring both to one form, with the free rate first in the pair and the synced
        // one second.
        std::function<KnobPair()> knobs;
        std::function<quarn::V2ParameterButton&()> button;
        UiDriver& driver;
    };
    const Case cases[] {
        { "LFO2 sync", "LFO2 freq", "LFO2 freq sync", [&] { return KnobPair (&lfo->getRateKnob(), &lfo->getSyncRateKnob()); },
          [&]() -> quarn::V2ParameterButton& { return lfo->getSyncButton(); }, ui },
        { "MM sync", "MM freq", "MM freq sync",
          [&] { return KnobPair (random->getRateKnob(), random->getSyncRateKnob()); },
          [&]() -> quarn::V2ParameterButton& { return *random->getSyncButton(); }, randomUi },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sync);
        EXPECT_EQ (shownRate (c.knobs()), c.freeRate);

        // Goes through the button itself, so the click has to reach both the parameter and the
        // knobs.
        c.driver.click (c.driver.centreOf (c.button()));
        EXPECT_EQ (plain (c.sync), 1.0f);
        EXPECT_EQ (shownRate (c.knobs()), c.syncedRate);

        // Stands for a host automating the parameter from a thread that must not touch components.
        std::thread host ([&] { setPlain (h.processor(), c.sync, 0.0f); });
        host.join();
        // The swap arrives through the message loop, so the test pumps until the free knob, first
        // in the pair, is back.
        EXPECT_TRUE (UiDriver::pumpUntil ([&] { return c.knobs().first->isVisible(); }, 2000));
        EXPECT_EQ (shownRate (c.knobs()), c.freeRate);
        EXPECT_FALSE (c.button().getToggleState()) << "the toggle follows its parameter";

        // On the test's own thread the swap happens within the call, without pumping.
        setPlain (h.processor(), c.sync, 1.0f);
        EXPECT_EQ (shownRate (c.knobs()), c.syncedRate);
        setPlain (h.processor(), c.sync, 0.0f);
    }

    // A panel built while sync is on starts with the synced knob.
    setPlain (h.processor(), "LFO3 sync", 1.0f);
    // No parameter changes after this panel is built, so its constructor has to read the current
    // sync state itself.
    PanelHost<quarn::V2Lfo> synced (h, pageWidth, pageHeight, 2);
    EXPECT_EQ (shownRate ({ &synced->getRateKnob(), &synced->getSyncRateKnob() }), "LFO3 freq sync");
    EXPECT_TRUE (synced->getSyncButton().getToggleState());
}

TEST_F (ModulationPanels, ARateChangeReloadsTheLfoCurve)
{
    PanelHost<quarn::V2Lfo> lfo (h, pageWidth, pageHeight, 0);
    layOutAsOnThePage (*lfo);
    auto& editor = lfo->getCurveEditor();

    // The engine's cycle changes behind the panel's back; the next rate change shows it.
    for (const char* id : { "LFO1 freq", "LFO1 freq sync" })
    {
        // Set anew in each round, as the round before leaves the triangle in the editor.
        editor.setCurve (quarn::PresetManager::loadCurve ("Defaults", "Sine"));
        h.processor().setLfoCurve (0, quarn::PresetManager::loadCurve ("Defaults", "Triangle"));
        // Still the sine's four segments, which shows that the processor's new curve has not
        // reached the editor by itself. The triangle has two.
        ASSERT_EQ (editor.getSegments().size(), 4u);
        // Picks a value on the other side of 0.5 from the current one, so the write is a real
        // change whatever the default is.
        setPlain (h.processor(), id, plain (id) > 0.5f ? 0.25f : 0.75f);
        EXPECT_EQ (editor.getSegments().size(), 2u) << id;
    }
}

TEST_F (ModulationPanels, TheCurveToggleOpensTheBrowserOverTheCurveAndHidingClosesIt)
{
    PanelHost<quarn::V2Lfo> lfo (h, pageWidth, pageHeight, 0);
    PanelHost<quarn::V2Transform> velocity (h, pageWidth, pageHeight, 10, juce::String ("VEL"), juce::String ("modTransform"), false);
    layOutAsOnThePage (*lfo);
    layOutAsOnThePage (*velocity);

    // Generic because the two panels share these accessors but are different types.
    const auto check = [] (auto& panel, auto& editor, UiDriver& ui) {
        auto& browser = panel.getCurvePresets();
        EXPECT_FALSE (browser.isVisible());
        // Moves a point first, so the curve on offer for saving differs from the one the panel
        // started with.
        ui.drag (ui.pointIn (editor, editor.pointPosition (1)), ui.pointIn (editor, editor.pointPosition (1).translated (12, 0)));
        // A copy, so later changes in the editor can't alter what the browser is compared with.
        const auto edited = editor.getSegments();

        ui.click (ui.centreOf (panel.getCurveButton()));
        EXPECT_TRUE (browser.isVisible());
        // The browser covers the curve exactly and leaves the panel's other controls in reach.
        EXPECT_EQ (browser.getBounds(), editor.getBounds());
        EXPECT_EQ (browser.getCurveToSave(), edited) << "Save offers the edited curve";
        EXPECT_EQ (browser.accentColour, panel.accentColour);

        ui.click (ui.centreOf (panel.getCurveButton()));
        EXPECT_FALSE (browser.isVisible());

        ui.click (ui.centreOf (panel.getCurveButton()));
        // Hiding has to close the browser and also reset the toggle. Otherwise the panel would
        // come back with a button that disagrees with what is shown.
        panel.setVisible (false);
        panel.setVisible (true);
        EXPECT_FALSE (browser.isVisible());
        EXPECT_FALSE (panel.getCurveButton().getToggleState());
    };
    UiDriver lfoUi (lfo.parent), velocityUi (velocity.parent);
    check (*lfo, lfo->getCurveEditor(), lfoUi);
    check (*velocity, velocity->getCurveEditor(), velocityUi);
}

TEST_F (ModulationPanels, TransformMarkersFollowTheirSourcesInput)
{
    using juce::MidiMessage;
    struct Live
    {
        // The channel counts from 0, one less than in the message. The key is the note for
        // velocity and the controller number for controllers, but a fixed 208 for PRES and 160 for
        // AT.
        int channel, key, value;
        // Needed to compare whole vectors of markers.
        bool operator== (const Live&) const = default;
    };
    struct Case
    {
        const char* label;
        std::vector<MidiMessage> messages;
        // The markers left after all messages, in ascending order of channel.
        std::vector<Live> shown;
    };

    // The cast selects JUCE's integer velocity overload, since a plain int would be ambiguous
    // between that and the float one.
    const auto on = [] (int ch, int note, int velocity) { return MidiMessage::noteOn (ch, note, (juce::uint8) velocity); };
    const auto off = [] (int ch, int note, int velocity) { return MidiMessage::noteOff (ch, note, (juce::uint8) velocity); };
    const auto cc = [] (int ch, int number, int value) { return MidiMessage::controllerEvent (ch, number, value); };
    const auto pressure = [] (int ch, int value) { return MidiMessage::channelPressureChange (ch, value); };
    const auto aftertouch = [] (int ch, int note, int value) { return MidiMessage::aftertouchChange (ch, note, value); };

    // A velocity marker goes with its note. Pressure, aftertouch and slide go with a note-off on
    // their channel, whatever its note, and a note-on with velocity 0 counts as one: AT on note 60
    // is cleared by note 61. The mod wheel survives a note-off and shows only its newest value, 90
    // after 10. Controller 120 clears markers on other channels too, as from channel 9 to channel
    // 1, and later input shows again. The last five sources show no marker for the input they get
    // here.
    const std::vector<Case> cases {
        { "VEL", { on (1, 60, 100), on (2, 64, 30) }, { { 0, 60, 100 }, { 1, 64, 30 } } },
        { "VEL", { on (1, 60, 100), off (1, 60, 20) }, {} },
        { "VEL", { on (1, 60, 100), on (1, 60, 0) }, {} },
        { "R.VEL", { on (1, 60, 100), off (1, 60, 90) }, {} },
        { "PRES", { pressure (3, 77) }, { { 2, 208, 77 } } },
        { "PRES", { pressure (3, 77), off (3, 50, 0) }, {} },
        { "PRES", { pressure (3, 77), off (4, 50, 0) }, { { 2, 208, 77 } } },
        { "AT", { aftertouch (5, 60, 44) }, { { 4, 160, 44 } } },
        { "AT", { aftertouch (5, 60, 44), on (5, 61, 0) }, {} },
        { "MW", { cc (1, 1, 10), cc (1, 1, 90), cc (2, 7, 5) }, { { 0, 1, 90 } } },
        { "MW", { cc (1, 1, 90), off (1, 60, 0) }, { { 0, 1, 90 } } },
        { "VOL", { cc (16, 7, 127) }, { { 15, 7, 127 } } },
        { "EXPR", { cc (1, 11, 64), cc (1, 1, 3) }, { { 0, 11, 64 } } },
        { "SLIDE", { cc (2, 74, 33) }, { { 1, 74, 33 } } },
        { "SLIDE", { cc (2, 74, 33), off (2, 40, 0) }, {} },
        { "CC14", { cc (1, 14, 1), cc (1, 15, 2) }, { { 0, 14, 1 } } },
        { "CC15", { cc (1, 15, 2) }, { { 0, 15, 2 } } },
        { "CC16", { cc (1, 16, 3) }, { { 0, 16, 3 } } },
        { "CC17", { cc (1, 17, 4), cc (1, 14, 4) }, { { 0, 17, 4 } } },
        { "CC17", { cc (1, 17, 4), cc (9, 120, 0) }, {} },
        { "MW", { cc (1, 1, 4), cc (1, 120, 0), cc (1, 1, 6) }, { { 0, 1, 6 } } },
        { "LFO 1", { on (1, 60, 100), cc (1, 1, 9) }, {} },
        { "EG 2", { on (1, 60, 100) }, {} },
        { "RAND", { pressure (1, 50) }, {} },
        { "NOTE", { on (1, 60, 100) }, {} },
        { "PB", { MidiMessage::pitchWheel (1, 9000) }, {} },
    };

    const auto& labels = quarn::ParameterChoices::modSourceShortNames;
    for (const auto& c : cases)
    {
        // The label's place in the list is the source row the panel is built with. A label not
        // found gives the list's size, which the check below catches before a panel is made.
        const int row = (int) (std::find (labels.begin(), labels.end(), std::string (c.label)) - labels.begin());
        ASSERT_LT (row, (int) labels.size()) << c.label;
        SCOPED_TRACE (c.label);
        auto panel = h.makePanel<quarn::V2Transform> (pageWidth, pageHeight, row, juce::String (c.label), juce::String ("modTransform"), false);

        // As the editor delivers them: every panel hears every message.
        h.editor->callListeners ([&] (TavorineAudioProcessorEditor::Listener& l) {
            // Passes the messages only to the panel under test. It has to be registered with the
            // editor as a listener, or nothing arrives and the cases that expect markers fail.
            if (&l == panel.get())
                l.midiMessagesReceived (c.messages);
        });

        std::vector<Live> shown;
        const auto& table = panel->getCurveEditor().getLiveInputs();
        for (int k = 0; k < table.activeCount; ++k)
        {
            // As in the envelope's table, order holds the indices of the slots in use.
            const auto& slot = table.slots[table.order[k]];
            shown.push_back ({ slot.channel, slot.note, (int) slot.value });
        }
        // The table's own order is not under test, so the markers are sorted to match the expected
        // lists.
        std::sort (shown.begin(), shown.end(), [] (const Live& a, const Live& b) { return a.channel < b.channel; });
        EXPECT_EQ (shown, c.shown);
    }
}

TEST_F (ModulationPanels, PanelsRenderAtThePagesSizes)
{
    PanelHost<quarn::V2Transform> random (h, pageWidth, pageHeight, randomSource, juce::String ("RAND"), juce::String ("modTransform"), true);
    PanelHost<quarn::V2Lfo> lfo (h, pageWidth, pageHeight, 0);
    layOutAsOnThePage (*random);
    layOutAsOnThePage (*lfo);

    const auto image = writeSnapshot (*random, "panel-transform-rand");

    EXPECT_FALSE (isUniform (image));
    // Counted inside the curve's bounds, so controls drawn in the same colour can't make up for a
    // missing curve.
    EXPECT_GT (countPixels (image, quarn::getThemeColour ("modTransform"), 8, random->getCurveEditor().getBounds()), 200);
    // The casts give the list one common type, as its members are of different classes.
    for (auto* child : { static_cast<juce::Component*> (random->getRateKnob()), static_cast<juce::Component*> (random->getSyncButton()),
                         static_cast<juce::Component*> (&random->getCurveButton()), static_cast<juce::Component*> (random->titleLabel.get()) })
    {
        // Each control must fit inside the panel and leave the curve free, which is tight at a
        // height of 166.
        EXPECT_TRUE (random->getLocalBounds().contains (child->getBounds())) << child->getName();
        EXPECT_FALSE (child->getBounds().intersects (random->getCurveEditor().getBounds())) << child->getName();
    }

    const auto lfoImage = writeSnapshot (*lfo, "panel-lfo1");
    EXPECT_FALSE (isUniform (lfoImage));
    EXPECT_GT (countPixels (lfoImage, quarn::getThemeColour ("lfo"), 8, lfo->getCurveEditor().getBounds()), 200);
    // The synced rate knob is left out, since it shares its bounds with the free one.
    for (auto* child : { static_cast<juce::Component*> (&lfo->getRateKnob()), static_cast<juce::Component*> (&lfo->getSyncButton()),
                         static_cast<juce::Component*> (&lfo->getResetButton()), static_cast<juce::Component*> (&lfo->getCurveButton()) })
    {
        EXPECT_TRUE (lfo->getLocalBounds().contains (child->getBounds())) << child->getName();
        EXPECT_FALSE (child->getBounds().intersects (lfo->getCurveEditor().getBounds())) << child->getName();
    }

    UiDriver ui (lfo.parent);
    // Opens the browser over the curve so that the last image shows it in place.
    ui.click (ui.centreOf (lfo->getCurveButton()));
    const auto browserImage = writeSnapshot (*lfo, "panel-lfo1-curve-presets");
    EXPECT_FALSE (isUniform (browserImage, lfo->getCurvePresets().getBounds()));
}
