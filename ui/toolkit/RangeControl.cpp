/*
 * Offers a list of strings through a pop-up menu opened from either of two buttons. Each opening
 * rebuilds the menu from the current items and selection, and the result returns later through
 * menuItemChosen(), which updates the button before it calls onChange.
 */
#include "ui/toolkit/RangeControl.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2RangeControl::V2RangeControl (TavorineAudioProcessorEditor*, juce::StringArray givenItems, const juce::String& text, const juce::Colour&)
    : valueButtonLook (getThemeColour ("text")),
      menuArrow ("down", 0.75f, getThemeColour ("text"), getThemeColour ("buttonOn")),
      items (std::move (givenItems)),
      fixedText (text)
{
    menuArrow.onClick = [this] { openMenu(); };
    addAndMakeVisible (menuArrow);

    valueButton.setLookAndFeel (&valueButtonLook);
    setSelectedIndex (0);
    valueButton.onClick = [this] { openMenu(); };
    addAndMakeVisible (valueButton);
}

V2RangeControl::~V2RangeControl()
{
    valueButton.setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);
}

void V2RangeControl::setSelectedIndex (int index)
{
    selectedIndex = index;
    // An index outside the list gives an empty text, since StringArray returns an empty string for
    // it.
    valueButton.setButtonText (fixedText.isNotEmpty() ? fixedText : items[index]);
}

void V2RangeControl::buildMenu()
{
    menu.clear();
    menu.setLookAndFeel (&menuLook);
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == selectedIndex && fixedText.isEmpty());
}

void V2RangeControl::openMenu()
{
    buildMenu();
    // The menu is asynchronous and the control may be deleted while it is open; the safe pointer
    // is then null and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<V2RangeControl> (this)] (int result) {
                            if (safe != nullptr)
                                safe->menuItemChosen (result);
                        });
}

void V2RangeControl::menuItemChosen (int result)
{
    if (result < 1)
        return;

    setSelectedIndex (result - 1);
    repaint();
    if (onChange)
        onChange ((float) (result - 1));
}

void V2RangeControl::resized()
{
    const int w = getWidth(), h = getHeight();
    // The arrow is a square of the control's height: at 120 by 24 the value button is 94 wide and
    // the arrow spans 94 to 118.
    valueButton.setBounds (0, 0, w - h - 2, h);
    menuArrow.setBounds (w - h - 2, 0, h, h);
}
} // namespace quarn
