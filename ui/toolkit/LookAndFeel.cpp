/*
 * Supplies the shared typeface and the painting of labels, text buttons, icon buttons and popup
 * menus. The label, button and menu looks take their colours on construction, and the framework
 * calls their draw and font methods when a component paints. Fonts come from one typeface through
 * getSharedFont, with button heights worked out from the button's own height. V2Button also parses
 * a set of icons once, and its drawButtonText compares the button's text with the marker
 * characters to choose between an icon and fitted text.
 */
#include "ui/toolkit/LookAndFeel.h"

#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/LookAndFeelIcons.h"

#include <LumivaneBinaryData.h>

#include <optional>

namespace quarn
{
juce::Typeface::Ptr getSharedTypeface()
{
    // The static has the font data decoded once, on the first call; later calls share the same
    // typeface.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (LumivaneBinary::LatoRegular_ttf, (size_t) LumivaneBinary::LatoRegular_ttfSize);
    return typeface;
}

juce::Font getSharedFont (float height) { return juce::Font (getSharedTypeface()).withHeight (height); }

namespace LookAndFeel
{
    namespace
    {
        juce::String character (juce::juce_wchar c) { return juce::String::charToString (c); }

        // Draws the drawable's view box into area, recoloured where it is black.
        void drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<float> area, juce::RectanglePlacement placement,
                       std::optional<juce::Colour> colour)
        {
            if (icon == nullptr || area.isEmpty())
                return;

            // A composite's content area keeps the empty margins of the view box, which the bounds
            // of the drawn shapes would lose, so icons keep their padding.
            auto box = icon->getDrawableBounds();
            if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (icon))
                box = composite->getContentArea();
            if (box.isEmpty())
                return;

            const auto transform = placement.getTransformToFit (box, area);
            if (! colour.has_value())
            {
                icon->draw (g, 1.0f, transform);
                return;
            }

            // The icon is reused by later paints, so the recolouring is done on a copy; replacing
            // black in the original would leave nothing to replace the next time.
            auto copy = icon->createCopy();
            copy->replaceColour (juce::Colours::black, *colour);
            copy->draw (g, 1.0f, transform);
        }

        juce::Rectangle<float> insetBounds (juce::Button& button)
        {
            // A margin of 2 pixels on each side: 30 by 24 gives 26 by 20. Below 4 pixels the size
            // stops at 0, which drawIcon skips as empty.
            return { 2.0f, 2.0f, (float) juce::jmax (0, button.getWidth() - 4), (float) juce::jmax (0, button.getHeight() - 4) };
        }

        juce::Colour textColourOf (juce::Button& button)
        {
            const auto id = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
            return button.findColour (id).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
        }

        void fillButton (juce::Graphics& g, juce::Button& button, juce::Colour backgroundColour, bool isButtonDown)
        {
            // The framework has already picked backgroundColour by toggle state, so only the
            // pressed state is decided here: a button held down shows its on colour even when
            // toggled off.
            g.setColour (isButtonDown ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour);
            g.fillRect (button.getLocalBounds());
        }

        // The text fitted between indents that grow with the button's height; a button too low for
        // any indent shows no text.
        void drawFittedText (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, juce::Colour colour)
        {
            const int height = button.getHeight();
            const int yIndent = juce::roundToInt (0.1 * height);
            // The indent is also a divisor below, so 0 must not get past here; a height of 4
            // rounds 0.4 to 0.
            if (yIndent <= 0)
                return;

            // A button 80 wide and 24 high has yIndent 2 and cornerSize 12, so each side is
            // indented 6 and the text gets 68 by 20 pixels. A side connected to a neighbour
            // divides by 4 instead and is indented 3.
            const int cornerSize = juce::jmin (button.getWidth(), height) / 2;
            const int leftIndent = cornerSize / (button.isConnectedOnLeft() ? yIndent * 2 : yIndent);
            const int rightIndent = cornerSize / (button.isConnectedOnRight() ? yIndent * 2 : yIndent);
            const int textWidth = button.getWidth() - leftIndent - rightIndent;
            if (textWidth <= 0)
                return;

            g.setFont (font);
            g.setColour (colour);
            g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                              juce::Justification::centred, 2, 0.6f);
        }
    } // namespace

    //==============================================================================
    namespace Marker
    {
        // Markers are button texts of one private-use character, which ordinary captions do not
        // contain. drawButtonText compares whole strings, so two markers with the same code would
        // both get the icon tested first.
        juce::String power() { return character (0xe8ac); }
        juce::String settings() { return character (0xe8b8); }
        juce::String remove() { return character (0xe5c9); }
        juce::String back() { return character (0xe5cb); }
        juce::String clear() { return character (0xe5ca); }
        juce::String expand() { return character (0xe94f); }
    } // namespace Marker

    //==============================================================================
    V2LookAndFeel::V2LookAndFeel() { setDefaultSansSerifTypeface (getSharedTypeface()); }

    //==============================================================================
    V2LabelBasic::V2LabelBasic (juce::Colour textColour) { setColour (juce::Label::textColourId, textColour); }

    void V2LabelBasic::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

        // While the label is edited, its editor shows the text, so only the background and outline
        // are drawn here.
        if (! label.isBeingEdited())
        {
            const float alpha = label.isEnabled() ? 1.0f : 0.5f;
            const auto font = getLabelFont (label);

            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (font);

            const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
            g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                              juce::jmax (1, textArea.getHeight()), label.getMinimumHorizontalScale());

            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        }
        else if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
        }

        g.drawRect (label.getLocalBounds());
    }

    //==============================================================================
    V2Label::V2Label (juce::Colour textColour, bool heightDependent) : V2LabelBasic (textColour), heightDependentFont (heightDependent) {}

    // Height-dependent labels use half their height from 32 up, a fixed 16 from 16 to 31, and
    // their full height below that: 40 gives 20, 24 gives 16, 12 gives 12. The steps meet at 32
    // and 16, so the text does not jump while a label is resized.
    float V2Label::fontHeightFor (int labelHeight, bool heightDependent)
    {
        if (! heightDependent)
            return 16.0f;
        if (labelHeight >= 32)
            return (float) labelHeight / 2.0f;
        if (labelHeight >= 16)
            return 16.0f;
        return (float) labelHeight;
    }

    juce::Font V2Label::getLabelFont (juce::Label& label) { return getSharedFont (fontHeightFor (label.getHeight(), heightDependentFont)); }

    //==============================================================================
    V2Button::V2Button (juce::Colour onColour, juce::Colour offColour)
    {
        setColour (juce::TextButton::buttonColourId, offColour);
        setColour (juce::TextButton::buttonOnColourId, onColour);
        setColour (juce::TextButton::textColourOffId, getThemeColour ("text"));
        setColour (juce::TextButton::textColourOnId, getThemeColour ("text"));

        // Each picture's position is its index in icons, so the order here has to match the icon
        // constants that drawButtonText passes to getIcon.
        const char* const pictures[numIcons] = { Icons::power, Icons::gear, Icons::circledCross, Icons::leftArrow,
                                                 Icons::doubleChevron, Icons::die, Icons::lockedPadlock, Icons::openPadlock,
                                                 Icons::recordMark };
        // A picture that does not parse leaves its slot unset, and drawIcon draws nothing for a
        // null icon.
        for (int i = 0; i < numIcons; ++i)
            if (auto svg = juce::XmlDocument::parse (pictures[i]))
                icons[(size_t) i] = juce::Drawable::createFromSVG (*svg);
    }

    V2Button::~V2Button() = default;

    void V2Button::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool,
                                         bool isButtonDown)
    {
        fillButton (g, button, backgroundColour, isButtonDown);
    }

    // Half the height, but no less than 14, which takes over below 28: 40 gives 20 and 20 gives
    // 14.
    float V2Button::fontHeightFor (int buttonHeight) { return juce::jmax (14.0f, (float) buttonHeight / 2.0f); }

    juce::Font V2Button::getTextButtonFont (juce::TextButton&, int buttonHeight) { return getSharedFont (fontHeightFor (buttonHeight)); }

    void V2Button::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        const auto colour = textColourOf (button);
        const auto text = button.getButtonText();
        const auto whole = button.getLocalBounds().toFloat();
        const auto inset = insetBounds (button);
        const auto stretched = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);
        const auto centred = juce::RectanglePlacement (juce::RectanglePlacement::centred);

        if (text == Marker::power())
            return drawIcon (g, getIcon (powerIcon), inset, stretched, colour);
        if (text == Marker::settings())
            return drawIcon (g, getIcon (gearIcon), whole, stretched, getThemeColour ("text"));
        if (text == Marker::remove())
            return drawIcon (g, getIcon (circledCrossIcon), inset, centred, getThemeColour ("red"));
        if (text == Marker::back())
            return drawIcon (g, getIcon (leftArrowIcon), inset, centred, getThemeColour ("red"));
        // Shares the circled cross with remove; only the colour sets the two apart.
        if (text == Marker::clear())
            return drawIcon (g, getIcon (circledCrossIcon), inset, centred, getThemeColour ("textGrey"));
        if (text == Marker::expand())
        {
            g.setColour (colour);
            // The outline is 2 thick and centred on its path, so pulling it in by 1 keeps the
            // whole line inside the button.
            g.drawRoundedRectangle (whole.reduced (1.0f), 4.0f, 2.0f);
            return drawIcon (g, getIcon (doubleChevronIcon), inset, centred, getThemeColour ("text"));
        }
        if (text == Marker::locked())
            return drawIcon (g, getIcon (lockedIcon), inset, centred, colour);
        if (text == Marker::unlocked())
            return drawIcon (g, getIcon (unlockedIcon), inset, centred, colour);
        // No colour is passed, so the die keeps the colours of its picture and does not fade when
        // the button is disabled.
        if (text == Marker::dice())
            return drawIcon (g, getIcon (dieIcon), whole, stretched, std::nullopt);
        // This icon does not use colour, which carries the half strength of a disabled button for
        // the power and padlock icons, so the fading is applied here.
        if (text == Marker::record())
            return drawIcon (g, getIcon (recordIcon), inset, centred,
                             getThemeColour (button.getToggleState() ? "red" : "textGrey").withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

        drawFittedText (g, button, getTextButtonFont (button, button.getHeight()), colour);
    }

    //==============================================================================
    V2PopupMenu::V2PopupMenu (float height) : fontHeight (height)
    {
        // The theme is read once, here; a look built earlier keeps its colours if the theme
        // changes.
        setColour (juce::PopupMenu::backgroundColourId, getThemeColour ("popupMenuBackground"));
        setColour (juce::PopupMenu::textColourId, getThemeColour ("popupMenuText"));
        setColour (juce::PopupMenu::highlightedBackgroundColourId, getThemeColour ("buttonOn"));
    }

    juce::Font V2PopupMenu::getPopupMenuFont() { return getSharedFont (fontHeight); }

    //==============================================================================
    V2TextButton::V2TextButton (juce::Colour textOnColour)
    {
        setColour (juce::TextButton::buttonColourId, getThemeColour ("buttonOff"));
        setColour (juce::TextButton::buttonOnColourId, getThemeColour ("buttonOn"));
        setColour (juce::TextButton::textColourOffId, getThemeColour ("text"));
        setColour (juce::TextButton::textColourOnId, textOnColour);
    }

    void V2TextButton::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool,
                                             bool isButtonDown)
    {
        fillButton (g, button, backgroundColour, isButtonDown);
    }

    float V2TextButton::fontHeightFor (int buttonHeight)
    {
        const float half = (float) buttonHeight / 2.0f;
        // Unlike V2Button's, this font shrinks on low buttons: a height of 40 gives 20, 20 gives
        // 14 and 10 gives 10.
        return half >= 14.0f ? half : juce::jmin ((float) buttonHeight, 14.0f);
    }

    juce::Font V2TextButton::getTextButtonFont (juce::TextButton&, int buttonHeight) { return getSharedFont (fontHeightFor (buttonHeight)); }

    void V2TextButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        // Markers are not checked here and would be drawn as plain characters, so icon buttons
        // need V2Button.
        drawFittedText (g, button, getTextButtonFont (button, button.getHeight()), textColourOf (button));
    }
} // namespace LookAndFeel
} // namespace quarn
