/*
 * Checks where the editor's panels lie, which of them show and how they stack, for the plug-in
 * layout and the keyboard layout of the standalone program. The first group opens a whole editor
 * and clicks through its menu bar, source selectors and opened files; the second builds single
 * containers at chosen sizes. Which layout a test gets depends on whether a
 * ScopedStandaloneProgram is alive when the editor or panel is made, so that object has to come
 * first. Expected bounds are exact pixels for a 1150 by 740 editor or for the size given to the
 * container. Several tests also write pictures, which must have the right size and show more than
 * one colour.
 */
#include "content/ContentFolders.h"
#include "keyboard/FretlessKeyboard.h"
#include "keyboard/KeyboardSettingsPanel.h"
#include "sources/SourceManager.h"
#include "support/AudioFiles.h"
#include "support/EditorHarness.h"
#include "support/SampleSetFixtures.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/editor/FilterPanel.h"
#include "ui/editor/MasterPanel.h"
#include "ui/editor/MenuBar.h"
#include "ui/editor/MorphPanel.h"
#include "ui/editor/PanelContainers.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/editor/VoicesPanel.h"
#include "ui/panels/Arp.h"
#include "ui/panels/EffectsPanels.h"
#include "ui/panels/LoopPlayer.h"
#include "ui/panels/ModMatrix.h"
#include "ui/panels/PresetEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/PresetRange.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumivane::test;
using Rect = juce::Rectangle<int>;

namespace
{
// Shown and hidden, read together: which of the panels are visible.
std::vector<bool> visibility (std::initializer_list<const juce::Component*> panels)
{
    // The flags keep the order of the arguments, so an expected list reads like a table row. A
    // null panel counts as hidden, which lets a page the layout lacks be passed as it is.
    std::vector<bool> shown;
    for (const auto* panel : panels)
        shown.push_back (panel != nullptr && panel->isVisible());
    return shown;
}

// Whether a lies above b among their parent's children.
bool isAbove (const juce::Component& a, const juce::Component& b)
{
    // JUCE paints children in index order, so the higher index lies on top. Components with
    // different parents, or with none, give false, because their indices cannot be compared.
    const auto* parent = a.getParentComponent();
    return parent != nullptr && parent == b.getParentComponent() && parent->getIndexOfChildComponent (&a) > parent->getIndexOfChildComponent (&b);
}

void expectPicture (juce::Component& component, const juce::String& name, int width, int height)
{
    // The snapshot is taken at normal scale, so its size in pixels must equal the component's
    // size.
    const auto image = writeSnapshot (component, name);
    EXPECT_EQ (image.getWidth(), width) << name;
    EXPECT_EQ (image.getHeight(), height) << name;
    EXPECT_FALSE (isUniform (image)) << name;
}

// Needs an editor made while a ScopedStandaloneProgram is alive. In the plug-in layout the cast
// gives null, and there would be nothing to dereference.
quarn::V2StandaloneComponent& standaloneOf (EditorHarness& h) { return *dynamic_cast<quarn::V2StandaloneComponent*> (h.editor->getContent()); }

// The mode is 0 for a collapsed band, 1 for an expanded one and 2 for the large one. It comes back
// through the argument, which starts at 0.
int modeOf (quarn::V2ContentPanel& content)
{
    int mode = 0;
    content.getTopPanelMode (mode);
    return mode;
}
} // namespace

//==============================================================================
TEST (Layouts, ThePlugInLayoutStacksTheMenuBarAndThreeBandsAndItsOverlaysCoverTwo)
{
    EditorHarness h;
    auto* content = dynamic_cast<quarn::V2PluginComponent*> (h.editor->getContent());
    ASSERT_NE (content, nullptr);

    // The four rows fill the editor without a gap: 55 + 236 + 236 + 213 = 740.
    EXPECT_EQ (content->getMenuBar().getBounds(), Rect (0, 0, 1150, 55));
    EXPECT_EQ (content->getTopPanel().getBounds(), Rect (0, 55, 1150, 236));
    EXPECT_EQ (content->getBottomPanel().getBounds(), Rect (0, 291, 1150, 236));
    EXPECT_EQ (content->getSubPanel().getBounds(), Rect (0, 527, 1150, 213));
    // The sub panel is only 213 high but is told 236, the height of the bands above it, as its
    // reference.
    EXPECT_EQ (content->getSubPanel().referenceHeight, 236);
    // The two overlays have different types, so both are cast to their common base to share one
    // list. Each covers the upper two bands, 2 x 236 = 472, and leaves the sub panel free.
    for (auto* overlay : { static_cast<quarn::V2ComponentHelper*> (&content->getPresetEditor()),
                           static_cast<quarn::V2ComponentHelper*> (&content->getSourceManager()) })
    {
        EXPECT_EQ (overlay->getBounds(), Rect (0, 55, 1150, 472));
        EXPECT_EQ (overlay->referenceHeight, 236);
        EXPECT_FALSE (overlay->isVisible());
        EXPECT_TRUE (isAbove (*overlay, content->getSubPanel()));
    }

    // Every main panel, the modulation page and the arpeggiator show; the sub panel has the
    // plug-in's two tabs and the scrolling rack.
    auto& top = content->getTopPanel();
    EXPECT_EQ (visibility ({ &top.getSources(), &top.getFilter(), &top.getMaster(), &top.getVoices(), &top.getScope(), &top.getMorph() }),
               (std::vector<bool> { true, true, true, true, true, false }));
    EXPECT_TRUE (top.getScope().isTimerRunning());
    EXPECT_EQ (top.getSources().getOctaveStepper(), nullptr);
    EXPECT_TRUE (content->getBottomPanel().getModMatrix().isVisible());
    auto& sub = content->getSubPanel();
    EXPECT_EQ (sub.getTabNames(), (std::vector<juce::String> { "ARP", "EFFECTS" }));
    EXPECT_TRUE (sub.getArp().isVisible());
    ASSERT_NE (sub.getEffectsRack(), nullptr);
    EXPECT_FALSE (sub.getEffectsRack()->isVisible());
    // The numbered effects pages, the keyboard and the loop player belong to the keyboard layout,
    // so here they must not exist at all, rather than merely be hidden.
    EXPECT_EQ (sub.getEffectsPanel1(), nullptr);
    EXPECT_EQ (findChild<quarn::V2FretlessKeyboard> (*content), nullptr);
    EXPECT_EQ (findChild<quarn::V2LoopPlayer> (*content), nullptr);

    expectPicture (*h.editor, "layout-plugin", 1150, 740);
}

TEST (Layouts, AContentFourHundredHighHasAThirtyPixelMenuBarInBothLayouts)
{
    // The same content is resized in place, so the sizes must follow from the height alone. The
    // bar takes about 55/740 of it: 400 gives 29.7, shown as 30, while 300 would give 22.3 and is
    // held at 26. Going back to 740 must give 55 again.
    forEachLayout ([] (EditorHarness& h, bool) {
        auto* content = dynamic_cast<quarn::V2ContentPanel*> (h.editor->getContent());
        ASSERT_NE (content, nullptr);
        content->setSize (1150, 400);
        EXPECT_EQ (content->getMenuBar().getHeight(), 30);
        content->setSize (1150, 300);
        EXPECT_EQ (content->getMenuBar().getHeight(), 26); // never below the 26-pixel font
        content->setSize (1150, 740);
        EXPECT_EQ (content->getMenuBar().getHeight(), 55);
    });
}

TEST (Layouts, TheKeyboardLayoutStartsCollapsedOverTheKeyboardWithItsOverlaysOnTop)
{
    // Has to exist before the harness, because the editor picks its layout when it is made.
    const ScopedStandaloneProgram standalone;
    EditorHarness h;
    auto& content = standaloneOf (h);

    EXPECT_EQ (modeOf (content), 0);
    EXPECT_EQ (content.getMenuBar().getBounds(), Rect (0, 0, 1150, 55));
    // Collapsed means zero height, not hidden: the band keeps its place under the menu bar, and
    // the keyboard gets all the rest, 740 - 55 = 685.
    EXPECT_EQ (content.getCombinedTopPanel().getBounds(), Rect (0, 55, 1150, 0));
    EXPECT_EQ (content.getKeyboard().getBounds(), Rect (0, 55, 1150, 685));
    EXPECT_EQ (content.getKeyboardBackground().getBounds(), content.getKeyboard().getBounds());
    // Together these checks fix the order from bottom to top: background, keyboard, band, preset
    // editor, source page.
    EXPECT_TRUE (isAbove (content.getKeyboard(), content.getKeyboardBackground()));
    EXPECT_TRUE (isAbove (content.getCombinedTopPanel(), content.getKeyboard()));
    EXPECT_TRUE (isAbove (content.getSourceManager(), content.getPresetEditor()));
    EXPECT_TRUE (isAbove (content.getPresetEditor(), content.getCombinedTopPanel()));
    EXPECT_EQ (content.getSourceManager().getBounds(), Rect (0, 55, 1150, 0));

    // The keyboard draws through the editor's switch, as the alert dialog flips it.
    EXPECT_TRUE (content.isKeyboardRenderingActive());
    // The switch is flipped on the editor and read from the content, which shows that the content
    // follows it.
    h.editor->setKeyboardRenderingActive (false);
    EXPECT_FALSE (content.isKeyboardRenderingActive());
    h.editor->setKeyboardRenderingActive (true);
    EXPECT_TRUE (content.isKeyboardRenderingActive());

    const auto image = writeSnapshot (*h.editor, "layout-keyboard-mode-0");
    // The rectangle runs from y = 100 to 700, well inside the keyboard's area of 55 to 740, and
    // each of its pixels must match the theme's background. The picture as a whole must still not
    // be uniform, since the menu bar is in it.
    EXPECT_EQ (countPixels (image, quarn::getThemeColour ("screenBackground"), 2, { 0, 100, 1150, 600 }), 1150 * 600);
    EXPECT_FALSE (isUniform (image));
}

// One table of menu-bar clicks and opened files, the mode after each step and the sizes it gives.
TEST (Layouts, TheKeyboardLayoutsBandFollowsThePresetButtonTheExpandButtonAndOpenedFiles)
{
    // The steps of a run build on each other, because the band's mode, its pin and the big view
    // setting carry over from one step to the next. The runs must not affect each other, so the
    // end of the loop puts all of that back.
    const ScopedStandaloneProgram standalone;
    EditorHarness h;
    auto& content = standaloneOf (h);
    auto& bar = content.getMenuBar();
    auto& presetButton = bar.getPresetSelector().getNameButton();
    UiDriver ui (*h.editor);
    // A real sound: a file the sample editor cannot read would show its error over the editor.
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("opened", ".wav");
    // A tenth of a second of a constant level, 4410 samples at 44100 Hz, is enough for a readable
    // file.
    ASSERT_TRUE (writeWavFile (wav, { std::vector<float> (4410, 0.25f) }, 44100.0));

    enum Action
    {
        preset,
        expand,
        bigView,
        plainView,
        openAudio,
        closeSources
    };
    // The mode and the preset editor's visibility are the ones expected after the action, not
    // before it.
    struct Step
    {
        Action action;
        int mode;
        bool presetEditorShown;
    };
    // The first two runs show the pin. From a collapsed band the preset button gives 1 and then 0,
    // but after the expand button the second preset click leaves the mode at 1. In the sixth run,
    // turning on the big view leaves an open band at 1; only the next expand click takes it to 2,
    // and the one after that closes it.
    const std::vector<std::vector<Step>> runs {
        // The preset button opens a collapsed band and closes it again.
        { { preset, 1, true }, { preset, 0, false } },
        // Opened by the expand button, the band stays when the preset editor goes.
        { { expand, 1, false }, { preset, 1, true }, { preset, 1, false }, { expand, 0, false } },
        { { expand, 1, false }, { expand, 0, false } },
        // "showBigView" opens it large, from collapsed or expanded.
        { { bigView, 0, false }, { preset, 2, true }, { preset, 0, false } },
        { { bigView, 0, false }, { expand, 2, false }, { expand, 0, false } },
        { { expand, 1, false }, { bigView, 1, false }, { expand, 2, false }, { expand, 0, false } },
        // An opened audio file opens the plain expanded band, whatever "showBigView" says; an
        // open band stays as it is, and closing the source page leaves it.
        { { bigView, 0, false }, { openAudio, 1, false }, { closeSources, 1, false }, { expand, 2, false }, { openAudio, 2, false } },
    };

    // Indexed by mode, like the band heights below. Each pair adds up to the 685 pixels under the
    // menu bar: 685 + 0, 449 + 236 and 370 + 315.
    const int keyboardHeights[] = { 685, 449, 370 };
    const int bandHeights[] = { 0, 236, 315 };
    for (size_t r = 0; r < runs.size(); ++r)
    {
        SCOPED_TRACE ("run " + juce::String ((int) r));
        for (size_t s = 0; s < runs[r].size(); ++s)
        {
            SCOPED_TRACE ("step " + juce::String ((int) s));
            const auto& step = runs[r][s];
            switch (step.action)
            {
                case preset: ui.click (ui.centreOf (presetButton)); break;
                case expand: ui.click (ui.centreOf (bar.getExpandButton())); break;
                case bigView: h.editor->setShowBigView (true); break;
                case plainView: h.editor->setShowBigView (false); break;
                // Takes the route of a file opened from outside the editor, so the band and the
                // source page must react without a click on either.
                case openAudio: h.editor->handleOpenedUrl (juce::URL (wav)); break;
                case closeSources: ui.click (ui.centreOf (content.getSourceManager().getCloseButton())); break;
            }
            // Stops the test at the first wrong mode, because the later steps of the run start
            // from it and would fail for the same reason.
            ASSERT_EQ (modeOf (content), step.mode);
            EXPECT_EQ (content.getPresetEditor().isVisible(), step.presetEditorShown);
            EXPECT_EQ (content.getCombinedTopPanel().getBounds(), Rect (0, 55, 1150, bandHeights[step.mode]));
            EXPECT_EQ (content.getKeyboard().getBounds(), Rect (0, 55 + bandHeights[step.mode], 1150, keyboardHeights[step.mode]));
            // Checked whether the overlays show or not: a hidden one must follow the band too, so
            // that it has the right size when it appears.
            EXPECT_EQ (content.getPresetEditor().getBounds(), content.getCombinedTopPanel().getBounds());
            EXPECT_EQ (content.getSourceManager().getBounds(), content.getCombinedTopPanel().getBounds());
            if (step.action == openAudio)
            {
                EXPECT_TRUE (content.getSourceManager().isVisible());
                // An opened sound goes to the first slot, so the page must be bound to that slot's
                // parameter.
                EXPECT_EQ (content.getSourceManager().getSlotParameter(), &param (h.processor(), "model1"));
            }
        }
        // Back to the start for the next run.
        h.editor->setShowBigView (false);
        // The page may still be open from the run's last step, and it would lie over the band in
        // the next run.
        content.getSourceManager().setVisible (false);
        // A click on the expand button can also move an open band to the other open size, as from
        // 1 to 2 above. A second click is therefore made if the first did not close it.
        if (modeOf (content) != 0)
            ui.click (ui.centreOf (bar.getExpandButton()));
        if (modeOf (content) != 0)
            ui.click (ui.centreOf (bar.getExpandButton()));
        ASSERT_EQ (modeOf (content), 0);
        // A pin left behind would change what the preset button does in the next run, even though
        // the band looks collapsed.
        ASSERT_FALSE (content.isTopPanelPinned());
    }
    wav.deleteFile();
}

TEST (Layouts, ASourceSetTheProgramIsAskedToOpenBecomesAUserSourceOfSlotA)
{
    const ScopedStandaloneProgram standalone;
    EditorHarness h;
    auto& content = standaloneOf (h);
    // A folder of its own lets the set keep its plain file name, which the copy and the
    // parameter's text are checked against.
    const auto incoming = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("opened", "");
    const auto set = incoming.getChildFile ("Opened Bell.smset");
    ASSERT_TRUE (lumivane::fixtures::write_set (set.getFullPathName().toStdString(), "Opened Bell", { lumivane::fixtures::one_partial() }));

    // Opening the set must do three things: copy it into the user's sources folder, select the
    // copy in the first slot and show the source page in an expanded band.
    h.editor->handleOpenedUrl (juce::URL (set));
    const auto copy = quarn::ContentFolders::getUserSourcesFolder().getChildFile ("Opened Bell.smset");
    EXPECT_TRUE (copy.existsAsFile());
    // The parameter's text names the source by its folder and title, without the file extension.
    EXPECT_EQ (param (h.processor(), "model1").getCurrentValueAsText(), "/sources/Opened Bell");
    EXPECT_EQ (modeOf (content), 1);
    EXPECT_TRUE (content.getSourceManager().isVisible());
    EXPECT_TRUE (content.getSourceManager().getSourcePicker().isVisible());

    // The copy lies in the user sources folder, outside the temporary one, and has to be removed
    // separately. The models are refreshed last, when the file is already gone.
    copy.deleteFile();
    incoming.deleteRecursively();
    h.processor().refreshSourceModels();
}

TEST (Layouts, ASourceSelectorOpensTheSourcePageForItsSlotInTheSlotsColour)
{
    // One body serves both layouts; the flag picks the expected bounds and modes, and the steps
    // that only a band that opens and closes needs.
    forEachLayout ([] (EditorHarness& h, bool keyboard) {
        auto& content = *dynamic_cast<quarn::V2ContentPanel*> (h.editor->getContent());
        auto& page = content.getSourceManager();
        // Clicks go to the whole editor, so a control must really be in view and uncovered to
        // receive them.
        UiDriver ui (*h.editor);
        if (keyboard)
            h.editor->setShowBigView (true);

        // The sources panel of the layout, in view.
        auto* sources = findChild<quarn::V2Sources> (content);
        ASSERT_NE (sources, nullptr);
        // The keyboard layout starts with a band of zero height, so its sources panel cannot be
        // clicked until the band is open. The big view was set before, so one click leads straight
        // to mode 2.
        if (keyboard)
        {
            ui.click (ui.centreOf (content.getMenuBar().getExpandButton()));
            ASSERT_EQ (modeOf (content), 2);
        }

        // Slot B is "model3", in "source2".
        ui.click (ui.centreOf (sources->getSelector (quarn::V2Sources::letterB).getValueButton()));
        ASSERT_TRUE (page.isVisible());
        EXPECT_EQ (page.getSlotParameter(), &param (h.processor(), "model3"));
        // The page and the picker inside it each hold the slot and the accent colour, so both are
        // checked: updating one alone would leave them in disagreement.
        EXPECT_EQ (page.getSourcePicker().getSlotParameter(), &param (h.processor(), "model3"));
        EXPECT_EQ (page.accentColour, quarn::getThemeColour ("source2"));
        EXPECT_EQ (page.getSourcePicker().accentColour, quarn::getThemeColour ("source2"));
        // Slot buttons count from 0, so button 2 stands for "model3".
        EXPECT_TRUE (page.getSlotButton (2).getToggleState());
        EXPECT_FALSE (page.getSlotButton (0).getToggleState());
        // The page fills the large band of 315 pixels in one layout and the upper two bands, 472
        // pixels, in the other.
        EXPECT_EQ (page.getBounds(), keyboard ? Rect (0, 55, 1150, 315) : Rect (0, 55, 1150, 472));
        expectPicture (*h.editor, keyboard ? "layout-keyboard-source-page" : "layout-plugin-source-page", 1150, 740);

        // Its slot buttons rebind the page; "Close" hides it and leaves the band as it is.
        ui.click (ui.centreOf (page.getSlotButton (1)));
        EXPECT_EQ (page.getSourcePicker().getSlotParameter(), &param (h.processor(), "model2"));
        // Colour numbers do not follow slot numbers: "model2" uses "source4", "model3" uses
        // "source2" and "model4" uses "source3".
        EXPECT_EQ (page.accentColour, quarn::getThemeColour ("source4"));
        ui.click (ui.centreOf (page.getCloseButton()));
        EXPECT_FALSE (page.isVisible());
        // The plug-in layout has no band to open, so its mode reads 0 throughout.
        EXPECT_EQ (modeOf (content), keyboard ? 2 : 0);

        if (keyboard)
        {
            // Requested while collapsed, the page opens the band, large with "showBigView".
            ui.click (ui.centreOf (content.getMenuBar().getExpandButton()));
            ASSERT_EQ (modeOf (content), 0);
            // Calls the handler directly, since no source selector is in view while the band is
            // collapsed.
            dynamic_cast<quarn::V2StandaloneComponent&> (content).sourceManagerRequested (true, &param (h.processor(), "model4"));
            EXPECT_EQ (modeOf (content), 2);
            EXPECT_TRUE (page.isVisible());
            EXPECT_EQ (page.accentColour, quarn::getThemeColour ("source3"));
            h.editor->setShowBigView (false);
        }
    });
}

TEST (Layouts, EachModeOfTheKeyboardLayoutAndThePlugInLayoutRenderToPictures)
{
    {
        // The block ends the standalone program before the second harness is made, so that one
        // gets the plug-in layout.
        const ScopedStandaloneProgram standalone;
        EditorHarness h;
        auto& content = standaloneOf (h);
        UiDriver ui (*h.editor);
        expectPicture (*h.editor, "layout-keyboard-mode-0", 1150, 740);
        ui.click (ui.centreOf (content.getMenuBar().getExpandButton()));
        ASSERT_EQ (modeOf (content), 1);
        expectPicture (*h.editor, "layout-keyboard-mode-1", 1150, 740);
        // Closes the band before the big view is turned on. With the setting already on, this
        // click would take mode 1 to 2, and the next one would close the band instead of opening
        // it large.
        ui.click (ui.centreOf (content.getMenuBar().getExpandButton()));
        h.editor->setShowBigView (true);
        ui.click (ui.centreOf (content.getMenuBar().getExpandButton()));
        ASSERT_EQ (modeOf (content), 2);
        expectPicture (*h.editor, "layout-keyboard-mode-2", 1150, 740);
        h.editor->setShowBigView (false);
    }
    EditorHarness h;
    expectPicture (*h.editor, "layout-plugin", 1150, 740);
}

//==============================================================================
namespace
{
// Serves tests of single containers, each made at its own size without the layout around it. The
// harness is built before a test's body runs, so a program set up in the body affects what is made
// afterwards, not the editor made here.
struct Containers : ::testing::Test
{
    EditorHarness h;
};
} // namespace

TEST_F (Containers, TheTopPanelPlacesItsTabsAndPanelsAndMorphSwapsTheRightHalf)
{
    auto top = h.makePanel<quarn::V2TopPanel> (1150, 200);
    // The reference height is a plain field that triggers no layout by itself, so resized has to
    // be called after it is set.
    top->referenceHeight = 200;
    top->resized();

    EXPECT_EQ (top->getTab (quarn::V2TopPanel::mainTab).getBounds(), Rect (11, 8, 69, 28));
    // The second tab starts two pixels below the first: 8 + 28 + 2 = 38.
    EXPECT_EQ (top->getTab (quarn::V2TopPanel::morphTab).getBounds(), Rect (11, 38, 69, 28));
    EXPECT_EQ (top->getTabColumn().getBounds(), Rect (0, 0, 91, 200));
    // The sources panel ends at the middle, 102 + 473 = 575. The right half is split into columns
    // of 575 / 2 = 287 whole pixels, so the second starts at 862 and ends at 1149, one pixel short
    // of the edge.
    EXPECT_EQ (top->getSources().getBounds(), Rect (102, 0, 473, 200));
    EXPECT_EQ (top->getFilter().getBounds(), Rect (575, 0, 287, 100));
    EXPECT_EQ (top->getMaster().getBounds(), Rect (862, 0, 287, 100));
    EXPECT_EQ (top->getScope().getBounds(), Rect (575, 100, 287, 100));
    EXPECT_EQ (top->getVoices().getBounds(), Rect (862, 100, 287, 100));
    // The morph panel takes the whole right half, the same area as the four small panels, so it
    // can only show in their place.
    EXPECT_EQ (top->getMorph().getBounds(), Rect (575, 0, 575, 200));
    // The filter receives the container's reference height, while the sources panel keeps 0.
    EXPECT_EQ (top->getFilter().referenceHeight, 200);
    EXPECT_EQ (top->getSources().referenceHeight, 0);
    EXPECT_EQ (top->getTab (quarn::V2TopPanel::mainTab).getConnectedEdgeFlags(), juce::Button::ConnectedOnBottom);
    EXPECT_EQ (top->getTab (quarn::V2TopPanel::morphTab).getConnectedEdgeFlags(), juce::Button::ConnectedOnTop);
    EXPECT_EQ (top->getTab (quarn::V2TopPanel::morphTab).getRadioGroupId(), 1);

    const auto panels = [&] {
        return visibility ({ &top->getSources(), &top->getFilter(), &top->getMaster(), &top->getVoices(), &top->getScope(), &top->getMorph() });
    };
    // The flags follow the order in the lambda above. The sources panel stays on in both lists,
    // because only the right half changes.
    const std::vector<bool> mainPanels { true, true, true, true, true, false }, morphPanels { true, false, false, false, false, true };
    EXPECT_EQ (panels(), mainPanels);
    expectPicture (*top, "container-top-main", 1150, 200);

    UiDriver ui (*top);
    for (int round = 0; round < 2; ++round) // the selected tab clicked again changes nothing
    {
        ui.click (ui.centreOf (top->getTab (quarn::V2TopPanel::morphTab)));
        EXPECT_EQ (panels(), morphPanels);
        EXPECT_TRUE (top->getTab (quarn::V2TopPanel::morphTab).getToggleState());
        EXPECT_FALSE (top->getTab (quarn::V2TopPanel::mainTab).getToggleState());
        // Leaves enough time between the two clicks for them to count as separate ones.
        UiDriver::pump (UiDriver::separateClicksMs);
    }
    expectPicture (*top, "container-top-morph", 1150, 200);
    ui.click (ui.centreOf (top->getTab (quarn::V2TopPanel::mainTab)));
    EXPECT_EQ (panels(), mainPanels);
    EXPECT_TRUE (isAbove (top->getScope(), top->getMorph()));
}

TEST_F (Containers, TabsAreASeventhOrASixthOfTheHeightUpToFortyPixels)
{
    struct Case
    {
        int height, topAndSub, combined;
    };
    // Tab heights are whole-number divisions by 7 or 6, capped at 40. 239 gives 34 and 39, while
    // 240 gives 34 and 40, the first height to reach the cap for a sixth. 279 gives 39 for a
    // seventh and 46, cut to 40, for a sixth; 280 is where a seventh reaches the cap.
    for (const auto& c : { Case { 200, 28, 33 }, Case { 239, 34, 39 }, Case { 240, 34, 40 }, Case { 279, 39, 40 }, Case { 280, 40, 40 },
                           Case { 400, 40, 40 } })
    {
        SCOPED_TRACE (c.height);
        auto top = h.makePanel<quarn::V2TopPanel> (1150, c.height);
        auto sub = h.makePanel<quarn::V2SubPanel> (1150, c.height);
        auto combined = h.makePanel<quarn::V2CombinedTopPanel> (1150, c.height);
        EXPECT_EQ (top->getTab (quarn::V2TopPanel::morphTab).getHeight(), c.topAndSub);
        EXPECT_EQ (sub->getTab (1).getHeight(), c.topAndSub);
        EXPECT_EQ (combined->getTab (quarn::V2CombinedTopPanel::notesTab).getHeight(), c.combined);
        // Stacked two pixels apart.
        EXPECT_EQ (combined->getTab (quarn::V2CombinedTopPanel::notesTab).getY(),
                   combined->getTab (quarn::V2CombinedTopPanel::arpFxTab).getBottom() + 2);
    }
}

TEST_F (Containers, TheCombinedPanelTakesTheRegularArrangementAtTwoHundredThirtySixAndTheWidenedOneAtThreeHundredFifteen)
{
    // These are the two band heights of the keyboard layout, 236 for mode 1 and 315 for mode 2, so
    // each arrangement is checked at the size it is used at.
    auto regular = h.makePanel<quarn::V2CombinedTopPanel> (1150, 236);
    EXPECT_FALSE (regular->isWidened());
    EXPECT_EQ (regular->getSources().getBounds(), Rect (102, 0, 473, 236));
    EXPECT_EQ (regular->getSources().getContentBounds().getWidth(), 440);
    // Shares the place of the sources panel, so the tabs must never show both at once.
    EXPECT_EQ (regular->getKeyboardSettings().getBounds(), Rect (102, 0, 473, 236));
    EXPECT_EQ (regular->getFilter().getBounds(), Rect (575, 0, 287, 118));
    EXPECT_EQ (regular->getScope().getBounds(), Rect (575, 118, 287, 118));
    EXPECT_EQ (regular->getMaster().getBounds(), Rect (862, 0, 287, 118));
    EXPECT_EQ (regular->getVoices().getBounds(), Rect (862, 118, 287, 118));
    EXPECT_EQ (regular->getMorph().getBounds(), Rect (575, 0, 575, 236));
    // The modulation and sub panels take everything right of the tab column, 1150 - 102 = 1048.
    EXPECT_EQ (regular->getBottomPanel().getBounds(), Rect (102, 0, 1048, 236));
    EXPECT_EQ (regular->getSubPanel().getBounds(), Rect (102, 0, 1048, 236));
    EXPECT_EQ (regular->getFilter().referenceHeight, 236);
    EXPECT_EQ (regular->getSources().referenceHeight, 0);
    // Tab 0 is left out, as it has no neighbour above. Tabs 1 to 4 must be joined on both sides.
    for (int t = 1; t < 5; ++t)
        EXPECT_EQ (regular->getTab ((quarn::V2CombinedTopPanel::Tab) t).getConnectedEdgeFlags(),
                   juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    auto widened = h.makePanel<quarn::V2CombinedTopPanel> (1150, 315);
    EXPECT_TRUE (widened->isWidened());
    // The sources panel grows from 473 to 592 pixels, so the next column starts at 102 + 592 = 694
    // instead of 575.
    EXPECT_EQ (widened->getSources().getBounds(), Rect (102, 0, 592, 315));
    EXPECT_EQ (widened->getKeyboardSettings().getBounds(), Rect (102, 0, 592, 315));
    EXPECT_EQ (widened->getFilter().getX(), 694);
    // As wide as its content reaches at a quarter of the width, and 8 pixels more.
    auto quarter = h.makePanel<quarn::V2Filter> (1150 / 4, 315 / 2);
    // The separate filter is given the same reference height as the widened one, so that its
    // content comes out the same width. The expected width is then measured rather than written as
    // a fixed number.
    quarter->referenceHeight = 315;
    quarter->resized();
    EXPECT_EQ (widened->getFilter().getWidth(), quarter->getContentBounds().getWidth() + 8);
    // The master panel gets whatever width is left after the filter, up to the right edge at 1150.
    EXPECT_EQ (widened->getMaster().getBounds(), Rect (widened->getFilter().getRight(), 0, 1150 - widened->getFilter().getRight(), 315));
    EXPECT_EQ (widened->getVoices().getBounds(), Rect (694, 157, widened->getFilter().getWidth(), 315));
    EXPECT_FALSE (widened->getScope().isVisible());
    EXPECT_TRUE (isAbove (widened->getFilter(), widened->getVoices()));
    expectPicture (*regular, "container-combined-main", 1150, 236);
    expectPicture (*widened, "container-combined-wide-main", 1150, 315);
}

TEST_F (Containers, TheCombinedPanelsTabsShowTheirPanelsAndTheLoopPlayerTakesTheNotesColumn)
{
    // Needed for the loop player to exist. The panel is made after this, so the harness having
    // been built earlier does no harm.
    const ScopedStandaloneProgram standalone;
    using P = quarn::V2CombinedTopPanel;
    for (const int height : { 236, 315 })
    {
        SCOPED_TRACE (height);
        auto panel = h.makePanel<P> (1150, height);
        ASSERT_NE (panel->getLoopPlayer(), nullptr);
        auto& p = *panel;
        // The arrangement follows from the height alone, and this flag selects the expectations
        // that differ between the two.
        const bool wide = height == 315;
        EXPECT_EQ (p.isWidened(), wide);
        // Reads the panels anew on each call, so the same lambda serves after every click. The
        // columns of the table below are in this order.
        const auto shown = [&] {
            return visibility ({ &p.getSources(), &p.getFilter(), &p.getMaster(), &p.getVoices(), &p.getScope(), &p.getMorph(), &p.getBottomPanel(),
                                 &p.getSubPanel(), &p.getKeyboardSettings(), p.getLoopPlayer() });
        };
        using V = std::vector<bool>;
        UiDriver ui (p);
        // Pumps after the click, so that the next one counts as a new click and not as part of a
        // double click.
        const auto click = [&] (P::Tab tab) {
            ui.click (ui.centreOf (p.getTab (tab)));
            UiDriver::pump (UiDriver::separateClicksMs);
        };

        //                 src    filt   mast   voic   scope  morph  mod    sub    kbd    loop
        EXPECT_EQ (shown(), (V { true, true, true, true, ! wide, false, false, false, false, false }));

        click (P::morphTab);
        // In the regular arrangement the morph panel covers only the right half, so the sources
        // and the scope stay in view. When widened it takes the whole area beside the tabs, and
        // everything else has to go.
        EXPECT_EQ (shown(), (V { ! wide, false, false, false, ! wide, true, false, false, false, false }));
        if (wide)
        {
            EXPECT_EQ (p.getMorph().getBounds(), Rect (102, 0, 1048, 315));
        }
        else
        {
            // The scope lies on the morph panel's lower left quarter.
            EXPECT_EQ (p.getMorph().getBounds(), Rect (575, 0, 575, 236));
            EXPECT_EQ (p.getScope().getBounds(), Rect (575, 118, 287, 118));
            EXPECT_TRUE (isAbove (p.getScope(), p.getMorph()));
        }
        expectPicture (p, wide ? "container-combined-wide-morph" : "container-combined-morph", 1150, height);

        click (P::modTab);
        EXPECT_EQ (shown(), (V { false, false, false, false, false, false, true, false, false, false }));
        expectPicture (p, wide ? "container-combined-wide-mod" : "container-combined-mod", 1150, height);

        click (P::arpFxTab);
        EXPECT_EQ (shown(), (V { false, false, false, false, false, false, false, true, false, false }));
        EXPECT_TRUE (p.getSubPanel().getArp().isVisible());
        expectPicture (p, wide ? "container-combined-wide-arp" : "container-combined-arp", 1150, height);

        click (P::notesTab);
        // The notes tab keeps the master and voices panels, puts the keyboard settings in the
        // place of the sources and gives the column of the filter to the loop player.
        EXPECT_EQ (shown(), (V { false, false, true, true, false, false, false, false, true, true }));
        // The regular player fills the whole column that the filter and scope share on the main
        // tab. The widened one starts at half the height, 315 / 2 = 157, and is as wide as the
        // filter.
        if (wide)
            EXPECT_EQ (p.getLoopPlayer()->getBounds(), Rect (694, 157, p.getFilter().getWidth(), 315));
        else
            EXPECT_EQ (p.getLoopPlayer()->getBounds(), Rect (575, 0, 287, 236));
        expectPicture (p, wide ? "container-combined-wide-notes" : "container-combined-notes", 1150, height);

        // The selected tab clicked again changes nothing.
        click (P::notesTab);
        EXPECT_EQ (shown(), (V { false, false, true, true, false, false, false, false, true, true }));

        // Going straight from the notes tab to the main one checks that the keyboard settings and
        // the loop player are hidden again, and not just covered.
        click (P::mainTab);
        EXPECT_EQ (shown(), (V { true, true, true, true, ! wide, false, false, false, false, false }));
    }
}

TEST_F (Containers, WithoutALoopPlayerTheNotesTabShowsMasterVoicesAndTheKeyboardSettings)
{
    using P = quarn::V2CombinedTopPanel;
    // No standalone program is set up here, so the panel is built without a loop player, and the
    // tab must work with that pointer null.
    auto panel = h.makePanel<P> (1150, 236);
    EXPECT_EQ (panel->getLoopPlayer(), nullptr);
    UiDriver ui (*panel);
    ui.click (ui.centreOf (panel->getTab (P::notesTab)));
    auto& p = *panel;
    EXPECT_EQ (visibility ({ &p.getSources(), &p.getFilter(), &p.getMaster(), &p.getVoices(), &p.getScope(), &p.getMorph(), &p.getBottomPanel(),
                             &p.getSubPanel(), &p.getKeyboardSettings() }),
               (std::vector<bool> { false, false, true, true, false, false, false, false, true }));
    // The settings keep their usual width: the space left free by the missing player is not given
    // to them.
    EXPECT_EQ (p.getKeyboardSettings().getBounds(), Rect (102, 0, 473, 236));
}

TEST_F (Containers, TheSubPanelOfTheKeyboardLayoutSwitchesBetweenTheArpeggiatorAndTwoEffectsPages)
{
    const ScopedStandaloneProgram standalone;
    // The fixture made its harness before the standalone program was set up, so the editor is
    // opened again to get the keyboard layout. The assertion below confirms that before the sub
    // panel is made.
    h.openEditor();
    ASSERT_TRUE (h.editor->hasKeyboardLayout());
    auto sub = h.makePanel<quarn::V2SubPanel> (1150, 213);
    // Differs from the panel's own height of 213 on purpose, so the checks below can tell whether
    // a page was given the reference or the actual height.
    sub->referenceHeight = 236;
    sub->resized();

    EXPECT_EQ (sub->getTabNames(), (std::vector<juce::String> { "ARP", "FX 1", "FX 2" }));
    EXPECT_EQ (sub->getEffectsRack(), nullptr);
    ASSERT_NE (sub->getEffectsPanel1(), nullptr);
    ASSERT_NE (sub->getEffectsPanel2(), nullptr);
    EXPECT_EQ (sub->getTab (0).getConnectedEdgeFlags(), juce::Button::ConnectedOnBottom);
    EXPECT_EQ (sub->getTab (2).getConnectedEdgeFlags(), juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    // Tabs at (spacingX, spacingY) and below; the pages right of them, with the band's reference.
    EXPECT_EQ (sub->getTab (0).getBounds(), Rect (11, 9, 69, 30));
    EXPECT_EQ (sub->getTab (1).getY(), 41);
    for (auto* page : { static_cast<quarn::V2ComponentHelper*> (&sub->getArp()), static_cast<quarn::V2ComponentHelper*> (sub->getEffectsPanel1()),
                        static_cast<quarn::V2ComponentHelper*> (sub->getEffectsPanel2()) })
    {
        EXPECT_EQ (page->getBounds(), Rect (102, 0, 1048, 213));
        EXPECT_EQ (page->referenceHeight, 236);
    }

    const auto pages = [&] { return visibility ({ &sub->getArp(), sub->getEffectsPanel1(), sub->getEffectsPanel2() }); };
    EXPECT_EQ (pages(), (std::vector<bool> { true, false, false }));
    expectPicture (*sub, "container-sub-arp", 1150, 213);
    UiDriver ui (*sub);
    // Goes to the last page first and then back to the middle one, so each effects page is seen
    // both shown and hidden.
    ui.click (ui.centreOf (sub->getTab (2)));
    EXPECT_EQ (pages(), (std::vector<bool> { false, false, true }));
    expectPicture (*sub, "container-sub-fx2", 1150, 213);
    ui.click (ui.centreOf (sub->getTab (1)));
    EXPECT_EQ (pages(), (std::vector<bool> { false, true, false }));

    // Shown again, the sub panel brings back the arpeggiator page under the selected page.
    sub->setVisible (false);
    // In JUCE isVisible reports a component's own flag and not its parent's, so this shows that
    // the sub panel hides the arpeggiator itself.
    EXPECT_FALSE (sub->getArp().isVisible());
    sub->setVisible (true);
    // Two pages are now visible at once, so the selected effects page has to lie above the
    // arpeggiator for the user to see the right one. The check below covers that order.
    EXPECT_EQ (pages(), (std::vector<bool> { true, true, false }));
    EXPECT_TRUE (isAbove (*sub->getEffectsPanel1(), sub->getArp()));
}

TEST_F (Containers, ThePlugInSubPanelShowsTheRackUnderEffectsAndTheBottomPanelFramesTheModulationPage)
{
    // Without a standalone program the panel has two tabs, so tab 1 is the last one and is joined
    // only to the one above it.
    auto sub = h.makePanel<quarn::V2SubPanel> (1150, 213);
    UiDriver ui (*sub);
    ui.click (ui.centreOf (sub->getTab (1)));
    EXPECT_FALSE (sub->getArp().isVisible());
    ASSERT_NE (sub->getEffectsRack(), nullptr);
    EXPECT_TRUE (sub->getEffectsRack()->isVisible());
    EXPECT_EQ (sub->getTab (1).getConnectedEdgeFlags(), juce::Button::ConnectedOnTop);
    expectPicture (*sub, "container-sub-effects", 1150, 213);

    auto bottom = h.makePanel<quarn::V2BottomPanel> (1150, 236);
    // A value other than the panel's height of 236 proves that the modulation page receives the
    // reference height itself, while its bounds still follow the real size.
    bottom->referenceHeight = 200;
    bottom->resized();
    EXPECT_EQ (bottom->getModMatrix().getBounds(), Rect (0, 0, 1150, 236));
    EXPECT_EQ (bottom->getModMatrix().referenceHeight, 200);
    expectPicture (*bottom, "container-bottom", 1150, 236);
}
