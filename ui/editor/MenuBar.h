#pragma once

#include "ui/toolkit/AlertDialog.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <functional>
#include <memory>

namespace quarn
{
class V2PresetRange;
class V2OctaveStepper;

// The settings button of the menu bar: a click (on release) opens the settings menu; held for two
// seconds it calls onLongPress instead, and its release then clicks nothing.
class V2SettingsButton : public juce::TextButton, public juce::Timer
{
public:
    std::function<void()> onLongPress;

    static constexpr int longPressMs = 2000;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;

private:
    bool longPressed = false;
};

// The strip across the top of both layouts: the logo (a click opens the about box), the keyboard
// octave stepper (keyboard layout), the preset selector, "All Off", the expand button (keyboard
// layout), the dice and the settings button with its two menus. A red status line tells, in the
// keyboard layout, that no audio has been processed yet. It shows and lays out nothing else
// itself: the content component follows it through its Listener.
class V2MenuBar : public V2ComponentHelper
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void setPresetEditorVisible (bool visible) = 0;
        virtual void presetListsChanged() = 0;
        virtual void toggleTopPanel() {}
        // 0 collapsed, 1 expanded, 2 expanded large; left unchanged by a layout without modes.
        virtual void getTopPanelMode (int& /*mode*/) {}
    };

    // What the menus hold depends on.
    struct MenuContext
    {
        bool allOffButtonHidden = false;
        bool standalone = false;
        bool keyboardLayout = false;
        bool canUndo = false;
        bool canRedo = false;
        bool showBigView = false;
    };

    enum MenuItem
    {
        debugTitleItem = 1,
        allOffItem = 1000,
        audioSettingsItem = 1002,
        helpItem = 1003,
        fullFactoryResetItem = 1004,
        aboutItem = 1006,
        undoItem = 1007,
        redoItem = 1008,
        alwaysExpandLargerItem = 1010,
        copyLogsItem = 1011,
        deleteLogsItem = 1012,
        restorePresetsItem = 1014,
        checkForUpdatesItem = 1015,
    };

    static juce::PopupMenu buildSettingsMenu (const MenuContext& context);
    static juce::PopupMenu buildDebugMenu (const MenuContext& context);

    // The online manual: the LUMIVANE_HELP_ADDRESS environment variable, else the program's own
    // address. Only an http or https address is ever opened.
    static juce::String getHelpAddress();

    V2MenuBar (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2MenuBar() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The preset editor was shown by the layout: the preset button lights up.
    void presetEditorShown();
    // Asks whether to reinstall the factory content, and does it on Ok.
    void restoreFactory();

    // The menus as they would open now.
    MenuContext currentMenuContext() const;
    void showMainMenu();
    void showDebugMenu();
    // What choosing a menu item does (0, a dismissed menu, does nothing).
    void menuItemChosen (int itemId);

    void showAbout();
    void copyLogs();
    void deleteLogs();
    void dice();

    V2PresetRange& getPresetSelector() { return *presetSelector; }
    juce::TextButton& getAllOffButton() { return *allOffButton; }
    juce::TextButton& getDiceButton() { return *diceButton; }
    juce::TextButton& getExpandButton() { return *expandButton; }
    V2SettingsButton& getSettingsButton() { return *settingsButton; }
    // Keyboard layout only, else null.
    V2OctaveStepper* getOctaveStepper() { return octaveStepper.get(); }
    juce::Label& getStatusLabel() { return *statusLabel; }
    V2AboutDialog& getAboutBox() { return aboutBox; }
    V2AlertDialog& getConfirmDialog() { return confirmDialog; }
    int getLogoWidth() const { return logoWidth; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void timerCallback() override;

private:
    void presetButtonClicked();
    void expandClicked();
    int topPanelMode();
    void callListeners (const std::function<void (Listener&)>& callback);
    bool keyboardLayout() const;
    void showMenu (juce::PopupMenu contents);

    juce::Image logo;
    int logoWidth = 0;
    LookAndFeel::V2Button buttonLook;
    LookAndFeel::V2Button iconLook;
    std::unique_ptr<V2PresetRange> presetSelector;
    std::unique_ptr<juce::TextButton> allOffButton, diceButton, expandButton;
    std::unique_ptr<V2SettingsButton> settingsButton;
    std::unique_ptr<V2OctaveStepper> octaveStepper;
    std::unique_ptr<juce::Label> statusLabel;
    V2AboutDialog aboutBox;
    LookAndFeel::V2PopupMenu popupLook;
    juce::PopupMenu menu;
    bool presetEditorOpenedByButton = false;
    V2AlertDialog confirmDialog;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2MenuBar)
};
} // namespace quarn
