#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "sources/SourceManager.h"
#include "support/EditorHarness.h"
#include "support/SourceSlotChecks.h"
#include "support/TestWindow.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/toolkit/ParameterKnob.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

namespace
{
// The editor in a top-level window of its own, as the standalone program and hosts show it.
struct EditorWindow : ::testing::Test
{
    EditorHarness h;
    TestWindow window { "Lumivane Studio" };

    void SetUp() override
    {
        ASSERT_TRUE (window.show (*h.editor));
        // The keyboard layout starts collapsed: its expand button opens the panels.
        auto* content = dynamic_cast<quarn::V2StandaloneComponent*> (h.editor->getContent());
        ASSERT_NE (content, nullptr);
        UiDriver ui (*h.editor);
        ui.click (ui.centreOf (content->getMenuBar().getExpandButton()));
        int mode = 0;
        content->getTopPanelMode (mode);
        ASSERT_EQ (mode, 1);
    }

    float plain (const juce::String& id)
    {
        auto& p = param (h.processor(), id);
        return p.convertFrom0to1 (p.getValue());
    }
};
} // namespace

TEST_F (EditorWindow, TheStandaloneProgramShowsTheKeyboardLayoutAtTheDesignSize)
{
    EXPECT_TRUE (h.editor->hasKeyboardLayout());
    EXPECT_NE (dynamic_cast<quarn::V2StandaloneComponent*> (h.editor->getContent()), nullptr);
    EXPECT_EQ (window.getContentComponent()->getWidth(), 1150);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 740);
    EXPECT_TRUE (h.editor->isShowing());
    EXPECT_FALSE (isUniform (writeSnapshot (*h.editor, "window-editor")));
}

TEST_F (EditorWindow, InputThroughTheWindowsPeerDragsAKnobAndUndoesIt)
{
    auto* cutoff = findKnob (*h.editor, "FLT1 cutoff");
    ASSERT_NE (cutoff, nullptr);
    setPlain (h.processor(), "FLT1 cutoff", 0.5f);
    UiDriver::pump (150);
    h.processor().getUndoManager().clearUndoHistory();

    UiDriver ui (*h.editor);
    EXPECT_EQ (&ui.getPeer(), window.getPeer());
    const auto centre = ui.centreOf (cutoff->getSlider());
    EXPECT_EQ (ui.componentAt (centre), &cutoff->getSlider());

    ui.drag (centre, centre.translated (0.0f, 50.0f), 10);
    EXPECT_LT (plain ("FLT1 cutoff"), 0.4f);

    h.editor->grabKeyboardFocus();
    EXPECT_TRUE (ui.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR (plain ("FLT1 cutoff"), 0.5f, 1.0e-6f);
}

TEST_F (EditorWindow, ARightClickOnAKnobOpensItsMenuWhoseItemsWork)
{
    auto* level = findKnob (*h.editor, "MASTER level");
    ASSERT_NE (level, nullptr);
    EXPECT_FALSE (level->getSlider().getVelocityBasedMode());

    UiDriver ui (*h.editor);
    // The menu is a window of its own; the first item switches velocity-sensitive dragging on.
    auto* menu = openMenu ([&] { ui.click (ui.centreOf (level->getSlider()), juce::ModifierKeys::rightButtonModifier); });
    ASSERT_NE (menu, nullptr);
    ASSERT_NE (menu->getPeer(), nullptr);
    // The menu opens at the pointer; resting on its edge, the pointer would take the keyboard's
    // highlight away again. With no component focused, the menu window's peer hands the keys to the
    // menu itself, wherever the X server's focus events have left the editor's focus.
    ui.hover ({ 5.0f, 730.0f });
    juce::Component::unfocusAllComponents();
    UiDriver menuInput (*menu);
    menuInput.key (juce::KeyPress (juce::KeyPress::downKey));
    menuInput.key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (UiDriver::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));
    EXPECT_TRUE (level->getSlider().getVelocityBasedMode());
}

TEST_F (EditorWindow, ResizingTheWindowKeepsTheDesignsProportions)
{
    window.setResizable (true, false);
    window.setConstrainer (h.editor->getConstrainer());
    window.setBoundsConstrained ({ 40, 40, 600, 500 });
    UiDriver::pump (100);
    EXPECT_NEAR ((double) h.editor->getWidth() / h.editor->getHeight(), 1.554054, 0.006);
    EXPECT_NEAR (h.editor->getContent()->getTransform().mat00, h.editor->getWidth() / 1150.0f, 1.0e-6f);
}

// The standalone program records its audio input from the source page: two clicks on the record
// control and a name make a user source, which slot A then plays.
TEST_F (EditorWindow, TheRecordControlRecordsTheInputIntoASourceThatSlotAPlays)
{
    auto* content = dynamic_cast<quarn::V2StandaloneComponent*> (h.editor->getContent());
    ASSERT_NE (content, nullptr);
    content->sourceManagerRequested (true, &param (h.processor(), "model1"));
    auto& page = content->getSourceManager();
    auto& control = page.getRecordBar().getRecordButton();
    auto& prompt = page.getSampleEditor().getNameDialog();
    ASSERT_TRUE (control.isShowing()) << "the standalone program has an audio input";
    const auto home = quarn::PresetManager::getCommonDataFolder();
    const auto recordings = [&] { return home.findChildFiles (juce::File::findFiles, false, "recording-*.wav").size(); };
    const int recordingsBefore = recordings();

    UiDriver ui (*h.editor);
    ui.click (ui.centreOf (control));
    ASSERT_TRUE (h.processor().getRecorder().isRecording());
    EXPECT_EQ (recordings(), recordingsBefore + 1);

    // One second of a 220 Hz sine at the audio input.
    juce::AudioBuffer<float> block (h.host.numChannels(), h.host.blockSize);
    for (int done = 0; done < 44100; done += block.getNumSamples())
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (done + i) / 44100.0));
        h.host.process (block);
        UiDriver::pump (2);
    }

    ui.click (ui.centreOf (control));
    EXPECT_FALSE (h.processor().getRecorder().isRecording());
    EXPECT_FALSE (control.getToggleState());
    ASSERT_TRUE (prompt.isVisible());
    EXPECT_EQ (prompt.getTitleLabel().getText(), "Source Name");
    writeSnapshot (*h.editor, "window-record-name-prompt");

    ui.click (ui.centreOf (prompt.getClearButton()));
    ui.click (ui.centreOf (prompt.getTextField()));
    ui.type ("Hum A2");
    ui.click (ui.centreOf (prompt.getOkButton()));
    const auto source = quarn::ContentFolders::getUserSourcesFolder().getChildFile ("Hum A2.smset");
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return source.existsAsFile() && ! page.getSampleEditor().isEncoding(); }, 60000));
    UiDriver::pump (200);
    EXPECT_EQ (param (h.processor(), "model1").getCurrentValueAsText(), "/sources/Hum A2");
    EXPECT_EQ (recordings(), recordingsBefore) << "the recording went after its encoding";

    const auto played = h.host.holdNote (57, 44100);
    EXPECT_GT (*std::max_element (played.begin(), played.end()), 0.01f);
    expectVoicesPlayInNode01 (h.processor().getSynth(), "Hum A2");
    source.deleteFile();
}
