/*
 * Builds the side bar of the sample editor, two labels and two columns of buttons, and turns
 * presses into listener calls. State moves in two directions: a press goes through buttonClicked
 * to the listeners, while the setters change toggles and labels without notification, so showing a
 * stored value never acts as a press. The loop mode has no variable of its own; it is whichever of
 * the three buttons in one radio group is ticked.
 */
#include "sources/AnalysisSettings.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
juce::String midiNoteName (unsigned int note)
{
    // Sharps, middle C (60) as "C3"; empty above 127.
    return note > 127 ? juce::String() : juce::MidiMessage::getMidiNoteName ((int) note, true, true, 3);
}

namespace
{
constexpr int loopModeGroup = 1;

// The text after the last "/" or "\" up to the first "." that follows it; all of it when no "."
// follows or the name starts with one.
juce::String baseNameOf (const juce::String& path)
{
    // With neither separator this is -1 and the whole text is the name. "kits\kick.v2.wav" gives
    // slash 4, name "kick.v2.wav", dot 4 and so "kick"; ".kick.wav" has its dot at 0 and stays
    // whole.
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const auto name = path.substring (slash + 1);
    const int dot = name.indexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}
} // namespace

V2AnalysisSettings::V2AnalysisSettings (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), buttonLook (getThemeColour ("buttonOn"), getThemeColour ("buttonOff"))
{
    setAccentColour (getThemeColour ("source1"));

    configureLabel (fileNameLabel, "No Audio File Opened");

    for (auto* button : allButtons())
    {
        button->setLookAndFeel (&buttonLook);
        button->addListener (this);
    }

    findLoopButton.setClickingTogglesState (false);
    addAndMakeVisible (findLoopButton);

    for (auto* button : { &oneShotButton, &loopFwdButton, &loopRevButton })
    {
        button->setClickingTogglesState (true);
        button->setToggleState (false, juce::dontSendNotification);
        addAndMakeVisible (*button);
    }
    configureToggleButton (oneShotButton, loopModeGroup, false, juce::Button::ConnectedOnRight);
    configureToggleButton (loopFwdButton, loopModeGroup, false, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    configureToggleButton (loopRevButton, loopModeGroup, true, juce::Button::ConnectedOnLeft);

    addAndMakeVisible (cropButton);

    // These start states are written a second time in resetToggles; a change to one has to be made
    // in the other.
    for (auto [button, on] : { std::pair { &zeroSnapButton, true }, { &normalizeButton, false }, { &autoPitchButton, true } })
    {
        button->setClickingTogglesState (true);
        button->setToggleState (on, juce::dontSendNotification);
        addAndMakeVisible (*button);
    }

    configureLabel (noteLabel, "-");
}

V2AnalysisSettings::~V2AnalysisSettings()
{
    for (auto* button : allButtons())
        button->setLookAndFeel (nullptr);
}

// Constructor and destructor both walk this list: a button missing from it would get neither the
// look nor a listener, and one given the look by hand would not be detached from it.
juce::Array<juce::TextButton*> V2AnalysisSettings::allButtons()
{
    return { &findLoopButton, &oneShotButton, &loopFwdButton, &loopRevButton, &cropButton, &zeroSnapButton, &normalizeButton, &autoPitchButton };
}

void V2AnalysisSettings::configureLabel (juce::Label& label, const juce::String& text)
{
    label.setFont (getSharedFont (16.0f));
    label.setColour (juce::Label::textColourId, getThemeColour ("text"));
    label.setJustificationType (juce::Justification::centred);
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
}

void V2AnalysisSettings::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2AnalysisSettings::removeListener (Listener* listener) { listeners.remove (listener); }

void V2AnalysisSettings::buttonClicked (juce::Button* button)
{
    // Ticking a loop mode also unticks the one that was ticked, which the framework reports as a
    // click of that button too: only the button that ends up ticked speaks.
    if (button->getRadioGroupId() == loopModeGroup && ! button->getToggleState())
        return;

    // The callbacks carry no value. JUCE has already flipped a toggle button when this runs, so
    // its new state can be read from the button itself.
    if (button == &findLoopButton)
        listeners.call (&Listener::onFindLoop);
    else if (button == &oneShotButton)
        listeners.call (&Listener::onOneShot);
    else if (button == &loopFwdButton)
        listeners.call (&Listener::onLoopForward);
    else if (button == &loopRevButton)
        listeners.call (&Listener::onLoopReverse);
    else if (button == &zeroSnapButton)
        listeners.call (&Listener::onZeroSnap);
    else if (button == &cropButton)
        listeners.call (&Listener::onCrop);
    else if (button == &normalizeButton)
        listeners.call (&Listener::onNormalize);
    else if (button == &autoPitchButton)
    {
        // The note shown was found with the old setting.
        noteLabel.setText ("-", juce::dontSendNotification);
        // Called after the label is cleared, so that a note set through setDetectedNote during the
        // call is kept.
        listeners.call (&Listener::onAutoPitch);
    }
}

void V2AnalysisSettings::showSampleName (const juce::String& text)
{
    fileNameLabel.setText (text.isEmpty() ? juce::String ("No Audio File Opened") : baseNameOf (text), juce::dontSendNotification);
    // A note belongs to the sample it was found in. A caller that has both must give the name
    // first, or the note is wiped again.
    noteLabel.setText ("-", juce::dontSendNotification);
}

void V2AnalysisSettings::setDetectedNote (int midiNote)
{
    // The sign is tested before the cast: -1 would become 4294967295, for which midiNoteName
    // returns an empty text and not "-". A note above 127 does show as empty.
    noteLabel.setText (midiNote >= 0 ? midiNoteName ((unsigned int) midiNote) : juce::String ("-"), juce::dontSendNotification);
}

// Each call writes all three buttons, so a type that matches none, such as 5, also clears the tick
// that was there.
void V2AnalysisSettings::setLoopMode (int loopType)
{
    // Without notification the radio group is not consulted: each button is set on its own.
    oneShotButton.setToggleState (loopType == 0, juce::dontSendNotification);
    loopFwdButton.setToggleState (loopType == 1, juce::dontSendNotification);
    loopRevButton.setToggleState (loopType == 2, juce::dontSendNotification);
}

void V2AnalysisSettings::setNormalize (bool shouldNormalize) { normalizeButton.setToggleState (shouldNormalize, juce::dontSendNotification); }

void V2AnalysisSettings::resetToggles()
{
    findLoopButton.setToggleState (false, juce::dontSendNotification);
    setLoopMode (2);
    zeroSnapButton.setToggleState (true, juce::dontSendNotification);
    normalizeButton.setToggleState (false, juce::dontSendNotification);
    autoPitchButton.setToggleState (true, juce::dontSendNotification);
}

void V2AnalysisSettings::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // Runs even when the visibility stays the same. A stored loop mode or normalize setting
    // therefore has to be set after the bar is shown, as V2SourceManager::sourceEditRequested
    // does.
    resetToggles();
}

void V2AnalysisSettings::setAccentColour (juce::Colour colour)
{
    V2ComponentHelper::setAccentColour (colour);
    buttonLook.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

void V2AnalysisSettings::paint (juce::Graphics& g) { paintBackground (g, getHeight()); }

void V2AnalysisSettings::resized()
{
    updateLayoutMetrics();
    const int u = fontSize;
    const int buttonWidth = 4 * u;

    fileNameLabel.setBounds (0, spacingY, getWidth(), u);

    // With u = 16 and spacingY = 10 the name ends at 26, the first button starts at 26 + 16 + 4 =
    // 46 and the next at 46 + 16 + 4 = 66.
    int y = fileNameLabel.getBottom() + u + 4;
    for (auto* button : { &zeroSnapButton, &findLoopButton, &oneShotButton, &loopFwdButton, &loopRevButton })
    {
        button->setBounds (0, y, buttonWidth, u);
        y = button->getBottom() + 4;
    }

    // The second column is measured from the Zero Snap button, which must have its bounds by now:
    // with u = 16 it starts at x = 64 + 8 = 72, level with the first row.
    const int right = zeroSnapButton.getRight() + 8;
    y = zeroSnapButton.getY();
    // The list type is spelled out because buttons and a label have no common pointer type to
    // deduce.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &cropButton, &normalizeButton, &autoPitchButton, &noteLabel })
    {
        c->setBounds (right, y, buttonWidth, u);
        y = c->getBottom() + 4;
    }
}
} // namespace quarn
