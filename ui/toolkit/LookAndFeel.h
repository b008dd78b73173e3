#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace quarn
{
// The one typeface of the interface (Lato Regular, built into the program), made on first use.
// Fonts are juce::Font (getSharedTypeface()).withHeight (h).
juce::Typeface::Ptr getSharedTypeface();

// A font of the shared typeface at that height.
juce::Font getSharedFont (float height);

namespace LookAndFeel
{
    // Base of every look of the program: the framework's V4 look with the shared typeface as the
    // default sans-serif typeface.
    class V2LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        V2LookAndFeel();
    };

    // A label drawn in its text colour, with a 1-pixel frame in its outline colour.
    class V2LabelBasic : public V2LookAndFeel
    {
    public:
        explicit V2LabelBasic (juce::Colour textColour);
        void drawLabel (juce::Graphics& g, juce::Label& label) override;
    };

    // V2LabelBasic with a font of height 16, or one that follows the label's height.
    class V2Label : public V2LabelBasic
    {
    public:
        V2Label (juce::Colour textColour, bool heightDependentFont);
        juce::Font getLabelFont (juce::Label& label) override;

        // The rule of getLabelFont for a label of that height.
        static float fontHeightFor (int labelHeight, bool heightDependentFont);

    private:
        bool heightDependentFont;
    };

    // Flat text buttons whose marker texts (see Marker) are drawn as icons.
    class V2Button : public V2LookAndFeel
    {
    public:
        V2Button (juce::Colour onColour, juce::Colour offColour);
        ~V2Button() override;

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool isMouseOverButton, bool isButtonDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

        static float fontHeightFor (int buttonHeight);

        enum Icon
        {
            powerIcon,
            gearIcon,
            circledCrossIcon,
            leftArrowIcon,
            doubleChevronIcon,
            dieIcon,
            lockedIcon,
            unlockedIcon,
            recordIcon,
            numIcons
        };

        // The icon as made at construction (null when its picture did not parse).
        const juce::Drawable* getIcon (Icon icon) const { return icons[(size_t) icon].get(); }

    private:
        std::array<std::unique_ptr<juce::Drawable>, numIcons> icons;
    };

    // Pop-up menus at a fixed font height.
    class V2PopupMenu : public V2LookAndFeel
    {
    public:
        explicit V2PopupMenu (float fontHeight);
        juce::Font getPopupMenuFont() override;

    private:
        float fontHeight;
    };

    // Text buttons in the theme's button colours, the text in textOnColour while on.
    class V2TextButton : public V2LookAndFeel
    {
    public:
        explicit V2TextButton (juce::Colour textOnColour);

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool isMouseOverButton, bool isButtonDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

        static float fontHeightFor (int buttonHeight);
    };

    // The marker texts that button looks draw as icons. Each is exactly one private-use character
    // or exactly one word.
    namespace Marker
    {
        juce::String power();         // U+E8AC, every on/off switch
        juce::String settings();      // U+E8B8, gear
        juce::String remove();        // U+E5C9, circled cross in "red"
        juce::String back();          // U+E5CB, left arrow in "red"
        juce::String clear();         // U+E5CA, circled cross in "textGrey"
        juce::String expand();        // U+E94F, double chevron in a frame
        inline juce::String locked() { return "locked"; }
        inline juce::String unlocked() { return "unlocked"; }
        inline juce::String dice() { return "dice"; }
        inline juce::String record() { return "record"; } // red while on, grey while off
    } // namespace Marker
} // namespace LookAndFeel
} // namespace quarn
