/*
 * Exercises the settings bar on its own, without the sample editor it serves. The fixture puts a
 * bar in an editor harness, registers a recording listener and clicks at button centres, so a test
 * can compare what the bar shows with what it reported. Control runs both ways: clicks must reach
 * the listener, while setters such as setLoopMode() change only the display. SetUp() runs before
 * each test, so each starts from the default toggles and an empty call list.
 */
#include "sources/AnalysisSettings.h"
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;
using Bar = quarn::V2AnalysisSettings;

namespace
{
// Every operation the bar called, in order, and what the note label showed at "Auto Pitch".
struct Calls : Bar::Listener
{
    explicit Calls (Bar& b) : bar (b) {}

    // Each callback appends one entry, so a missing, repeated or misplaced call shows up when the
    // list is compared.
    void onFindLoop() override { names.add ("findLoop"); }
    void onOneShot() override { names.add ("oneShot"); }
    void onLoopForward() override { names.add ("loopForward"); }
    void onLoopReverse() override { names.add ("loopReverse"); }
    void onZeroSnap() override { names.add ("zeroSnap"); }
    void onCrop() override { names.add ("crop"); }
    void onNormalize() override { names.add ("normalize"); }
    void onAutoPitch() override
    {
        names.add ("autoPitch");
        noteAtAutoPitch = bar.getNoteLabel().getText();
    }

    Bar& bar;
    juce::StringArray names;
    // Stays empty until onAutoPitch() runs, so a "-" found here also proves that the callback
    // came.
    juce::String noteAtAutoPitch;
};

struct SettingsBar : ::testing::Test
{
    // Declared first and so destroyed last: the panel, the listener and the driver all go before
    // the harness.
    EditorHarness h;
    std::unique_ptr<Bar> bar;
    std::unique_ptr<Calls> calls;
    std::unique_ptr<UiDriver> ui;

    void SetUp() override
    {
        bar = h.makePanel<Bar> (168, 236);
        bar->referenceHeight = 236;
        bar->setVisible (true);
        // Lays the bar out again now that the reference height is set.
        bar->resized();
        calls = std::make_unique<Calls> (*bar);
        bar->addListener (calls.get());
        bar->addListener (calls.get()); // present already: still one call per click
        ui = std::make_unique<UiDriver> (*bar);
    }

    void TearDown() override
    {
        ui.reset();
        // The bar goes while its listener still exists. Left to member destruction, calls would
        // die first and the bar would hold a pointer to a dead listener for a moment.
        bar.reset();
    }

    void click (juce::Button& b) { ui->click (ui->centreOf (b)); }

    // The ticked buttons, in the bar's order.
    juce::StringArray ticked() const
    {
        juce::StringArray on;
        for (auto* b : { &bar->findLoopButton, &bar->oneShotButton, &bar->loopFwdButton, &bar->loopRevButton, &bar->zeroSnapButton,
                         &bar->cropButton, &bar->normalizeButton, &bar->autoPitchButton })
            if (b->getToggleState())
                on.add (b->getButtonText());
        return on;
    }
};
} // namespace

TEST_F (SettingsBar, StartsWithLoopRevZeroSnapAndAutoPitchAndShowingOrHidingResetsTheToggles)
{
    const juce::StringArray defaults { "Loop Rev", "Zero Snap", "Auto Pitch" };
    EXPECT_EQ (ticked(), defaults);
    EXPECT_EQ (bar->getFileNameLabel().getText(), "No Audio File Opened");
    EXPECT_EQ (bar->getNoteLabel().getText(), "-");

    // Two of these start off and two start on. Normalize and Loop Fwd become ticked, Loop Fwd
    // takes the tick from Loop Rev, and Zero Snap and Auto Pitch lose theirs.
    for (auto* b : { &bar->normalizeButton, &bar->loopFwdButton, &bar->zeroSnapButton, &bar->autoPitchButton })
        click (*b);
    EXPECT_EQ (ticked(), (juce::StringArray { "Loop Fwd", "Normalize" }));

    bar->setVisible (false);
    EXPECT_EQ (ticked(), defaults);
    // Changes a toggle between hiding and showing, so that showing has something of its own to
    // reset.
    click (bar->normalizeButton);
    bar->setVisible (true);
    EXPECT_EQ (ticked(), defaults);
}

TEST_F (SettingsBar, EachClickCallsItsOperationOnceAndTheTickedLoopRevStaysTicked)
{
    // Loop Rev is listed twice on purpose. The Loop Fwd click before it has taken its default tick
    // away, so the first click selects it and the second meets a button that is already ticked.
    const std::pair<juce::Button*, const char*> buttons[] = {
        { &bar->findLoopButton, "findLoop" }, { &bar->oneShotButton, "oneShot" },     { &bar->loopFwdButton, "loopForward" },
        { &bar->loopRevButton, "loopReverse" }, { &bar->loopRevButton, "loopReverse" }, { &bar->zeroSnapButton, "zeroSnap" },
        { &bar->cropButton, "crop" },           { &bar->normalizeButton, "normalize" }, { &bar->autoPitchButton, "autoPitch" },
    };
    for (const auto& [button, name] : buttons)
    {
        // Cleared for each click, so the comparison also fails if the double registration in
        // SetUp() leads to two calls.
        calls->names.clear();
        click (*button);
        EXPECT_EQ (calls->names, juce::StringArray (name)) << button->getButtonText();
    }

    // The second click on the ticked "Loop Rev" above left it ticked.
    EXPECT_TRUE (bar->loopRevButton.getToggleState());
    EXPECT_FALSE (bar->oneShotButton.getToggleState());
    EXPECT_FALSE (bar->findLoopButton.getToggleState());
    EXPECT_FALSE (bar->cropButton.getToggleState());
}

TEST_F (SettingsBar, AutoPitchClearsTheNoteBeforeTheEditorHearsOfIt)
{
    // Auto Pitch is ticked by default, so the click below switches it off and must still be
    // reported.
    bar->setDetectedNote (64);
    ASSERT_EQ (bar->getNoteLabel().getText(), "E3");
    click (bar->autoPitchButton);
    EXPECT_EQ (calls->noteAtAutoPitch, "-");
    EXPECT_FALSE (bar->autoPitchButton.getToggleState());
}

TEST_F (SettingsBar, LabelsLoopModesAndNormalizeFromTheEditor)
{
    struct NoteCase
    {
        int note;
        const char* text;
    };
    // The octave is note / 12 - 2: 61 is 5 * 12 + 1, which gives C# and 5 - 2 = 3. The ends of the
    // range are 0 (C-2) and 127 (G8); -1 shows a dash, and 128 shows nothing.
    for (const auto& c : { NoteCase { 60, "C3" }, { -1, "-" }, { 128, "" }, { 0, "C-2" }, { 69, "A3" }, { 127, "G8" }, { 61, "C#3" } })
    {
        bar->setDetectedNote (c.note);
        EXPECT_EQ (bar->getNoteLabel().getText(), c.text) << c.note;
    }

    struct NameCase
    {
        const char* text;
        const char* shown;
    };
    // Both kinds of slash separate folders, and the name ends at its first dot, so "b.c.wav"
    // becomes "b". A leading dot does not end it, and an empty path brings back the default text.
    for (const auto& c : { NameCase { "C:\\a\\b.c.wav", "b" }, { "/sources/Bass C2", "Bass C2" }, { "/home/u/Piano C3.wav", "Piano C3" },
                           { "/x/.hidden", ".hidden" }, { "plain", "plain" }, { "", "No Audio File Opened" } })
    {
        // Gives the label a real note first, so the dash expected below can only come from
        // showSampleName().
        bar->setDetectedNote (60);
        bar->showSampleName (c.text);
        EXPECT_EQ (bar->getFileNameLabel().getText(), c.shown) << c.text;
        EXPECT_EQ (bar->getNoteLabel().getText(), "-") << c.text;
    }

    // The values 3 and -1 stand for no mode and must leave all three buttons unticked, not keep
    // the Loop Rev chosen just before them.
    const std::pair<int, const char*> modes[] = { { 0, "One Shot" }, { 1, "Loop Fwd" }, { 2, "Loop Rev" }, { 3, nullptr }, { -1, nullptr } };
    for (const auto& [mode, name] : modes)
    {
        bar->setLoopMode (mode);
        juce::StringArray loopModes;
        for (auto* b : { &bar->oneShotButton, &bar->loopFwdButton, &bar->loopRevButton })
            if (b->getToggleState())
                loopModes.add (b->getButtonText());
        EXPECT_EQ (loopModes, name != nullptr ? juce::StringArray (name) : juce::StringArray()) << mode;
    }

    bar->setNormalize (true);
    EXPECT_TRUE (bar->normalizeButton.getToggleState());
    EXPECT_TRUE (calls->names.isEmpty()) << "nothing the editor does is reported back to it";
}

TEST_F (SettingsBar, TwoColumnsOfFourUnitButtonsUnderTheName)
{
    // u = int (0.086 x 236) = 20, padY = int (0.04 x 236) = 9.
    EXPECT_EQ (bar->getFileNameLabel().getBounds(), juce::Rectangle<int> (0, 9, 168, 20));
    const juce::Component* left[] = { &bar->zeroSnapButton, &bar->findLoopButton, &bar->oneShotButton, &bar->loopFwdButton, &bar->loopRevButton };
    const juce::Component* right[] = { &bar->cropButton, &bar->normalizeButton, &bar->autoPitchButton, &bar->getNoteLabel() };
    // Rows are 20 high with a gap of 4, so the fifth starts at 53 + 96 = 149. The columns fill the
    // width: 80 + 8 + 80 = 168.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (left[i]->getBounds(), juce::Rectangle<int> (0, 53 + 24 * i, 80, 20)) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (right[i]->getBounds(), juce::Rectangle<int> (88, 53 + 24 * i, 80, 20)) << i;

    bar->showSampleName ("/home/u/Bass C2.wav");
    // Must follow showSampleName(), which would put the label back to a dash.
    bar->setDetectedNote (48);
    bar->setAccentColour (quarn::getThemeColour ("source2"));
    const auto picture = writeSnapshot (*bar, "sample-settings-bar");
    // Loop Rev is still ticked from SetUp(); its 80 by 20 area has 1600 pixels, of which more than
    // 200 must have the accent colour.
    EXPECT_FALSE (isUniform (picture));
    // The ticked buttons take the slot's colour.
    EXPECT_GT (countPixels (picture, quarn::getThemeColour ("source2"), 10, bar->loopRevButton.getBounds()), 200);
}
