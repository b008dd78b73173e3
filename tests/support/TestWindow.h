// A component in a top-level window of its own, as the standalone program and hosts show the
// editor: for the window tests, which run under an X server of their own (GTestApplication.h).
//
//   TestWindow window ("Lumivane Studio");
//   ASSERT_TRUE (window.show (*h.editor));   // on screen, with its peer; UiDriver drives it there
#pragma once

#include "support/UiDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace lumivane::test
