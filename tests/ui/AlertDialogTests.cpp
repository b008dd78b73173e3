/*
 * Opens a dialog over a real editor and checks where its parts sit, what gets painted and which
 * callback a click runs. The order used is setMessage, setDialogType, then show with a title and
 * the editor; a click on OK or Cancel hides the dialog again. One dialog is reused for several
 * showings, so text and type left from an earlier one matter. The expected rectangles are absolute
 * and hold for the editor's design size of 1150 by 740.
 */
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

namespace
{
// A dialog added hidden to a real editor, as the panels add theirs.
struct DialogOnEditor : ::testing::Test
{
    EditorHarness h;
    // Declared after the harness, so it is destroyed first, while the editor still exists.
    quarn::V2AlertDialog dialog;

    void SetUp() override { h.editor->addChildComponent (dialog); }
    void TearDown() override { h.editor->removeChildComponent (&dialog); }

    // Aims at where the button is now, so the dialog must be laid out and showing; setDialogType
    // can move the button.
    void clickOk (UiDriver& ui) { ui.click (ui.centreOf (dialog.getOkButton())); }
};
} // namespace

TEST (AlertDialog, TheMessageTakesOneLinePerPieceTheLineEndsMake)
{
    struct Case
    {
        const char* text;
        int height;
    };
    quarn::V2AlertDialog dialog;
    // Each piece is 16 high, and \r and \n each end a line on their own: "Two\r\nlines" gives
    // "Two", an empty piece and "lines", 3 * 16 = 48. A lone "\n" leaves two empty pieces, 32,
    // while the empty text has none and takes 0.
    for (const auto& c : { Case { "", 0 }, Case { "One line", 16 }, Case { "Two\nlines", 32 }, Case { "Two\r\nlines", 48 },
                           Case { "\n", 32 } })
    {
        dialog.setMessage (c.text, false);
        EXPECT_EQ (dialog.getMessageHeight(), c.height) << juce::String (c.text).replace ("\n", "\\n").replace ("\r", "\\r");
        EXPECT_EQ (dialog.getMessageLabel().getText(), juce::String (c.text));
        EXPECT_FALSE (dialog.getTextField().isVisible());
    }

    // With true as second argument the text becomes the proposal in the text field. The field
    // reports visible although the dialog is still hidden, since isVisible tells only a
    // component's own flag; showing is left to show.
    dialog.setMessage ("Proposed", true);
    EXPECT_TRUE (dialog.getTextField().isVisible());
    EXPECT_TRUE (dialog.getClearButton().isVisible());
    EXPECT_EQ (dialog.getTextField().getText(), "Proposed");
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (DialogOnEditor, AQuestionAndANoticeSitInTheMiddleOfTheEditorAPromptHigher)
{
    // Taken before the dialog shows, as the reference for the dimming measured below.
    const auto undimmed = writeSnapshot (*h.editor, "alert-dialog-editor-alone");
    dialog.setMessage ("Confirm to delete all presets in this bank?", false);
    dialog.setDialogType (1);
    dialog.show ("Delete Bank", h.editor.get());

    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getBounds(), h.editor->getLocalBounds());
    // Half the editor's width, 1150 / 2 = 575, and centred: the left edge is 287.5 rounded to 288,
    // the middle is at 313 + 114 / 2 = 370, half of 740.
    EXPECT_EQ (dialog.getBoxBounds(), juce::Rectangle<int> (288, 313, 575, 114));
    // The two buttons and the gap of 10 are centred as a group: 500 to 650 has its middle at 575.
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (500, 397, 70, 20));
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (580, 397, 70, 20));
    EXPECT_TRUE (dialog.getCancelButton().isVisible());
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Delete Bank");

    const auto picture = writeSnapshot (*h.editor, "alert-dialog-over-editor");
    EXPECT_EQ (picture.getWidth(), 1150);
    EXPECT_FALSE (isUniform (picture, dialog.getBoxBounds()));
    // Inside the box the panel colour, outside it the editor dimmed.
    EXPECT_EQ (picture.getPixelAt (300, 320), quarn::getThemeColour ("componentBackground"));
    const auto before = undimmed.getPixelAt (100, 150), after = picture.getPixelAt (100, 150);
    // The point lies outside the box. Dimming leaves 0.6 of the brightness, and the tolerance of 2
    // allows for rounding to whole colour steps.
    EXPECT_NEAR (after.getGreen(), before.getGreen() * 0.6f, 2.0f);

    // Takes effect without another show: Cancel goes and OK moves to the middle, 540 + 35 = 575.
    dialog.setDialogType (0);
    EXPECT_FALSE (dialog.getCancelButton().isVisible());
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (540, 397, 70, 20));

    dialog.setMessage ("New Bank", true);
    dialog.setDialogType (1);
    dialog.show ("New Bank", h.editor.get());
    EXPECT_EQ (dialog.getTitleLabel().getY(), 158);
    // Inset by 10 on both sides of the box: 288 + 10 = 298 and 575 - 20 = 555. The clear button
    // covers the field's right end, as 835 + 18 = 298 + 555.
    EXPECT_EQ (dialog.getTextField().getBounds(), juce::Rectangle<int> (298, 186, 555, 18));
    EXPECT_EQ (dialog.getClearButton().getBounds(), juce::Rectangle<int> (835, 186, 18, 18));
    writeSnapshot (*h.editor, "alert-dialog-prompt");
}

TEST_F (DialogOnEditor, OkHandsOverTheTypedNameMadeALegalFileName)
{
    juce::StringArray confirmed;
    int cancelled = 0;
    dialog.onConfirm = [&] (const juce::String& name) { confirmed.add (name); };
    dialog.onCancel = [&] { ++cancelled; };

    UiDriver ui (*h.editor);
    dialog.setMessage ("New Bank", true);
    dialog.setDialogType (1);
    dialog.show ("New Bank", h.editor.get());
    // The field still holds the proposal "New Bank", which would otherwise mix with what is typed.
    ui.click (ui.centreOf (dialog.getClearButton()));
    EXPECT_TRUE (dialog.getTextField().isEmpty());
    // Gives the field the keyboard focus, without which the typed keys would not reach it.
    ui.click (ui.centreOf (dialog.getTextField()));
    // The colon and the question mark are dropped, not replaced, so "abc" arrives.
    ui.type ("a:b?c");
    clickOk (ui);
    EXPECT_EQ (confirmed, juce::StringArray { "abc" });
    EXPECT_FALSE (dialog.isVisible());

    // A message passes on what the last prompt held; Cancel runs only onCancel.
    dialog.setMessage ("Notice", false);
    dialog.show ("Notice", h.editor.get());
    ui.click (ui.centreOf (dialog.getCancelButton()));
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (confirmed.size(), 1);
    dialog.show ("Notice", h.editor.get());
    EXPECT_FALSE (dialog.getCancelButton().getToggleState()); // a new showing starts untoggled
    clickOk (ui);
    // setMessage with false leaves the field's content alone, so the argument of a plain
    // question's callback is no answer to that question.
    EXPECT_EQ (confirmed, (juce::StringArray { "abc", "abc" }));

    // Without callbacks nothing runs, and the dialog still closes.
    dialog.onConfirm = nullptr;
    dialog.onCancel = nullptr;
    dialog.show ("Notice", h.editor.get());
    clickOk (ui);
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (DialogOnEditor, ACallbackMayFollowItsQuestionWithAMessageOnTheSameDialog)
{
    juce::StringArray steps;
    dialog.setMessage ("Confirm to replace?", false);
    dialog.onConfirm = [this, &steps] (const juce::String&) {
        // Replaces the running callback and shows the dialog again from inside it.
        juce::String keptAlive ("question answered");
        dialog.setMessage ("File error while saving.", false);
        dialog.setDialogType (0);
        // From here on the dialog's member holds another closure, yet the lines below still read
        // this and steps from the captures of the running one. That works only if the dialog runs
        // its callback from something that outlives the assignment.
        dialog.onConfirm = [&steps] (const juce::String&) { steps.add ("message seen"); };
        dialog.show ("Save Preset", h.editor.get());
        steps.add (keptAlive);
    };
    dialog.show ("Replace Preset", h.editor.get());

    UiDriver ui (*h.editor);
    clickOk (ui);
    EXPECT_EQ (steps, juce::StringArray { "question answered" });
    // Visible here means the dialog hid itself before it ran the callback; hiding afterwards would
    // undo the second show.
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Save Preset");
    clickOk (ui);
    EXPECT_EQ (steps, (juce::StringArray { "question answered", "message seen" }));
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (DialogOnEditor, WhileShownItCoversTheEditorSoClicksReachNothingBehind)
{
    dialog.setMessage ("Question", false);
    dialog.show ("Title", h.editor.get());
    UiDriver ui (*h.editor);
    for (const auto point : { juce::Point<float> (10.0f, 10.0f), juce::Point<float> (575.0f, 600.0f), juce::Point<float> (1140.0f, 730.0f) })
    {
        auto* hit = ui.componentAt (point);
        // Either the dialog or one of its children may take the click. No hit at all fails too,
        // because isParentOf gives false for null.
        EXPECT_TRUE (hit == &dialog || dialog.isParentOf (hit));
    }
}

TEST (AlertDialog, TheKeyboardDoesNotRenderExactlyWhileTheDialogShows)
{
    // Must stand before the harness, because the editor picks its layout while it is being built.
    const ScopedStandaloneProgram standalone;
    EditorHarness h;
    auto* content = dynamic_cast<quarn::V2StandaloneComponent*> (h.editor->getContent());
    ASSERT_NE (content, nullptr);

    quarn::V2AlertDialog dialog;
    h.editor->addChildComponent (dialog);
    UiDriver ui (*h.editor);
    EXPECT_TRUE (content->isKeyboardRenderingActive());

    // Both ways out have to switch the rendering on again. Type 1 is needed for the second round,
    // as type 0 has no Cancel button to click.
    for (auto* button : { &dialog.getOkButton(), &dialog.getCancelButton() })
    {
        dialog.setMessage ("Question", false);
        dialog.setDialogType (1);
        dialog.show ("Title", h.editor.get());
        EXPECT_FALSE (content->isKeyboardRenderingActive());
        ui.click (ui.centreOf (*button));
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_TRUE (content->isKeyboardRenderingActive());
    }
    h.editor->removeChildComponent (&dialog);
}
