#pragma once

#include "ui/toolkit/CustomArrowButton.h"
#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavorineAudioProcessorEditor;

namespace quarn
{
// A selector over a plain list of strings, bound to no parameter: a value button and a menu
// arrow, both opening a pop-up menu of the strings. A choice shows on the button (unless a fixed
// text is set, which the button always shows) and calls onChange with its index; choosing the
// selected entry again calls it again, and a dismissed menu changes nothing.
class V2RangeControl : public juce::Component
{
public:
    // The editor and the accent colour are not used: the arrow is always highlighted in the
    // theme's "buttonOn". An empty item list needs a fixed text.
    V2RangeControl (TavorineAudioProcessorEditor* editor, juce::StringArray items, const juce::String& fixedText,
                    const juce::Colour& accentColour);
    ~V2RangeControl() override;

    std::function<void (float index)> onChange;

    // Shows the item (or the fixed text) without calling onChange or repainting.
    void setSelectedIndex (int index);
    int getSelectedIndex() const { return selectedIndex; }

    // Fills the menu: item id i + 1 per item i, the selected one ticked unless a fixed text is set.
    virtual void buildMenu();
    juce::PopupMenu& getMenu() { return menu; }

    // What a menu result does: 1 or more chooses item result - 1, 0 (dismissed) nothing.
    void menuItemChosen (int result);

    juce::TextButton& getValueButton() { return valueButton; }
    V2CustomArrowButton& getMenuButton() { return menuArrow; }

    void resized() override;

private:
    void openMenu();

    LookAndFeel::V2TextButton valueButtonLook;
    LookAndFeel::V2PopupMenu menuLook { 18.0f };
    V2CustomArrowButton menuArrow;
    juce::TextButton valueButton;
    juce::PopupMenu menu;
    juce::StringArray items;
    int selectedIndex = 0;
    juce::String fixedText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2RangeControl)
};
} // namespace quarn
