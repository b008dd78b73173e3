/*
 * Opens the editor in both layouts and checks that the menu bar and the main panels are visible
 * children of the content, lie inside it, do not overlap and paint something. The lambda gets a
 * harness and a flag that is true for the keyboard layout. It reaches the panels through the
 * content class both layouts share, so one set of checks serves both.
 */
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/editor/FilterPanel.h"
#include "ui/editor/MasterPanel.h"
#include "ui/editor/MorphPanel.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/editor/VoicesPanel.h"
#include "ui/toolkit/PresetRange.h"

#include <gtest/gtest.h>

using namespace lumivane::test;

TEST (ContentPanels, BothLayoutsShowThePresetSelectorAndEveryMainPanelSideBySide)
{
    forEachLayout ([] (EditorHarness& h, bool keyboard) {
        auto* content = dynamic_cast<quarn::V2ContentPanel*> (h.editor->getContent());
        // Leaves only the lambda, not the whole test.
        ASSERT_NE (content, nullptr);

        const std::vector<juce::Component*> panels { &content->getMenuBar(), &content->getSources(), &content->getFilter(),
                                                     &content->getMaster(), &content->getScope(), &content->getVoices(),
                                                     &content->getMorph() };
        for (size_t i = 0; i < panels.size(); ++i)
        {
            EXPECT_TRUE (panels[i]->isVisible() && panels[i]->getParentComponent() == content) << i;
            EXPECT_FALSE (panels[i]->getBounds().isEmpty()) << i;
            EXPECT_TRUE (content->getLocalBounds().contains (panels[i]->getBounds())) << i;
            // Compares each pair once: 7 panels make 21 pairs.
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE (panels[i]->getBounds().intersects (panels[j]->getBounds())) << i << " " << j;
        }

        // The upper band as the plug-in layout sizes it: 55 high menu bar, 236 high band.
        EXPECT_EQ (content->getSources().getBounds(), juce::Rectangle<int> (0, 55, 575, 236));
        // Starts right where the sources end, 55 + 236 = 291.
        EXPECT_EQ (content->getMorph().getBounds(), juce::Rectangle<int> (0, 291, 575, 236));
        EXPECT_EQ (content->getFilter().referenceHeight, 236);
        // The pointer is null in the plug-in layout, so callers have to check it.
        EXPECT_EQ (content->getSources().getOctaveStepper() != nullptr, keyboard);
        EXPECT_TRUE (content->getScope().isTimerRunning());
        EXPECT_EQ (content->getPresetSelector().getNameButton().getButtonText(), h.processor().getPresetManager().getCurrentPresetName());

        const auto image = writeSnapshot (*h.editor, keyboard ? "editor-keyboard-panels" : "editor-plugin-panels");
        EXPECT_EQ (image.getWidth(), 1150);
        EXPECT_EQ (image.getHeight(), 740);
        // A panel that painted nothing would show as one flat colour.
        for (auto* panel : panels)
            EXPECT_FALSE (isUniform (image, panel->getBounds()));
    });
}
