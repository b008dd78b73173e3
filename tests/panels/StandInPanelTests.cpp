/*
 * Builds feature panels against the harness's editor and checks how they present themselves and
 * how they attach to it. The fixture's template walks one panel through title, layout, visibility
 * and drawing, while its counter finds the editor's listeners of a given type. The listener test
 * compares that count before, during and after the panels' lifetime, and the reverb test compares
 * the reported layout with and without the standalone program in scope.
 */
#include "PanelHost.h"
#include "support/UiSnapshot.h"
#include "ui/panels/EnvelopePanel.h"
#include "ui/panels/LfoPanel.h"
#include "ui/panels/PlateReverbPanel.h"
#include "ui/panels/TransformPanel.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

namespace
{
struct FeaturePanels : ::testing::Test
{
    EditorHarness h;

    // How many of the editor's listeners are panels of that type.
    template <typename Panel>
    int registeredWithEditor()
    {
        int count = 0;
        // The cast gives null for a listener of another type, so the comparison adds 0 or 1.
        h.editor->callListeners ([&count] (TavorineAudioProcessorEditor::Listener& l) { count += dynamic_cast<Panel*> (&l) != nullptr; });
        return count;
    }

    template <typename Panel, typename... Args>
    void expectTitledPanel (const juce::String& title, Args&&... args)
    {
        SCOPED_TRACE (title.toStdString());
        PanelHost<Panel> host (h, 400, 200, std::forward<Args> (args)...);
        auto& panel = *host;
        // A failed assertion returns from this helper alone, so the caller still goes on to its
        // next panel.
        ASSERT_NE (panel.titleLabel, nullptr);
        EXPECT_EQ (panel.titleLabel->getText(), title);

        // Laid out from its own height, then from the reference height its owner gives it.
        const int ownHeight = panel.titleLabel->getHeight();
        // Truncated, not rounded: 0.086 * 200 = 17.2 gives 17. With the reference height of 400
        // below, 34.4 gives 34, although the panel is then just 180 high.
        EXPECT_EQ (ownHeight, (int) (0.086 * 200));
        panel.referenceHeight = 400;
        panel.setBounds (10, 20, 300, 180);
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (10, 20, 300, 180));
        EXPECT_EQ (panel.titleLabel->getHeight(), (int) (0.086 * 400));
        EXPECT_LE (panel.titleLabel->getRight(), panel.getWidth());

        panel.setVisible (false);
        EXPECT_FALSE (panel.isVisible());
        panel.setVisible (true);

        // Back to the hosted size, because the image is expected to be 400 wide.
        panel.setBounds (0, 0, 400, 200);
        const auto image = writeSnapshot (panel, "panel-" + title.removeCharacters (" ").toLowerCase());
        EXPECT_EQ (image.getWidth(), 400);
        EXPECT_FALSE (isUniform (image));
        EXPECT_FALSE (isUniform (image, panel.titleLabel->getBounds())) << "the title is drawn";
    }
};
} // namespace

TEST_F (FeaturePanels, EachShowsItsTitleAndFollowsItsBoundsVisibilityAndReferenceHeight)
{
    // The index counts from 0 and the title from 1, so index 3 shows "LFO 4".
    expectTitledPanel<quarn::V2Lfo> ("LFO 1", 0);
    expectTitledPanel<quarn::V2Lfo> ("LFO 4", 3);
    expectTitledPanel<quarn::V2Eg> ("EG 2", 1);
    expectTitledPanel<quarn::V2Transform> ("RAND", 8, juce::String ("RAND"), juce::String ("modTransform"), true);
    expectTitledPanel<quarn::V2Transform> ("CC14", 18, juce::String ("CC14"), juce::String ("buttonOn"), false);
}

TEST_F (FeaturePanels, ModulationPanelsJoinTheEditorsListenersForTheirLifetime)
{
    // Counted first so that the test holds however many such panels the editor already has.
    const int lfos = registeredWithEditor<quarn::V2Lfo>(), egs = registeredWithEditor<quarn::V2Eg>(),
              transforms = registeredWithEditor<quarn::V2Transform>();
    {
        auto lfo = h.makePanel<quarn::V2Lfo> (400, 200, 2);
        auto eg = h.makePanel<quarn::V2Eg> (400, 200, 2);
        auto transform = h.makePanel<quarn::V2Transform> (400, 200, 9, juce::String ("NOTE"), juce::String ("modTransform"), false);
        EXPECT_EQ (registeredWithEditor<quarn::V2Lfo>(), lfos + 1);
        EXPECT_EQ (registeredWithEditor<quarn::V2Eg>(), egs + 1);
        EXPECT_EQ (registeredWithEditor<quarn::V2Transform>(), transforms + 1);
        EXPECT_EQ (transform->accentColour, quarn::getThemeColour ("modTransform"));
        EXPECT_FALSE (transform->hasRandomRate());
    }
    // The panels died with the block above; one still registered would leave the editor calling a
    // destroyed object.
    EXPECT_EQ (registeredWithEditor<quarn::V2Lfo>(), lfos);
    EXPECT_EQ (registeredWithEditor<quarn::V2Eg>(), egs);
    EXPECT_EQ (registeredWithEditor<quarn::V2Transform>(), transforms);
}

TEST_F (FeaturePanels, TheReverbPanelKnowsTheEditorsLayout)
{
    EXPECT_FALSE (h.makePanel<quarn::V2PlateReverb> (400, 200)->isForKeyboardLayout());

    // Must be in scope before the editor opens and stay so while the panel is made.
    const ScopedStandaloneProgram standalone;
    h.openEditor();
    ASSERT_TRUE (h.editor->hasKeyboardLayout());
    EXPECT_TRUE (h.makePanel<quarn::V2PlateReverb> (400, 200)->isForKeyboardLayout());
}
