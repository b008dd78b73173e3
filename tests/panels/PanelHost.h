// A page or panel of the editor hosted alone in a plain parent, built with the harness's real
// processor and editor, as its container would build it.
#pragma once

#include "support/EditorHarness.h"

#include <memory>

namespace lumivane::test
{
template <typename Panel>
struct PanelHost
{
    template <typename... Args>
    PanelHost (EditorHarness& h, int width, int height, Args&&... args)
        : panel (h.makePanel<Panel> (width, height, std::forward<Args> (args)...))
    {
        parent.setSize (width, height);
        parent.setOpaque (true);
        parent.addAndMakeVisible (*panel);
    }

    ~PanelHost()
    {
        parent.removeAllChildren();
        panel.reset();
    }

    Panel& operator*() const { return *panel; }
    Panel* operator->() const { return panel.get(); }

    juce::Component parent;
    std::unique_ptr<Panel> panel;
};
} // namespace lumivane::test
