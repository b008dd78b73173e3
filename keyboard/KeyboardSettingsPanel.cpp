/*
 * Builds the keyboard panel, places its children and links the lock button to the processor's
 * keepKeyboardSettings flag. The constructor passes each child through own(), which stores and
 * shows it, so the member pointers only borrow what ownedComponents holds. The lock's state
 * travels both ways: the flag sets the button at construction, and a click writes the flag back.
 * resized() derives most positions from controls placed a few lines earlier, so its statements
 * depend on their order.
 */
#include "keyboard/KeyboardSettingsPanel.h"

#include "core/PluginProcessor.h"
#include "modulation/ModulationMatrix.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/OctaveStepper.h"
#include "ui/toolkit/ParameterButton.h"
#include "ui/toolkit/ParameterKnob.h"
#include "ui/toolkit/ParameterRange.h"

namespace quarn
{
V2Fretless::V2Fretless (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), lockLook (getThemeColour ("buttonOn"), juce::Colours::transparentBlack)
{
    accentColour = getThemeColour ("source2");
    titleLabel = createGreyLabel ("KEYBOARD");

    // A range with a menu also receives this panel as its last argument; width and height get no
    // menu and a null pointer there.
    const auto range = [this] (const char* id, bool menu) {
        return own (new V2ParameterRange (editor, processor, id, V2ParameterRange::withArrows, accentColour, menu, menu ? this : nullptr));
    };
    scale = range ("fretless scale", true);
    rootNote = range ("fretless root note", true);
    baseNote = range ("fretless base note", true);
    width = range ("fretless width", false);
    height = range ("fretless height", false);

    const auto label = [this] (const char* text) { return own (createCentredLabel (text)); };
    scaleLabel = label ("Scale");
    rootNoteLabel = label ("Root Note");
    baseNoteLabel = label ("Base Note");
    widthLabel = label ("Width");
    heightLabel = label ("Height");

    // The arrows and the octave between them; the number follows the parameter from construction on.
    octave = own (new V2OctaveStepper (processor, accentColour));

    const auto toggle = [this] (const char* text, const char* id) {
        return own (createParameterButton (text, id, -1, accentColour, getThemeColour ("buttonOff")));
    };
    snap = toggle ("Snap", "fretless snap");
    pitchLock = toggle ("Pitch Lock", "fretless pitch lock");
    octaveAuto = toggle ("Oct Auto", "fretless auto octave");

    rounding = own (new V2ParameterKnob (editor, processor, "fretless speed", Destinations::none, LookAndFeel::V2LFSlider::Plain, "Rounding", accentColour));

    lock = own (new juce::TextButton());
    // The button only refers to lockLook, a member of this class, so the destructor has to detach
    // it again.
    lock->setLookAndFeel (&lockLook);
    lock->setClickingTogglesState (true);
    lock->addListener (this);
    // A panel made while the lock is on shows it on.
    showLock (processor->keepKeyboardSettings);
}

V2Fretless::~V2Fretless()
{
    // ownedComponents lives in the base class, so the buttons outlast this part of the object and
    // must not keep it as a listener.
    for (auto* button : { snap, pitchLock, octaveAuto })
        button->removeListener (this);
    lock->removeListener (this);
    // lockLook is destroyed before the base class deletes the button, which would otherwise be
    // left pointing at a dead look.
    lock->setLookAndFeel (nullptr);
}

void V2Fretless::showLock (bool locked)
{
    // Without a notification, setting the state here does not come back through buttonClicked().
    lock->setToggleState (locked, juce::dontSendNotification);
    lock->setButtonText (locked ? LookAndFeel::Marker::locked() : LookAndFeel::Marker::unlocked());
}

void V2Fretless::buttonClicked (juce::Button* button)
{
    if (button != lock)
    {
        V2ComponentHelper::buttonClicked (button);
        return;
    }

    // The click has already flipped the toggle state, so this reads the new value.
    const bool locked = lock->getToggleState();
    showLock (locked);
    processor->keepKeyboardSettings = locked;
}

void V2Fretless::paint (juce::Graphics& g)
{
    paintBackground (g, getHeight());
    paintEdges (g, rightEdge);
}

void V2Fretless::resized()
{
    updateLayoutMetrics();

    const int u = fontSize;
    const int b = (int) (1.5 * u);
    const int px = spacingX, py = spacingY;
    const int K = knobSize;
    const int W = panelWidth, H = panelHeight;

    titleLabel->setBounds (2 * px, py, W, u);
    octave->setBounds (2 * px, H - b - py, 3 * b, b);

    snap->setBounds (2 * px, titleLabel->getBottom() + 4, 5 * u, u);
    pitchLock->setBounds (2 * px, snap->getBottom() + 4, 5 * u, u);
    octaveAuto->setBounds (2 * px, pitchLock->getBottom() + 4, 5 * u, u);
    rounding->setBounds (2 * px + K / 4, octaveAuto->getBottom() + 12, K, K);

    const int x1 = snap->getRight() + 12;
    scaleLabel->setBounds (x1, titleLabel->getBottom() + 4, 10 * u, u);
    // Shares the row of pitchLock, as width does below, so the left column has to be placed first.
    scale->setBounds (x1, pitchLock->getY(), 10 * u, u);

    const int noteX = (int) (x1 + 2.5 * u);
    rootNoteLabel->setBounds (noteX, scale->getBottom() + 8, 5 * u, u);
    rootNote->setBounds (noteX, rootNoteLabel->getBottom(), 5 * u, u);
    baseNoteLabel->setBounds (noteX, rootNote->getBottom() + 8, 5 * u, u);
    baseNote->setBounds (noteX, baseNoteLabel->getBottom() + 8, 5 * u, u);
    // Centres the lock under the 10 * u wide scale control: with u = 12 and b = 18 it starts at x1
    // + 51, and its middle is x1 + 60.
    lock->setBounds ((int) (x1 + 2.5 * u + (5 * u) / 2 - b / 2), baseNote->getBottom() + 8, b, b);

    const int x2 = scaleLabel->getRight() + 12;
    widthLabel->setBounds (x2, scaleLabel->getY(), 5 * u, u);
    width->setBounds (x2, pitchLock->getY(), 5 * u, u);
    heightLabel->setBounds (x2, width->getBottom() + 8, 5 * u, u);
    height->setBounds (x2, heightLabel->getBottom(), 5 * u, u);
}
} // namespace quarn
