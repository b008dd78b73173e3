/*
 * Exercises the arrow button, preset selector, list control, parameter ranges and octave stepper
 * by sending simulated mouse and key input and comparing button texts, pixels, host notifications
 * and undo steps with fixed values. Most tests follow one path: set a parameter, build a control
 * over it, click, drag or type, then read back both the parameter and the text shown. The fixtures
 * supply the processor and editor; the controls that need neither are built alone after the colour
 * theme. A HostRecorder is created after the starting value is written, so its counts cover just
 * the action under test. Pumping between actions matters because undo steps and some loads settle
 * later than the click.
 */
#include "content/ContentFolders.h"
#include "core/ParameterChoices.h"
#include "support/EditorHarness.h"
#include "support/SampleSetFixtures.h"
#include "support/SourceSlotChecks.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/CustomArrowButton.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/ParameterRange.h"
#include "ui/toolkit/PresetRange.h"
#include "ui/toolkit/RangeControl.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumivane::test;
using quarn::getThemeColour;

namespace
{
// A plain copy of one menu item, so a test can index and compare entries after the iteration has
// moved on.
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
};

// Walks the top level of the menu in display order; submenus are not entered, and a separator
// would count as an entry. The menu has to be built first, which is why callers run buildMenu()
// before this.
std::vector<MenuEntry> entriesOf (juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
        entries.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });
    return entries;
}

// The extent of the bright (chevron) pixels in the top and bottom quarter of their rows, and in
// the left and right quarter of their columns.
struct ChevronShape
{
    juce::Rectangle<int> bounds;
    // Each extent is the distance between the outermost bright pixels, one less than the number of
    // pixels spanned: pixels 10 to 14 give 4 and a single pixel gives 0.
    int topRowsWidth = 0, bottomRowsWidth = 0, leftColumnsHeight = 0, rightColumnsHeight = 0;
};

// Finds the box around all bright pixels first, then measures how far they spread within the
// strips along its four edges. Comparing opposite strips shows which way a chevron points, because
// its tip spreads less than its open end. It relies on a light chevron over a darker button: a
// background brighter than 0.8 would be counted as part of the shape.
ChevronShape shapeOf (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto bright = [&] (int x, int y) { return data.getPixelColour (x, y).getBrightness() > 0.8f; };

    ChevronShape shape;
    // The first bright pixel has to replace the empty box instead of joining it, so that the
    // origin does not count as part of the shape.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (bright (x, y))
                shape.bounds = shape.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                      : shape.bounds.getUnion ({ x, y, 1, 1 });

    const auto r = shape.bounds;
    // With rows true, a runs over rows and b over columns; otherwise the two swap roles. Only b is
    // tracked, so the result is the spread along the strip, not across it.
    const auto extent = [&] (bool rows, int from, int to) {
        // The start values lie outside the box on both sides, so the first bright pixel sets lo
        // and hi together. A strip without bright pixels returns a large negative number.
        int lo = 1 << 20, hi = -1;
        for (int a = from; a < to; ++a)
            for (int b = rows ? r.getX() : r.getY(); b < (rows ? r.getRight() : r.getBottom()); ++b)
                if (rows ? bright (b, a) : bright (a, b))
                {
                    lo = juce::jmin (lo, b);
                    hi = juce::jmax (hi, b);
                }
        return hi - lo;
    };
    // A quarter of a box under four pixels rounds down to 0, so at least one row or column is
    // always measured. A box 16 pixels high gives strips of 4 rows.
    const int qh = juce::jmax (1, r.getHeight() / 4), qw = juce::jmax (1, r.getWidth() / 4);
    shape.topRowsWidth = extent (true, r.getY(), r.getY() + qh);
    shape.bottomRowsWidth = extent (true, r.getBottom() - qh, r.getBottom());
    shape.leftColumnsHeight = extent (false, r.getX(), r.getX() + qw);
    shape.rightColumnsHeight = extent (false, r.getRight() - qw, r.getRight());
    return shape;
}

// GoogleTest builds this fixture anew for each test, so parameter values, undo history and the
// editor do not carry over from one test's harness to the next.
struct Steppers : ::testing::Test
{
    EditorHarness h;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return param (h.processor(), id); }
    // getValue() is normalised to 0..1; converting it gives the units the tests are written in,
    // such as 12 for "bendup" or 2 for the third entry of a choice.
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    // Builds a range with step arrows over the harness's processor. Labels, when given, replace
    // the parameter's own texts. The range refers to the harness, so it must be destroyed first,
    // which holds for a local variable in a test body.
    std::unique_ptr<quarn::V2ParameterRange> makeRange (const juce::String& id, bool useMenu, juce::StringArray labels = {})
    {
        auto range = std::make_unique<quarn::V2ParameterRange> (h.editor.get(), &h.processor(), id, quarn::V2ParameterRange::withArrows,
                                                                getThemeColour ("source4"), useMenu, nullptr, labels);
        // The tests click at button centres, so the range needs a size before it is driven. At 150
        // by 20 the value button gets 110 pixels and each arrow 20.
        range->setSize (150, 20);
        return range;
    }

    // Writes and settles, so that the tree has filed the change before the next undo step.
    void set (const juce::String& id, float value)
    {
        setPlain (h.processor(), id, value);
        UiDriver::pump (80);
    }
};
} // namespace

//==============================================================================
TEST (ArrowButton, TheChevronPointsItsWayInsideTwentyFiveToSixtyFivePercentOfTheButton)
{
    // Tests that create no harness build the theme themselves, before the first colour is looked
    // up.
    quarn::buildColourTheme();
    struct Case
    {
        float direction;
        const char* name;
    };
    // Directions are fractions of a turn, starting at left and going clockwise: 0.25 is up, 0.5
    // right and 0.75 down.
    for (const auto& c : { Case { 0.0f, "left" }, Case { 0.25f, "up" }, Case { 0.5f, "right" }, Case { 0.75f, "down" } })
    {
        SCOPED_TRACE (c.name);
        quarn::V2CustomArrowButton arrow ("arrow", c.direction, getThemeColour ("text"), getThemeColour ("buttonOn"));
        arrow.setSize (40, 40);
        const auto image = writeSnapshot (arrow, juce::String ("arrow-") + c.name);
        // The corner lies outside the chevron, so it shows the resting background; the colour
        // passed as "buttonOn" must not appear until the arrow is held.
        EXPECT_EQ (image.getPixelAt (1, 1), getThemeColour ("buttonOff"));

        const auto shape = shapeOf (image);
        // On a 40 pixel button, 25 to 65 percent is 10 to 26. The limits of 8 and 28 leave two
        // pixels on each side for stroke width and smoothing, while the minimum of 12 keeps a
        // chevron that is far too small from passing.
        EXPECT_GE (shape.bounds.getX(), 8);
        EXPECT_GE (shape.bounds.getY(), 8);
        EXPECT_LE (shape.bounds.getRight(), 28);
        EXPECT_LE (shape.bounds.getBottom(), 28);
        EXPECT_GE (shape.bounds.getWidth(), 12);
        EXPECT_GE (shape.bounds.getHeight(), 12);

        // The tip is narrow, the open end wide.
        switch ((int) (c.direction * 4.0f))
        {
            case 0: EXPECT_LT (shape.leftColumnsHeight, shape.rightColumnsHeight); break;
            case 1: EXPECT_LT (shape.topRowsWidth, shape.bottomRowsWidth); break;
            case 2: EXPECT_GT (shape.leftColumnsHeight, shape.rightColumnsHeight); break;
            default: EXPECT_GT (shape.topRowsWidth, shape.bottomRowsWidth); break;
        }
    }
}

TEST (ArrowButton, AHeldArrowFillsWithItsPressedColourAndReturnsToButtonOff)
{
    quarn::buildColourTheme();
    int clicks = 0;
    quarn::V2CustomArrowButton arrow ("up", 0.5f, getThemeColour ("text"), getThemeColour ("buttonOn"));
    arrow.onClick = [&] { ++clicks; };
    arrow.setSize (30, 30);

    UiDriver ui (arrow);
    ui.press ({ 3.0f, 3.0f });
    // The pixel is near the bottom left corner, clear of the chevron, so it samples the fill
    // alone. The snapshot has to be taken between press and release, while the button is still
    // down.
    EXPECT_EQ (arrow.createComponentSnapshot (arrow.getLocalBounds()).getPixelAt (2, 28), getThemeColour ("buttonOn"));
    ui.release();
    UiDriver::pump (5);
    EXPECT_EQ (arrow.createComponentSnapshot (arrow.getLocalBounds()).getPixelAt (2, 28), getThemeColour ("buttonOff"));
    // Press and release together make one click; the snapshots in between add none.
    EXPECT_EQ (clicks, 1);
}

//==============================================================================
namespace
{
// Writes a minimal preset with one parameter into the factory folder, so "Bass" and "Alpha" become
// Sarvik/Bass/Alpha.lumivane2preset. Name and category go into the XML unescaped and must not
// contain quotes, ampersands or angle brackets.
juce::File writePreset (const juce::String& category, const juce::String& name)
{
    const auto file = quarn::ContentFolders::getFactoryPresetsFolder().getChildFile ("Sarvik/" + category + "/" + name + ".lumivane2preset");
    // The category folder may not exist yet, and writing the file does not create it.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<lumivane2_preset version=\"1.0\" name=\"" + name + "\" category=\"" + category
                          + "\"><param id=\"MASTER level\" value=\"-3.00 dB\"/></lumivane2_preset>");
    return file;
}

// A factory bank of two presets, "Alpha" (program 0) and "Beta" (program 1); the first loads
// when the editor opens.
struct PresetSelector : ::testing::Test
{
    // The content has to be on disk before the harness is made, because opening the editor loads
    // the first preset. The roots are cleared first so that programs 0 and 1 are the two presets
    // written here.
    PresetSelector()
    {
        InstallableFactoryContent::clearRoots();
        reinstallFactorySine();
        writePreset ("Bass", "Alpha");
        writePreset ("Leads", "Beta");
        harness = std::make_unique<EditorHarness>();
        selector = harness->makePanel<quarn::V2PresetRange> (200, 24);
        // The selector is registered by hand, so that it hears of a loaded preset and can change
        // its name; the destructor must undo this.
        manager().addListener (selector.get());
    }

    // Tears down in reverse: the selector leaves the manager's listeners before it is deleted, and
    // both go before the harness that owns the processor and its manager. Only then is the preset
    // bank removed and the factory sine put back for the tests that follow.
    ~PresetSelector() override
    {
        manager().removeListener (selector.get());
        selector.reset();
        harness.reset();
        InstallableFactoryContent::clearRoots();
        reinstallFactorySine();
    }

    quarn::PresetManager& manager() { return harness->processor().getPresetManager(); }

    std::unique_ptr<EditorHarness> harness;
    // Declared after the harness so that member destruction, too, would delete the selector first.
    std::unique_ptr<quarn::V2PresetRange> selector;
};
} // namespace

TEST_F (PresetSelector, TheNameTakesTheWidthLessTwoTenthsAndTheArrowsATenthEach)
{
    // At a width of 200 a tenth is 20. The name covers 0 to 158 and the arrows start at 159 and
    // 180, which leaves a one pixel gap before each arrow.
    EXPECT_EQ (selector->getNameButton().getBounds(), juce::Rectangle<int> (0, 0, 158, 24));
    EXPECT_EQ (selector->getPreviousButton().getBounds(), juce::Rectangle<int> (159, 0, 20, 24));
    EXPECT_EQ (selector->getNextButton().getBounds(), juce::Rectangle<int> (180, 0, 20, 24));
    EXPECT_EQ (selector->getNameButton().getButtonText(), "Alpha");

    const auto image = writeSnapshot (*selector, "preset-selector-200");
    EXPECT_EQ (image.getWidth(), 200);
    EXPECT_EQ (image.getHeight(), 24);
    // A name area of one flat colour would mean that no text was drawn.
    EXPECT_FALSE (isUniform (image, { 0, 0, 158, 24 }));
}

TEST_F (PresetSelector, TheArrowsStepThroughTheBankAndStopAtItsEnds)
{
    ASSERT_EQ (harness->processor().getCurrentProgram(), 0);
    UiDriver ui (*selector);

    // Program 0 is the lower end, so the previous arrow must not wrap round to "Beta".
    ui.click (ui.centreOf (selector->getPreviousButton()));
    UiDriver::pump (50);
    EXPECT_EQ (harness->processor().getCurrentProgram(), 0);
    EXPECT_EQ (manager().getCurrentPresetName(), "Alpha");

    ui.click (ui.centreOf (selector->getNextButton()));
    // The load may finish after the click returns, so this waits for the name. It is an assertion
    // that ends the test because the later checks all start from "Beta".
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return manager().getCurrentPresetName() == "Beta"; }));
    EXPECT_EQ (harness->processor().getCurrentProgram(), 1);
    EXPECT_EQ (selector->getNameButton().getButtonText(), "Beta");

    // Past the last program nothing loads and the name stays.
    ui.click (ui.centreOf (selector->getNextButton()));
    UiDriver::pump (50);
    EXPECT_EQ (harness->processor().getCurrentProgram(), 1);
    EXPECT_EQ (selector->getNameButton().getButtonText(), "Beta");

    // A held arrow fills with "buttonOn".
    ui.press (ui.centreOf (selector->getPreviousButton()));
    // The previous arrow starts at x 159, so (160, 22) falls just inside its bottom left corner,
    // beside the chevron.
    EXPECT_EQ (selector->createComponentSnapshot (selector->getLocalBounds()).getPixelAt (160, 22), getThemeColour ("buttonOn"));
    ui.release();
    UiDriver::pump (5);
    EXPECT_EQ (selector->createComponentSnapshot (selector->getLocalBounds()).getPixelAt (160, 22), getThemeColour ("buttonOff"));
}

TEST_F (PresetSelector, ANameChangedWithoutALoadShowsAtTheNextTick)
{
    // A state restore records the name and tells no listener.
    auto document = juce::parseXML ("<lumivane2_preset version=\"1.0\" name=\"Gamma\" category=\"Pads\"/>");
    ASSERT_NE (document, nullptr);
    manager().loadPreset (*document);
    ASSERT_EQ (manager().getCurrentPresetName(), "Gamma");
    // The old name still showing proves that no notification arrived; without this check the tick
    // below could pass without having done anything.
    EXPECT_EQ (selector->getNameButton().getButtonText(), "Alpha");

    // Called directly instead of waiting for the timer, so the result does not depend on timing.
    selector->timerCallback();
    EXPECT_EQ (selector->getNameButton().getButtonText(), "Gamma");
    EXPECT_TRUE (selector->isTimerRunning());
    // The integer division matches what juce::Timer::startTimerHz does with a frequency.
    EXPECT_EQ (selector->getTimerInterval(), 1000 / quarn::V2PresetRange::refreshHz);
}

TEST_F (PresetSelector, ClickingTheNameFlipsItsStateAndCallsTheOwner)
{
    int calls = 0;
    bool stateSeen = false;
    // The state is read inside the callback because its order matters to an owner: the button has
    // already flipped when the call arrives, so the first click reports true and the second leaves
    // it false.
    selector->onNameClicked = [&] {
        ++calls;
        stateSeen = selector->getNameButton().getToggleState();
    };
    EXPECT_FALSE (selector->getNameButton().getToggleState());

    UiDriver ui (*selector);
    ui.click (ui.centreOf (selector->getNameButton()));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (stateSeen);
    ui.click (ui.centreOf (selector->getNameButton()));
    EXPECT_EQ (calls, 2);
    EXPECT_FALSE (selector->getNameButton().getToggleState());
}

//==============================================================================
TEST (PlainRange, AChoiceShowsItsItemAndCallsOnChangeEvenWhenAlreadySelected)
{
    quarn::buildColourTheme();
    quarn::V2RangeControl control (nullptr, { "Sine", "Saw", "Square" }, {}, getThemeColour ("buttonOn"));
    control.setSize (120, 20);
    // Of 120 pixels the value button takes 98 and the square menu button 20, which leaves two free
    // at the right edge.
    EXPECT_EQ (control.getValueButton().getBounds(), juce::Rectangle<int> (0, 0, 98, 20));
    EXPECT_EQ (control.getMenuButton().getBounds(), juce::Rectangle<int> (98, 0, 20, 20));
    EXPECT_EQ (control.getValueButton().getButtonText(), "Sine");

    std::vector<float> changes;
    control.onChange = [&] (float index) { changes.push_back (index); };

    // Setting the index from code changes the text but stays silent; only a menu choice calls
    // onChange.
    control.setSelectedIndex (2);
    EXPECT_EQ (control.getValueButton().getButtonText(), "Square");
    EXPECT_TRUE (changes.empty());

    control.buildMenu();
    const auto entries = entriesOf (control.getMenu());
    ASSERT_EQ (entries.size(), 3u);
    // Menu ids are the index plus one, because JUCE reports 0 for a menu closed without a choice.
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[2].text, "Square");
    EXPECT_FALSE (entries[0].ticked);
    EXPECT_TRUE (entries[2].ticked);

    // Id 2 is index 1, "Saw". The second, identical choice must be reported again, so changes
    // holds 1 twice.
    control.menuItemChosen (2);
    control.menuItemChosen (2);
    EXPECT_EQ (changes, (std::vector<float> { 1.0f, 1.0f }));
    EXPECT_EQ (control.getValueButton().getButtonText(), "Saw");

    // Dismissed.
    control.menuItemChosen (0);
    EXPECT_EQ (changes.size(), 2u);
    EXPECT_EQ (control.getSelectedIndex(), 1);
}

// A fixed text turns the control into a list of actions: id 2 still reports index 1, but the
// button keeps "Add Dest" and the menu shows no entry as current.
TEST (PlainRange, AFixedTextStaysAndTicksNothing)
{
    quarn::buildColourTheme();
    quarn::V2RangeControl control (nullptr, { "Pitch", "Cutoff" }, "Add Dest", getThemeColour ("buttonOn"));
    control.setSize (120, 20);
    float chosen = -1.0f;
    control.onChange = [&] (float index) { chosen = index; };

    control.menuItemChosen (2);
    EXPECT_EQ (chosen, 1.0f);
    EXPECT_EQ (control.getValueButton().getButtonText(), "Add Dest");
    control.buildMenu();
    for (const auto& entry : entriesOf (control.getMenu()))
        EXPECT_FALSE (entry.ticked) << entry.text;

    writeSnapshot (control, "plain-range-fixed-text");
}

//==============================================================================
TEST_F (Steppers, AtTheStartThePreviousArrowWritesTheStartAgainWithoutAStep)
{
    // A previous click at the lower limit still writes 0 inside a complete gesture and calls
    // onValueChange, so the host sees one change. onStep stays silent because the value did not
    // move; the next arrow, from 0 to 1, does call it.
    set ("bendup", 0.0f);
    auto range = makeRange ("bendup", false);
    int steps = 0;
    std::vector<float> values;
    range->onStep = [&] { ++steps; };
    range->onValueChange = [&] (float v) { values.push_back (v); };

    HostRecorder host (h.processor());
    UiDriver ui (*range);
    ui.click (ui.centreOf (range->getPreviousButton()));
    EXPECT_EQ (plain ("bendup"), 0.0f);
    EXPECT_EQ (steps, 0);
    EXPECT_EQ (values, (std::vector<float> { 0.0f }));
    EXPECT_EQ (host.changes (indexOf ("bendup")), 1);
    EXPECT_EQ (host.gestureBegins (indexOf ("bendup")), 1);
    EXPECT_EQ (host.gestureEnds (indexOf ("bendup")), 1);

    ui.click (ui.centreOf (range->getNextButton()));
    EXPECT_EQ (plain ("bendup"), 1.0f);
    EXPECT_EQ (steps, 1);
    EXPECT_EQ (range->getValueButton().getButtonText(), "1");
}

TEST_F (Steppers, ChoiceListsReachTheirLastEntryAndNumericRangesStopBeforeTheirEnd)
{
    struct Case
    {
        const char* id;
        float start;
        float last;
        const char* lastText;
    };
    // Five clicks are more than any case needs, so the surplus ones press against the limit. "ARP
    // direction" goes 3, 4, 5 and stays at 5, the last of its six entries, and "bendup" goes 94,
    // 95, 96 and stays.
    for (const auto& c : { Case { "ARP direction", 3.0f, 5.0f, "Chord" }, Case { "polyphony", 0.0f, 1.0f, "poly" },
                           Case { "bendup", 94.0f, 96.0f, "96" }, Case { "ARP length", 14.0f, 16.0f, "16" } })
    {
        SCOPED_TRACE (c.id);
        set (c.id, c.start);
        auto range = makeRange (c.id, true);
        UiDriver ui (*range);
        for (int i = 0; i < 5; ++i)
            ui.click (ui.centreOf (range->getNextButton()));
        EXPECT_EQ (plain (c.id), c.last);
        EXPECT_EQ (range->getValueButton().getButtonText(), c.lastText);
    }
}

TEST_F (Steppers, TheMenuListsEveryStepTicksTheCurrentOneAndEndsAtARepeatedText)
{
    set ("ARP direction", 2.0f);
    auto direction = makeRange ("ARP direction", true);
    direction->buildMenu();
    const auto entries = entriesOf (direction->getMenu());
    ASSERT_EQ (entries.size(), 6u);
    EXPECT_EQ (entries.front().text, "Up");
    EXPECT_EQ (entries.back().text, "Chord");
    // Six steps, 0 to 5, carry the ids 1 to 6.
    EXPECT_EQ (entries.back().id, 6);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i].ticked, i == 2) << i;

    // A menu choice is one undo step and one gesture.
    h.processor().getUndoManager().clearUndoHistory();
    HostRecorder host (h.processor());
    direction->menuItemChosen (6);
    EXPECT_EQ (plain ("ARP direction"), 5.0f);
    EXPECT_EQ (host.gestureBegins (indexOf ("ARP direction")), 1);
    UiDriver::pump (80);
    EXPECT_TRUE (h.undo());
    EXPECT_EQ (plain ("ARP direction"), 2.0f);

    // Dismissed: nothing is written.
    host.clear();
    direction->menuItemChosen (0);
    EXPECT_EQ (host.changesOfAnyParameter(), 0);
    EXPECT_EQ (plain ("ARP direction"), 2.0f);

    // The source slots' texts stop changing past the library's last source ("empty").
    auto slot = makeRange ("model1", true);
    slot->buildMenu();
    const auto sources = entriesOf (slot->getMenu());
    // At most one entry more than the library has sources: the first "empty" is listed, and the
    // list ends at its repetition.
    EXPECT_LE ((int) sources.size(), (int) quarn::ParameterChoices::sourceModelChoices.size() + 1);
}

TEST_F (Steppers, DragsStepByATenthOfTheValueButtonDecidedByTheHorizontalDirection)
{
    set ("bendup", 10.0f);
    auto range = makeRange ("bendup", false);
    range->setSize (250, 20); // value button 210 wide: threshold 21
    UiDriver ui (*range);
    const auto centre = ui.centreOf (range->getValueButton());

    HostRecorder host (h.processor());
    // 52.5 pixels are two and a half thresholds of 21, which makes two steps down, from 10 to 8.
    // The leftover half does not count, and each step is a gesture of its own, hence two begins.
    ui.drag (centre, centre.translated (-52.5f, 0.0f), 8);
    EXPECT_EQ (plain ("bendup"), 8.0f);
    EXPECT_EQ (host.gestureBegins (indexOf ("bendup")), 2);
    // The release after a drag step opens no entry. (Without a display the pointer has no screen
    // position, so a headless drag loses the button's "over" state: the release's click is made
    // here, as over a real button.)
    range->getValueButton().triggerClick();
    UiDriver::pump (20);
    EXPECT_FALSE (range->getEntryLabel().isBeingEdited());
    EXPECT_TRUE (range->getValueButton().isVisible());

    // Moving 25 pixels straight down passes the threshold once. The distance counts in any
    // direction but its horizontal part picks the sign, and a horizontal part of zero steps up,
    // from 8 to 9.
    ui.drag (centre, centre.translated (0.0f, 25.0f), 4);
    EXPECT_EQ (plain ("bendup"), 9.0f);

    // A press without a drag step opens the entry again.
    ui.click (centre);
    EXPECT_TRUE (range->getEntryLabel().isBeingEdited());
    EXPECT_FALSE (range->getValueButton().isVisible());
}

TEST_F (Steppers, TypedTextWritesItsLeadingNumberAndTextWithoutOneChangesNothing)
{
    set ("bendup", 10.0f);
    auto range = makeRange ("bendup", false);
    UiDriver ui (*range);
    h.processor().getUndoManager().clearUndoHistory();

    // Clicks the value to open the entry, types, and confirms with the newline; the pump lets each
    // entry become its own undo step. A failed assertion in here leaves only the lambda, not the
    // test.
    const auto typeIn = [&] (const juce::String& text) {
        ui.click (ui.centreOf (range->getValueButton()));
        ASSERT_TRUE (range->getEntryLabel().isBeingEdited());
        ui.type (text + "\n");
        UiDriver::pump (80);
    };

    typeIn ("12abc");
    EXPECT_EQ (plain ("bendup"), 12.0f);
    EXPECT_EQ (range->getValueButton().getButtonText(), "12");
    EXPECT_TRUE (range->getValueButton().isVisible());
    EXPECT_FALSE (range->getEntryLabel().isVisible());

    // Created after the first entry, so that the write of 12 is not counted against "abc".
    HostRecorder host (h.processor());
    typeIn ("abc");
    EXPECT_EQ (plain ("bendup"), 12.0f);
    EXPECT_EQ (host.changes (indexOf ("bendup")), 0);
    EXPECT_EQ (range->getValueButton().getButtonText(), "12");
    // The rejected text must not linger in the entry either; it goes back to the current value.
    EXPECT_EQ (range->getEntryLabel().getText(), "12");

    // Past the last step the value stops there.
    typeIn ("200");
    EXPECT_EQ (plain ("bendup"), 96.0f);

    // Two undos lead from 96 to 12 and then to 10, which also shows that "abc" left no undo step
    // between them.
    EXPECT_TRUE (h.undo());
    EXPECT_EQ (plain ("bendup"), 12.0f);
    EXPECT_TRUE (h.undo());
    EXPECT_EQ (plain ("bendup"), 10.0f);
}

TEST_F (Steppers, PathTextsShowTheirBaseNameAndChoiceEntriesShowWhole)
{
    set ("ARP direction", 0.0f);
    // One label for each of the six directions. "folder/name.ext" loses both folder and extension,
    // while "one/two/plain" has only folders to lose.
    auto labelled = makeRange ("ARP direction", false, { "folder/name.ext", "one/two/plain", "x", "y", "z", "w" });
    EXPECT_EQ (labelled->getValueButton().getButtonText(), "name");
    set ("ARP direction", 1.0f);
    EXPECT_EQ (labelled->getValueButton().getButtonText(), "plain");

    set ("ARP direction", 2.0f);
    // Without labels the parameter's own choice text is shown. The slash in "Up/Down" is part of
    // the name and must not be cut like a path.
    auto plainText = makeRange ("ARP direction", false);
    EXPECT_EQ (plainText->getValueButton().getButtonText(), "Up/Down");

    const auto sine = sourceIndexOf ("Sine.smset");
    // A negative index would mean that the factory sine is not in the library, and writing it to
    // the slot would test nothing.
    ASSERT_GE (sine, 0);
    set ("model1", (float) sine);
    auto slot = makeRange ("model1", false);
    EXPECT_EQ (slot->getValueButton().getButtonText(), "Sine");
}

TEST_F (Steppers, ChangesFromAnotherThreadShowAtTheNextTick)
{
    set ("bendup", 3.0f);
    auto range = makeRange ("bendup", false);
    std::thread host ([&] { setPlain (h.processor(), "bendup", 40.0f); });
    // Joining first ensures that the write is complete. The text still reads "3" because a change
    // from another thread waits until deliverAllPending() runs on this one.
    host.join();
    EXPECT_EQ (range->getValueButton().getButtonText(), "3");
    quarn::ParameterHandOff::deliverAllPending();
    EXPECT_EQ (range->getValueButton().getButtonText(), "40");
}

TEST_F (Steppers, LayoutsPlaceTheirButtonsAndTheEntryOverTheValueButton)
{
    struct Case
    {
        int layout;
        juce::Rectangle<int> value, previous, next, menu;
    };
    // At 150 wide, layout 1 gives two arrows 20 each and the value 110; layout 2 leaves 128 beside
    // a 20 pixel menu button, with two pixels free at the right. Buttons a layout does not use
    // keep empty bounds.
    for (const auto& c : { Case { 0, { 0, 0, 150, 20 }, {}, {}, {} },
                           Case { 1, { 0, 0, 110, 20 }, { 110, 0, 20, 20 }, { 130, 0, 20, 20 }, {} },
                           Case { 2, { 0, 0, 128, 20 }, {}, {}, { 128, 0, 20, 20 } } })
    {
        SCOPED_TRACE (c.layout);
        quarn::V2ParameterRange range (h.editor.get(), &h.processor(), "bendup", c.layout, getThemeColour ("source4"), false);
        range.setSize (150, 20);
        EXPECT_EQ (range.getValueButton().getBounds(), c.value);
        // The entry covers exactly the value button, since one replaces the other while typing.
        EXPECT_EQ (range.getEntryLabel().getBounds(), c.value);
        EXPECT_EQ (range.getPreviousButton().getBounds(), c.previous);
        EXPECT_EQ (range.getNextButton().getBounds(), c.next);
        EXPECT_EQ (range.getMenuButton().getBounds(), c.menu);
        if (c.layout == 1)
            writeSnapshot (range, "parameter-range");
    }
}

//==============================================================================
namespace
{
// Logs each request before running onCall, so a listener that removes itself in onCall still has
// that request on record.
struct SlotListener : quarn::V2SourcesRange::Listener
{
    void sourceManagerRequested (bool show, juce::RangedAudioParameter* slot) override
    {
        calls.push_back ({ show, slot });
        if (onCall)
            onCall();
    }
    std::vector<std::pair<bool, juce::RangedAudioParameter*>> calls;
    std::function<void()> onCall;
};
} // namespace

TEST_F (Steppers, ASourceSelectorAsksEveryListenerOnceForItsSlotAlsoAfterADragStep)
{
    const auto user = juce::File (lumivane::fixtures::user_sources_folder());
    // Two extra user sources make the library long enough to step through; the refresh below makes
    // them known.
    for (const auto* name : { "Aa", "Bb" })
        ASSERT_TRUE (lumivane::fixtures::write_set (user.getChildFile (juce::String (name) + ".smset").getFullPathName().toStdString(), name,
                                                    { lumivane::fixtures::one_partial() }));
    h.processor().refreshSourceModels();
    const int count = (int) quarn::ParameterChoices::sourceModelChoices.size();
    ASSERT_GE (count, 3);

    quarn::V2SourcesRange range (h.editor.get(), &h.processor(), "model3", getThemeColour ("source2"));
    range.setSize (188, 20);
    SlotListener first, second, third;
    // The second listener is added twice and a null is added as well: the duplicate must not cause
    // a second call, and the null must be ignored.
    range.addListener (&first);
    range.addListener (&second);
    range.addListener (&second);
    range.addListener (nullptr);
    range.addListener (&third);
    // The first listener removes itself while the calls are being made. The second and third
    // behind it must still be reached, neither skipped nor called twice.
    first.onCall = [&] { range.removeListener (&first); };

    UiDriver ui (range);
    ui.click (ui.centreOf (range.getValueButton()));
    for (auto* l : { &first, &second, &third })
    {
        ASSERT_EQ (l->calls.size(), 1u);
        EXPECT_TRUE (l->calls[0].first);
        EXPECT_EQ (l->calls[0].second, &parameter ("model3"));
    }

    // A press that stepped by dragging still reaches the listeners at its release.
    set ("model3", 0.0f);
    const auto centre = ui.centreOf (range.getValueButton());
    ui.drag (centre, centre.translated (20.0f, 0.0f), 4);
    EXPECT_EQ (plain ("model3"), 1.0f);
    range.getValueButton().triggerClick(); // the release over the button (see the drag test above)
    UiDriver::pump (20);
    EXPECT_EQ (second.calls.size(), 2u);
    EXPECT_EQ (third.calls.size(), 2u);
    // It removed itself during the first click, so its count stays at 1 while the others reach 2.
    EXPECT_EQ (first.calls.size(), 1u);

    // The steps end at the library's last source.
    set ("model3", (float) count - 2.0f);
    for (int i = 0; i < 3; ++i)
        ui.click (ui.centreOf (range.getNextButton()));
    EXPECT_EQ (plain ("model3"), (float) count - 1.0f);

    // The listeners are locals declared after the range and are destroyed before it, so the two
    // still registered are taken off first.
    range.removeListener (&second);
    range.removeListener (&third);
    for (const auto* name : { "Aa", "Bb" })
        user.getChildFile (juce::String (name) + ".smset").deleteFile();
    // Once the files are deleted, a second refresh takes the two sources out of the library again
    // for later tests.
    h.processor().refreshSourceModels();
}

//==============================================================================
TEST_F (Steppers, TheOctaveStepperStaysWithinZeroToEightAndEachClickIsOneStepAndGesture)
{
    set ("fretless octave", 6.0f);
    quarn::V2OctaveStepper stepper (&h.processor(), getThemeColour ("buttonOn"));
    stepper.setSize (90, 30);
    // Three equal parts of 30 pixels: down, label, up.
    EXPECT_EQ (stepper.getDownButton().getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_EQ (stepper.getLabel().getBounds(), juce::Rectangle<int> (30, 0, 30, 30));
    EXPECT_EQ (stepper.getUpButton().getBounds(), juce::Rectangle<int> (60, 0, 30, 30));
    EXPECT_EQ (stepper.getLabel().getText(), "6");
    writeSnapshot (stepper, "octave-stepper");

    UiDriver ui (stepper);
    struct Case
    {
        float from;
        bool up;
        float to;
    };
    // Covers both limits and the steps next to them. A click at a limit still writes the value
    // once within one gesture, and an up click starting from 9 lands on 8, back inside the
    // stepper's range.
    for (const auto& c : { Case { 0.0f, false, 0.0f }, Case { 3.0f, false, 2.0f }, Case { 7.0f, true, 8.0f }, Case { 8.0f, true, 8.0f },
                           Case { 9.0f, true, 8.0f } })
    {
        SCOPED_TRACE (c.from);
        set ("fretless octave", c.from);
        h.processor().getUndoManager().clearUndoHistory();
        // Recreated for each case after the starting value is set, so that this write is not
        // counted.
        HostRecorder host (h.processor());
        ui.click (ui.centreOf (c.up ? stepper.getUpButton() : stepper.getDownButton()));
        EXPECT_EQ (plain ("fretless octave"), c.to);
        EXPECT_EQ (stepper.getLabel().getText(), juce::String ((int) c.to));
        EXPECT_EQ (host.changes (indexOf ("fretless octave")), 1);
        EXPECT_EQ (host.gestureBegins (indexOf ("fretless octave")), 1);
        EXPECT_EQ (host.gestureEnds (indexOf ("fretless octave")), 1);
    }

    // Two clicks, two undo steps.
    set ("fretless octave", 4.0f);
    h.processor().getUndoManager().clearUndoHistory();
    ui.click (ui.centreOf (stepper.getUpButton()));
    // Without the pause the two clicks could be filed as one undo step, and the first undo would
    // then go from 6 straight to 4.
    UiDriver::pump (80);
    ui.click (ui.centreOf (stepper.getUpButton()));
    UiDriver::pump (80);
    EXPECT_EQ (plain ("fretless octave"), 6.0f);
    EXPECT_TRUE (h.undo());
    EXPECT_EQ (plain ("fretless octave"), 5.0f);
    EXPECT_TRUE (h.undo());
    EXPECT_EQ (plain ("fretless octave"), 4.0f);

    std::thread host ([&] { setPlain (h.processor(), "fretless octave", 2.0f); });
    host.join();
    // As with the ranges, a value written on another thread reaches the label when the pending
    // changes are delivered.
    quarn::ParameterHandOff::deliverAllPending();
    EXPECT_EQ (stepper.getLabel().getText(), "2");
}
