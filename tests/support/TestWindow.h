// A component in a top-level window of its own, as the standalone program and hosts show the
// editor: for the window tests, which run under an X server of their own (GTestApplication.h).
//
//   TestWindow window ("Lumivane Studio");
//   ASSERT_TRUE (window.show (*h.editor));   // on screen, with its peer; UiDriver drives it there
#pragma once

#include "support/UiDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumivane::test
{
class TestWindow : public juce::DocumentWindow
{
public:
    explicit TestWindow (const juce::String& name) : juce::DocumentWindow (name, juce::Colours::black, 0) {}

    // Menus left open are dismissed and the content is taken out again; the window does not own it.
    ~TestWindow() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        UiDriver::pump (50);
        clearContentComponent();
    }

    // Shows content at its own size, in front, and waits until the window has its peer.
    bool show (juce::Component& content, juce::Point<int> position = { 40, 40 })
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&content, true);
        setTopLeftPosition (position);
        setVisible (true);
        toFront (true);
        const bool shown = UiDriver::pumpUntil ([this] { return isShowing() && getPeer() != nullptr; });
        UiDriver::pump (100);
        return shown;
    }
};

// Opens a pop-up menu through `open` (a click, say) and returns it once it shows and takes input
// (a menu ignores a release in its first quarter second), or nullptr. Without a window manager
// the X focus can move while the menu window appears, and the framework then closes the menu at
// once: it is opened again.
inline juce::Component* openMenu (const std::function<void()>& open)
{
    auto& modals = *juce::ModalComponentManager::getInstance();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        open();
        if (! UiDriver::pumpUntil ([&] { return modals.getNumModalComponents() > 0; }, 3000))
            return nullptr;
        UiDriver::pump (350);
        if (modals.getNumModalComponents() == 1)
            return modals.getModalComponent (0);
    }
    return nullptr;
}
} // namespace lumivane::test
