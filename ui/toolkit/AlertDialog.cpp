/*
 * Lays out, shows and answers a modal-looking box drawn over the editor. A caller sets message,
 * colour and type and then calls show(), or lets ask() or tell() do it all; the buttons lead to
 * confirm() or cancel(), which hide the dialog before they run the callback. The layout rests on
 * messageHeight, dialogType, the text field's visibility and the editor's size, so a change to one
 * of them needs another resized(), which show() makes last.
 */
#include "ui/toolkit/AlertDialog.h"

#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
namespace
{
    // One piece per line end, so "a\r\nb" takes three lines; an empty text none.
    int lineCount (const juce::String& text)
    {
        if (text.isEmpty())
            return 0;
        // Starts at 1 for the piece after the last line end, so "a\n" counts as two lines.
        int n = 1;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '\r' || *p == '\n')
                ++n;
        return n;
    }
} // namespace

V2AlertDialog::V2AlertDialog()
    : textButtonLook (getThemeColour ("buttonOn")), iconButtonLook (juce::Colours::transparentBlack, juce::Colours::transparentBlack)
{
    dialogTitle.setFont (getSharedFont (18.0f));
    dialogTitle.setJustificationType (juce::Justification::centred);
    messageLabel.setFont (getSharedFont (16.0f));
    messageLabel.setJustificationType (juce::Justification::centred);

    textField.setMultiLine (false);
    textField.setFont (getSharedFont (16.0f));

    clearButton.setButtonText (LookAndFeel::Marker::clear());
    clearButton.setLookAndFeel (&iconButtonLook);
    clearButton.onClick = [this] {
        textField.clear();
        textField.repaint();
    };

    okButton.setButtonText ("Ok");
    okButton.setLookAndFeel (&textButtonLook);
    okButton.onClick = [this] { confirm(); };

    cancelButton.setButtonText ("Cancel");
    cancelButton.setLookAndFeel (&textButtonLook);
    // A click leaves Cancel toggled on, and show() resets it, so that the button does not come
    // back lit.
    cancelButton.setClickingTogglesState (true);
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeVisible (dialogTitle);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (okButton);
    // These three start hidden: resized() shows Cancel according to dialogType, setMessage() the
    // field and its clear button.
    addChildComponent (cancelButton);
    addChildComponent (textField);
    addChildComponent (clearButton);

    setVisible (false);
}

V2AlertDialog::~V2AlertDialog()
{
    // The buttons refer to looks that this dialog owns. Detaching them here keeps destruction
    // independent of the order in which the members are declared.
    clearButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void V2AlertDialog::setMessage (const juce::String& text, bool prompt)
{
    if (prompt)
        textField.setText (text, false);
    // This also moves the dialog, because verticalDivisor() reads the field's visibility: a prompt
    // is centred at a quarter of the height, a message at half.
    textField.setVisible (prompt);
    clearButton.setVisible (prompt);
    messageLabel.setText (text, juce::dontSendNotification);
    // Counts line ends only, not wrapping: "a\nb" with a font height of 16 gives 32, and a long
    // line that wraps gets no extra height.
    messageHeight = (int) ((float) lineCount (text) * messageLabel.getFont().getHeight());
}

void V2AlertDialog::setMessageColour (juce::Colour colour) { messageLabel.setColour (juce::Label::textColourId, colour); }

void V2AlertDialog::setDialogType (juce::uint8 type)
{
    dialogType = type;
    resized();
}

void V2AlertDialog::ask (const juce::String& title, const juce::String& message, juce::Colour colour, std::function<void()> onOk,
                         TavorineAudioProcessorEditor* e)
{
    setMessage (message, false);
    setMessageColour (colour);
    setDialogType (1);
    // onOk must be callable: the wrapper calls it untested, and the wrapper itself passes
    // confirm()'s test for an empty callback.
    onConfirm = [onOk = std::move (onOk)] (const juce::String&) { onOk(); };
    show (title, e);
}

void V2AlertDialog::tell (const juce::String& title, const juce::String& message, juce::Colour colour, TavorineAudioProcessorEditor* e)
{
    setMessage (message, false);
    setMessageColour (colour);
    setDialogType (0);
    // A notice must not run the confirmation that was installed before it.
    onConfirm = [] (const juce::String&) {};
    show (title, e);
}

void V2AlertDialog::show (const juce::String& title, TavorineAudioProcessorEditor* e)
{
    okButton.setToggleState (false, juce::dontSendNotification);
    cancelButton.setToggleState (false, juce::dontSendNotification);
    dialogTitle.setText (title, juce::dontSendNotification);
    // Stored before the layout below, since areaWidth() and areaHeight() measure this editor.
    editor = e;
    if (editor != nullptr)
        editor->setKeyboardRenderingActive (false);

    setVisible (true);
    toFront (true);

    if (editor != nullptr)
        setBounds (editor->getLocalBounds());
    // setBounds() does not call resized() when the size is unchanged, yet the message or type may
    // have changed since the last showing.
    resized();
}

// Both answers come through here before their callback runs, so a callback that calls show() again
// is not undone by this.
void V2AlertDialog::close()
{
    if (editor != nullptr)
        editor->setKeyboardRenderingActive (true);
    setVisible (false);
}

void V2AlertDialog::confirm()
{
    // Becomes null if closing leads to the deletion of this dialog; the members are then left
    // alone.
    const SafePointer<V2AlertDialog> self (this);
    close();
    // A copy runs: the callback may replace onConfirm (to follow a question with a message)
    // while it is still running.
    if (self != nullptr && onConfirm)
    {
        const auto callback = onConfirm;
        callback (juce::File::createLegalFileName (textField.getText()));
    }
}

void V2AlertDialog::cancel()
{
    const SafePointer<V2AlertDialog> self (this);
    close();
    if (self != nullptr && onCancel)
    {
        // Run from a copy as in confirm(), so onCancel can be replaced during the call.
        const auto callback = onCancel;
        callback();
    }
}

int V2AlertDialog::areaWidth() const { return editor != nullptr ? editor->getWidth() : getWidth(); }
int V2AlertDialog::areaHeight() const { return editor != nullptr ? editor->getHeight() : getHeight(); }

void V2AlertDialog::resized()
{
    // For an area of 800 by 600, a title font height of 18 and a messageHeight of 16, block is 54.
    // The title starts at y 273, the message at 301 and the buttons at 327; Cancel spans x 325 to
    // 395 and Ok 405 to 475, a pair centred on 400.
    const int width = areaWidth(), height = areaHeight();
    const int half = width / 2;
    const int left = half - width / 4;
    const int d = verticalDivisor();
    const float tf = titleFontHeight();
    const int block = (int) ((float) messageHeight + tf + 20.0f);

    dialogTitle.setBounds (left, height / d - block / 2, half, (int) tf);
    messageLabel.setBounds (left, dialogTitle.getBottom() + 10, half, messageHeight);
    textField.setBounds (left + 10, dialogTitle.getBottom() + 10, half - 20, (int) tf);
    const int side = textField.getHeight();
    clearButton.setBounds (textField.getRight() - side, textField.getY(), side, side);

    const int buttonTop = messageLabel.getBottom() + 10;
    if (dialogType == 1)
    {
        cancelButton.setVisible (true);
        cancelButton.setBounds (half - 75, buttonTop, 70, 20);
        okButton.setBounds (cancelButton.getRight() + 10, buttonTop, 70, 20);
    }
    else
    {
        cancelButton.setVisible (false);
        okButton.setBounds (half - 35, buttonTop, 70, 20);
    }
}

juce::Rectangle<int> V2AlertDialog::getBoxBounds() const
{
    const int width = areaWidth(), height = areaHeight();
    const int half = width / 2;
    const float tf = titleFontHeight();
    // Adds up title, gap, message, gap, button and 40 of padding. The same example gives 18 + 10 +
    // 16 + 10 + 20 + 40 = 114, so the box runs from y 243 to 357. The button height is 0 until
    // resized() has run.
    const int boxHeight = (int) (tf + 10.0f + (float) messageHeight + 10.0f + (float) okButton.getHeight() + 40.0f);
    return { half - width / 4, height / verticalDivisor() - boxHeight / 2, half, boxHeight };
}

void V2AlertDialog::paint (juce::Graphics& g)
{
    g.fillAll (getThemeColour ("black").withAlpha (0.4f));

    const auto box = getBoxBounds();
    g.setColour (getThemeColour ("componentBackground"));
    g.fillRect (box);
    g.setColour (getThemeColour ("separator"));
    g.drawRect (box, 1);
}
} // namespace quarn
