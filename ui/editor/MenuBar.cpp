/*
 * Builds the strip of controls along the top of the editor and turns its clicks into calls on the
 * processor, the editor or the registered listeners. Both menus are built from a MenuContext
 * snapshot, shown asynchronously, and their results come back through menuItemChosen. The bar
 * never lays out the panels itself: it asks the listeners for the top panel's mode and tells them
 * what to show. Layout feeds later decisions: resized settles whether All Off fits, which decides
 * if the menus offer it, and the logo width stored by resized and paint decides which clicks open
 * the about box.
 */
#include "ui/editor/MenuBar.h"

#include "content/LogFile.h"
#include "content/PresetManager.h"
#include "content/SystemOpener.h"
#include "content/VersionCheck.h"
#include "core/PluginProcessor.h"
#include "ui/editor/Logo.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/OrderedListeners.h"
#include "ui/toolkit/PresetRange.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>

namespace quarn
{
namespace
{
    const juce::Colour warningColour (0xffdb7093);
    const char* const defaultHelpAddress = "https://www.sarvik.com/lumivane-studio/manual";
    const char* const credits = "Spectral morphing synthesis by the Lumivane Studio team";
} // namespace

//==============================================================================
void V2SettingsButton::mouseDown (const juce::MouseEvent& e)
{
    // Cleared at each press, so a long press whose release never reached mouseUp cannot swallow
    // this one.
    longPressed = false;
    startTimer (longPressMs);
    juce::TextButton::mouseDown (e);
}

// The timer is stopped first, so a short press can no longer turn into a long one. std::exchange
// reads the flag and clears it in one step. After a long press the base class's mouseUp, which
// would fire onClick, is skipped, so the button's look has to be reset by hand.
void V2SettingsButton::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();
    if (std::exchange (longPressed, false))
    {
        // The press opened the debug menu: its release is no click.
        setState (isMouseOver() ? buttonOver : buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (e);
}

// A JUCE timer repeats until it is stopped, so it is stopped on its first tick and one hold gives
// one onLongPress. The flag is set even without a handler: the release after a long hold still
// clicks nothing.
void V2SettingsButton::timerCallback()
{
    stopTimer();
    longPressed = true;
    if (onLongPress)
        onLongPress();
}

//==============================================================================
juce::PopupMenu V2MenuBar::buildSettingsMenu (const MenuContext& c)
{
    // Works from the context alone, so equal contexts give equal menus. Items that do not apply to
    // the layout or to a plug-in are left out, while undo and redo keep their place and are only
    // greyed.
    juce::PopupMenu m;
    // All Off moves into the menu when the bar is too narrow to show its button.
    if (c.allOffButtonHidden)
        m.addItem (allOffItem, "All Off");
    m.addItem (undoItem, "Undo", c.canUndo);
    m.addItem (redoItem, "Redo", c.canRedo);
    m.addSeparator();
    if (c.standalone)
        m.addItem (audioSettingsItem, "Audio/MIDI Settings");
    m.addItem (restorePresetsItem, "Restore Presets");
    m.addSeparator();
    // The third argument enables the item, the fourth ticks it: the tick shows the current
    // setting.
    if (c.keyboardLayout)
        m.addItem (alwaysExpandLargerItem, "Always Expand Larger", true, c.showBigView);
    m.addItem (helpItem, "Help");
    m.addItem (aboutItem, "About");
    if (c.standalone)
    {
        m.addSeparator();
        m.addItem (checkForUpdatesItem, "Check for Updates...");
    }
    return m;
}

juce::PopupMenu V2MenuBar::buildDebugMenu (const MenuContext& c)
{
    juce::PopupMenu m;
    if (c.allOffButtonHidden)
        m.addItem (allOffItem, "All Off");
    // A heading: the false disables it, so its id cannot come back as a choice.
    m.addItem (debugTitleItem, "Debug Menu", false);
    m.addSeparator();
    m.addItem (fullFactoryResetItem, "Full Factory Reset");
    m.addSeparator();
    m.addItem (copyLogsItem, "Copy Logs");
    m.addItem (deleteLogsItem, "Delete Logs");
    return m;
}

juce::String V2MenuBar::getHelpAddress()
{
    // The default is an empty string, so an unset variable and one set to nothing both lead to the
    // built-in address.
    const auto address = juce::SystemStats::getEnvironmentVariable ("LUMIVANE_HELP_ADDRESS", {});
    return address.isNotEmpty() ? address : juce::String (defaultHelpAddress);
}

//==============================================================================
V2MenuBar::V2MenuBar (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p),
      buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff")),
      iconLook (getThemeColour ("buttonOn"), juce::Colour (0x00000000)),
      popupLook (20.0f)
{
    presetSelector = std::make_unique<V2PresetRange> (editor, processor);
    presetSelector->onNameClicked = [this] { presetButtonClicked(); };
    addAndMakeVisible (*presetSelector);
    // The manager is handed a raw pointer, which the destructor must take back before the selector
    // is destroyed.
    processor->getPresetManager().addListener (presetSelector.get());

    allOffButton = std::make_unique<juce::TextButton> ("All Off");
    allOffButton->setLookAndFeel (&buttonLook);
    allOffButton->onClick = [this] { processor->allNotesOff(); };
    addAndMakeVisible (*allOffButton);

    settingsButton = std::make_unique<V2SettingsButton>();
    settingsButton->setButtonText (LookAndFeel::Marker::settings());
    settingsButton->setLookAndFeel (&iconLook);
    settingsButton->onClick = [this] { showMainMenu(); };
    settingsButton->onLongPress = [this] { showDebugMenu(); };
    addAndMakeVisible (*settingsButton);

    diceButton = std::make_unique<juce::TextButton> (LookAndFeel::Marker::dice());
    diceButton->setLookAndFeel (&iconLook);
    diceButton->onClick = [this] { dice(); };
    addAndMakeVisible (*diceButton);

    // Made in both layouts, because resized places it and measures All Off against its left edge.
    // Only the keyboard layout adds it to the bar.
    expandButton = std::make_unique<juce::TextButton> (LookAndFeel::Marker::expand());
    expandButton->setLookAndFeel (&iconLook);
    expandButton->setToggleState (false, juce::dontSendNotification);
    expandButton->onClick = [this] { expandClicked(); };
    if (keyboardLayout())
    {
        addAndMakeVisible (*expandButton);

        // Shows the parameter's value from the start and follows it.
        octaveStepper = std::make_unique<V2OctaveStepper> (processor, getThemeColour ("buttonOn"));
        addAndMakeVisible (*octaveStepper);
    }

    statusLabel = std::make_unique<juce::Label>();
    statusLabel->setFont (getSharedFont (16.0f));
    statusLabel->setColour (juce::Label::textColourId, getThemeColour ("red"));
    statusLabel->setJustificationType (juce::Justification::centredLeft);
    // Added hidden: timerCallback decides when it shows.
    addChildComponent (*statusLabel);

    // The dialogs become children of the editor, not of the bar, so they are not clipped to this
    // strip.
    if (editor != nullptr)
    {
        editor->addChildComponent (aboutBox);
        editor->addChildComponent (confirmDialog);
    }
    aboutBox.setDialogType (0);

    logo = getLogoImage();
    // Each tick polls whether the audio engine has run. In the plug-in layout the first tick stops
    // the timer again.
    startTimerHz (15);
}

V2MenuBar::~V2MenuBar()
{
    // Undoes what the constructor handed out: the timer, the selector's registration with the
    // manager, which outlives this bar, and the looks, which are members here and must not be in
    // use when they are destroyed.
    stopTimer();
    processor->getPresetManager().removeListener (presetSelector.get());
    menu.setLookAndFeel (nullptr);
    for (auto* button : { allOffButton.get(), diceButton.get(), expandButton.get() })
        button->setLookAndFeel (nullptr);
    // Apart from the loop, whose braced list needs pointers of a single type.
    settingsButton->setLookAndFeel (nullptr);
}

// Without an editor the bar counts as being in the plug-in layout.
bool V2MenuBar::keyboardLayout() const { return editor != nullptr && editor->hasKeyboardLayout(); }

void V2MenuBar::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2MenuBar::removeListener (Listener* listener) { listeners.remove (listener); }

// Changes only the button's state. With a notification it could come back as a click and ask the
// listeners to show the editor again.
void V2MenuBar::presetEditorShown() { presetSelector->getNameButton().setToggleState (true, juce::dontSendNotification); }

//==============================================================================
void V2MenuBar::resized()
{
    updateLayoutMetrics();
    const int W = getWidth(), H = getHeight();

    // The width before any cap, so that clicks on the logo work before the first paint. A logo
    // four times as wide as high gives 4 * 36 = 144 in a bar 60 high; paint lowers this if there
    // is less room.
    if (logo.isValid())
        logoWidth = (int) ((float) logo.getWidth() / (float) logo.getHeight() * juce::jmax (16.0f, 0.6f * (float) H));

    // The row height is 60% of the bar but at least 33: a bar 50 high gives 30 and so 33, one 60
    // high gives 36. With W = 1000 the selector is 300 wide and centred, from 350 to 650.
    const int h = juce::jmax (33, (int) (0.6 * H));
    const int rw = (int) (0.3 * W);
    const int bw = juce::jmax (56, 14 * fontSize);

    presetSelector->setBounds (W / 2 - rw / 2, H / 2 - h / 2, rw, h);
    const auto selector = presetSelector->getBounds();
    // Placed even where it does not fit. Whether it shows is settled further down, once the expand
    // button has its bounds too.
    allOffButton->setBounds (selector.getRight() + 4, selector.getY(), bw, h);
    settingsButton->setBounds (W - h - 6, selector.getY() + spacingY, h - spacingY, h - spacingY);

    // Dice and expand are smaller than the settings button, but each still steps left by a full h
    // plus the spacing. With h = 36 and spacingY = 4 the settings button is 32 wide, s is 25 and
    // oy is 18 - 12 = 6.
    const int s = (int) ((float) (h - spacingY) * 0.8f);
    const int oy = h / 2 - s / 2;
    diceButton->setBounds (settingsButton->getX() - spacingX - h, selector.getY() + spacingY + oy, s, s);
    expandButton->setBounds (diceButton->getX() - spacingX - h, diceButton->getY(), s - spacingY, s - spacingY);

    // The stepper's arrows are squares at its height, with the number between them.
    if (octaveStepper != nullptr)
        octaveStepper->setBounds (selector.getX() - 4 * h, selector.getY(), 3 * h, h);

    // The status line takes the upper half of a row from the left edge up to the selector, so as a
    // child it covers part of the logo, which the bar paints itself.
    statusLabel->setBounds (0, 0, selector.getX(), h / 2);

    // Also in the plug-in layout, where the expand button is laid out but never shown.
    allOffButton->setVisible (allOffButton->getRight() <= expandButton->getX());

    // The about box is a child of the editor, so its layout is rerun from here by hand.
    aboutBox.resized();
}

void V2MenuBar::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("menuBackground"));
    if (! logo.isValid())
        return;

    // The logo may reach up to the first control on its right: the stepper if there is one, else
    // the selector.
    const int limit = octaveStepper != nullptr ? octaveStepper->getX() : presetSelector->getX();
    const float aspect = (float) logo.getWidth() / (float) logo.getHeight();
    float lh = juce::jmax (16.0f, 0.6f * (float) getHeight());
    float lw = lh * aspect;
    logoWidth = (int) lw;
    // Too wide a logo shrinks in both directions to keep its shape. At 144 by 36 with a limit of
    // 120 and spacingX = 10, the width becomes 100 and the height 25. logoWidth follows, so that
    // the click area ends where the drawn logo does.
    if (lw > (float) (limit - 2 * spacingX))
    {
        lw = (float) (limit - 2 * spacingX);
        logoWidth = (int) lw;
        lh = lw / aspect;
    }
    g.drawImage (logo, { (float) spacingX, ((float) getHeight() - lh) * 0.5f, lw, lh }, juce::RectanglePlacement::centred);
}

// The click area is the logo's width over the full height of the bar, not just the drawn height.
// An invalid logo leaves logoWidth at 0, so no x can pass both tests.
void V2MenuBar::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (p.x >= spacingX && p.x < spacingX + logoWidth && p.y >= 0 && p.y < getHeight())
        showAbout();
}

void V2MenuBar::timerCallback()
{
    if (editor == nullptr || processor == nullptr || statusLabel == nullptr)
        return;

    // The status line belongs to the keyboard layout, so elsewhere there is nothing left to poll.
    if (! keyboardLayout())
    {
        stopTimer();
        return;
    }

    // Read as an atomic and polled, so whoever sets the flag never has to touch a component. The
    // timer keeps running, and the label goes at the first tick after the flag turns true.
    if (processor->audioEngineRan.load())
    {
        statusLabel->setVisible (false);
    }
    else
    {
        statusLabel->setText ("Audio engine inactive", juce::dontSendNotification);
        statusLabel->setVisible (true);
    }
}

//==============================================================================
void V2MenuBar::callListeners (const std::function<void (Listener&)>& callback) { callInRegistrationOrder (listeners, callback); }

// The listeners write into one shared variable, so the last to set it wins. If none does, the
// answer is 0, collapsed.
int V2MenuBar::topPanelMode()
{
    int mode = 0;
    callListeners ([&mode] (Listener& l) { l.getTopPanelMode (mode); });
    return mode;
}

void V2MenuBar::presetButtonClicked()
{
    auto& nameButton = presetSelector->getNameButton();
    const int mode = topPanelMode();
    // Opened by the button, but the top area was collapsed since: the press opens it again.
    if (presetEditorOpenedByButton && mode == 0)
        nameButton.setToggleState (false, juce::dontSendNotification);

    // The button's toggle state is the wish passed to the listeners.
    const bool visible = nameButton.getToggleState();
    callListeners ([visible] (Listener& l) { l.setPresetEditorVisible (visible); });
    // Read again after the listeners have run, as one of them may have changed the button, for
    // example through presetEditorShown.
    presetEditorOpenedByButton = nameButton.getToggleState();
}

void V2MenuBar::expandClicked()
{
    // The mode has to be read before the listeners toggle it. A collapsed panel is about to open,
    // so the name button lights up; from mode 1 or 2 it goes off. An editor that was not opened by
    // the button leaves it alone.
    const int mode = topPanelMode();
    if (presetEditorOpenedByButton)
        presetSelector->getNameButton().setToggleState (mode == 0, juce::dontSendNotification);
    callListeners ([] (Listener& l) { l.toggleTopPanel(); });
}

void V2MenuBar::dice()
{
    // Also the divisor of the random pick below, so it must not be 0 there.
    const int n = PresetManager::getAllSources (false).size();
    // Before the first scan there is nothing to pick from.
    if (n == 0)
        return;

    // One undo step of its own, each slot written inside a gesture.
    auto& tree = processor->getValueTreeState();
    processor->beginUndoStep();
    for (const char* id : { "model1", "model2", "model3", "model4" })
        if (auto* parameter = tree.getParameter (id))
        {
            parameter->beginChangeGesture();
            // The remainder gives an index from 0 to n - 1: with 10 sources a random 37 picks 7.
            // The host expects a normalised value, hence the conversion. The four picks are
            // independent, so slots can end up with the same source.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (std::rand() % n)));
            parameter->endChangeGesture();
        }
}

//==============================================================================
V2MenuBar::MenuContext V2MenuBar::currentMenuContext() const
{
    // A snapshot for one opening of a menu. All Off counts as hidden by its own visible flag,
    // which resized sets, so the answer is only right after a layout. Without an editor, undo,
    // redo and the big view read as false.
    MenuContext c;
    c.allOffButtonHidden = ! allOffButton->isVisible();
    c.standalone = juce::JUCEApplicationBase::isStandaloneApp();
    c.keyboardLayout = keyboardLayout();
    c.canUndo = editor != nullptr && editor->canUndo();
    c.canRedo = editor != nullptr && editor->canRedo();
    c.showBigView = editor != nullptr && editor->getShowBigView();
    return c;
}

void V2MenuBar::showMenu (juce::PopupMenu contents)
{
    // The menu is a member and replaced at each opening. It is shown asynchronously, so this
    // returns before a choice is made; the SafePointer drops the result if the bar has been
    // deleted by then.
    menu = std::move (contents);
    menu.setLookAndFeel (&popupLook);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton.get()),
                        [self = SafePointer<V2MenuBar> (this)] (int itemId) {
                            if (self != nullptr)
                                self->menuItemChosen (itemId);
                        });
}

void V2MenuBar::showMainMenu() { showMenu (buildSettingsMenu (currentMenuContext())); }

void V2MenuBar::showDebugMenu() { showMenu (buildDebugMenu (currentMenuContext())); }

void V2MenuBar::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case allOffItem:
            // Reset at the start of the next block, never from this thread.
            if (editor != nullptr)
                editor->resetProcessor();
            break;
        // Undo and redo go through the editor's key handler, so the menu and the shortcut share
        // one path.
        case undoItem:
            if (editor != nullptr)
                editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
            break;
        case redoItem:
            if (editor != nullptr)
                editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0));
            break;
        case audioSettingsItem:
            // There is a holder only in the standalone program; in a plug-in the pointer is null
            // and nothing happens.
            if (auto* holder = juce::StandalonePluginHolder::getInstance())
                holder->showAudioSettingsDialog();
            break;
        // Both menus' reset items lead to the same confirmed restore.
        case restorePresetsItem:
        case fullFactoryResetItem:
            restoreFactory();
            break;
        // Flips the current setting. The tick follows at the next opening, when the context is
        // read again.
        case alwaysExpandLargerItem:
            if (editor != nullptr)
                editor->setShowBigView (! editor->getShowBigView());
            break;
        case helpItem:
            SystemOpener::openWebAddress (getHelpAddress());
            break;
        case aboutItem:
            showAbout();
            break;
        case checkForUpdatesItem:
            checkForUpdatesNow();
            break;
        case copyLogsItem:
            copyLogs();
            break;
        case deleteLogsItem:
            deleteLogs();
            break;
        default:
            break;
    }
}

void V2MenuBar::showAbout()
{
    aboutBox.setMessage (juce::String (credits) + "\nv" + getVersionString(), false);
    aboutBox.show ("Lumivane Studio", editor);
}

void V2MenuBar::restoreFactory()
{
    confirmDialog.ask ("Factory Restore", "Confirm to restore ALL factory Presets and Sources?", warningColour, [this] {
        // Defaults first, then the listeners, so that lists refreshed in presetListsChanged read
        // the restored content.
        processor->getPresetManager().createDefaults (true);
        callListeners ([] (Listener& l) { l.presetListsChanged(); });
    }, editor);
}

// Hands the log file's full path to the system opener, leaving the file itself as it is.
void V2MenuBar::copyLogs() { SystemOpener::open (LogFile::getLogFile().getFullPathName()); }

void V2MenuBar::deleteLogs()
{
    // Only the log file itself: never a folder or whatever a link at its place leads to.
    const auto file = LogFile::getLogFile();
    if (! file.isSymbolicLink() && file.existsAsFile())
        file.deleteFile();
}
} // namespace quarn
