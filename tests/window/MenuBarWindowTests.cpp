/*
 * Opens the menu bar's menus in a real top-level window and checks which menu appears, which items
 * it lists and what a chosen item does. Each test builds a MenuBarWindow, sends mouse input
 * through its UiDriver and finds the open menus in JUCE's modal component manager, where an open
 * pop-up registers itself. Menus open and close on the message loop, so the loop has to be pumped
 * between an input and its check. Item texts and item lookups both go through the accessibility
 * handlers of the menu's child components.
 */
#include "support/EditorHarness.h"
#include "support/TestWindow.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ContentComponents.h"
#include "ui/editor/MenuBar.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumivane::test;

namespace
{
juce::ModalComponentManager& modals() { return *juce::ModalComponentManager::getInstance(); }

// The item texts of an open pop-up menu, as its window presents them.
juce::StringArray itemTextsOf (juce::Component& menuWindow)
{
    juce::StringArray texts;
    // Children without a handler or with an empty title are left out, so the list holds just the
    // titled items, in child order.
    for (auto* child : menuWindow.getChildren())
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getTitle().isNotEmpty())
                texts.add (handler->getTitle());
    return texts;
}

// The title must match exactly; the first match wins, and null means that no child carries the
// text.
juce::Component* itemNamed (juce::Component& menuWindow, const juce::String& text)
{
    for (auto* child : menuWindow.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;
    return nullptr;
}

// Runs the message loop and notes the items of every menu that opens meanwhile, however long it
// stays open.
struct MenuWatch
{
    void pumpFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            // Looking every 5 ms also notes a menu that closes again before the time is up, which
            // a single look at the end would miss.
            UiDriver::pump (5);
            for (int i = 0; i < modals().getNumModalComponents(); ++i)
                if (auto* menu = modals().getModalComponent (i); ! seen.contains (menu))
                {
                    seen.add (menu);
                    opened.add (itemTextsOf (*menu));
                }
        }
    }

    // Kept across calls of pumpFor, so a menu still open in the next call is not noted twice. The
    // pointers are just compared, never followed, as a menu may be gone by then.
    juce::Array<juce::Component*> seen;
    // One list for each noted menu, in order of appearance, with the texts it had when first seen.
    juce::Array<juce::StringArray> opened;
};

// While it lives the running test application counts as a host's plug-in.
struct AsAPlugIn
{
    // JUCE takes a program for a standalone application when createInstance is set, so clearing it
    // is enough to change the answer.
    AsAPlugIn() : previous (juce::JUCEApplicationBase::createInstance) { juce::JUCEApplicationBase::createInstance = nullptr; }
    ~AsAPlugIn() { juce::JUCEApplicationBase::createInstance = previous; }
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

// The editor in a top-level window, its menu bar's menus opened for real.
struct MenuBarWindow
{
    explicit MenuBarWindow (bool plugIn = false)
    {
        // Must come before the harness is built, so that the editor's constructor already runs as
        // a plug-in's.
        if (plugIn)
            plugInGuard.emplace();
        h = std::make_unique<EditorHarness>();
        window.setUsingNativeTitleBar (true);
        // The harness keeps ownership of the editor; the window just shows it and takes its size.
        window.setContentNonOwned (h->editor.get(), true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        window.toFront (true);
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor
        // doesn't allow.
        EXPECT_TRUE (UiDriver::pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }));
        UiDriver::pump (100);
        ui = std::make_unique<UiDriver> (*h->editor);
    }

    ~MenuBarWindow()
    {
        // The order matters: menus close first, while the editor they belong to still exists, then
        // the driver goes, then the window lets go of the editor, and the harness deletes it last.
        juce::PopupMenu::dismissAllActiveMenus();
        UiDriver::pumpUntil ([] { return modals().getNumModalComponents() == 0; }, 3000);
        ui.reset();
        window.clearContentComponent();
        h.reset();
    }

    quarn::V2MenuBar& bar() { return dynamic_cast<quarn::V2ContentPanel*> (h->editor->getContent())->getMenuBar(); }

    // The settings menu opened by a click, once it shows and takes clicks.
    juce::Component* openSettingsMenu()
    {
        return openMenu ([this] { ui->click (ui->centreOf (bar().getSettingsButton())); });
    }

    // Declared first so that it is destroyed last: the editor is gone before the application
    // counts as standalone again.
    std::optional<AsAPlugIn> plugInGuard;
    std::unique_ptr<EditorHarness> h;
    juce::DocumentWindow window { "Lumivane Studio", juce::Colours::black, 0 };
    std::unique_ptr<UiDriver> ui;
};
} // namespace

TEST (MenuBarWindow, AShortPressOpensOnlyTheSettingsMenu)
{
    MenuBarWindow w;
    auto& settings = w.bar().getSettingsButton();
    MenuWatch watch;
    w.ui->press (w.ui->centreOf (settings));
    watch.pumpFor (200);
    EXPECT_TRUE (watch.opened.isEmpty()); // the click comes with the release
    // The wait outlasts a full long press, so a hold timer still running after the release would
    // open its menu in that time and be counted.
    w.ui->release();
    // Nothing else follows, however long it stays.
    watch.pumpFor (quarn::V2SettingsButton::longPressMs + 300);

    // Fatal, because the next check reads the first entry.
    ASSERT_EQ (watch.opened.size(), 1);
    EXPECT_EQ (watch.opened[0], (juce::StringArray { "Undo", "Redo", "Audio/MIDI Settings", "Restore Presets", "Always Expand Larger",
                                                     "Help", "About", "Check for Updates..." }));
    // The picture is taken if the menu is still open; it has no part in the verdict.
    if (auto* menu = modals().getNumModalComponents() > 0 ? modals().getModalComponent (0) : nullptr)
        writeImage (menu->createComponentSnapshot (menu->getLocalBounds()), "menu-settings");
}

TEST (MenuBarWindow, HeldTwoSecondsOnlyTheDebugMenuOpens)
{
    MenuBarWindow w;
    auto& settings = w.bar().getSettingsButton();
    MenuWatch watch;

    w.ui->press (w.ui->centreOf (settings));
    watch.pumpFor (quarn::V2SettingsButton::longPressMs - 300);
    EXPECT_TRUE (watch.opened.isEmpty()); // not yet
    // 300 ms short of the limit plus 800 ms makes 500 ms past it, so the limit is crossed while
    // the button is still down. The release that follows must not count as a click, and the last
    // wait would show a settings menu opened by it.
    watch.pumpFor (800);
    w.ui->release();
    watch.pumpFor (600);

    ASSERT_EQ (watch.opened.size(), 1);
    EXPECT_EQ (watch.opened[0], (juce::StringArray { "Debug Menu", "Full Factory Reset", "Copy Logs", "Delete Logs" }));
}

TEST (MenuBarWindow, AnItemClickedInTheShownMenuDoesItsWork)
{
    MenuBarWindow w;
    auto* menu = w.openSettingsMenu();
    ASSERT_NE (menu, nullptr);
    auto* about = itemNamed (*menu, "About");
    ASSERT_NE (about, nullptr);
    // The menu gets a driver of its own, as the window's driver was built for the editor.
    UiDriver menuInput (*menu);
    menuInput.click (menuInput.centreOf (*about));
    ASSERT_TRUE (UiDriver::pumpUntil ([] { return modals().getNumModalComponents() == 0; }, 3000));
    EXPECT_TRUE (UiDriver::pumpUntil ([&] { return w.bar().getAboutBox().isVisible(); }, 2000));

    // Dismissed, a menu chooses nothing.
    w.ui->click (w.ui->centreOf (w.bar().getAboutBox().getOkButton()));
    // The OK button closed the about box first; otherwise the visibility check at the end couldn't
    // tell an old box from a newly chosen one.
    ASSERT_NE (w.openSettingsMenu(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (UiDriver::pumpUntil ([] { return modals().getNumModalComponents() == 0; }, 3000));
    // Gives a late menu result time to arrive before the checks that nothing was chosen.
    UiDriver::pump (100);
    EXPECT_FALSE (w.bar().getAboutBox().isVisible());
    EXPECT_FALSE (w.bar().getConfirmDialog().isVisible());
}

TEST (MenuBarWindow, ThePlugInsSettingsMenuHasNoStandaloneItems)
{
    MenuBarWindow w (true);
    EXPECT_FALSE (w.h->editor->hasKeyboardLayout());
    auto* menu = w.openSettingsMenu();
    ASSERT_NE (menu, nullptr);
    // The standalone list has eight items; without Audio/MIDI Settings, Always Expand Larger and
    // Check for Updates... five remain.
    EXPECT_EQ (itemTextsOf (*menu), (juce::StringArray { "Undo", "Redo", "Restore Presets", "Help", "About" }));
}
