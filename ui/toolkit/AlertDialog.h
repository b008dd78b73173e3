#pragma once

#include "ui/toolkit/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavorineAudioProcessorEditor;

namespace quarn
{
// The dialog of every confirmation, message and name prompt of the editor. It is no window of its
// own: added hidden to the editor and shown with the editor's bounds, it darkens the whole editor
// and shows a centred box with a title, a message or a one-line text field, and Ok (with Cancel for
// a question). While it shows, the on-screen keyboard does not render, and clicks reach nothing
// behind it. Message thread only.
//
//   dialog.setMessage ("Confirm to replace?", false);   // or (proposedName, true) for a prompt
//   dialog.setMessageColour (juce::Colour (0xffdb7093));
//   dialog.setDialogType (1);                            // 1: Cancel and Ok; any other: Ok alone
//   dialog.onConfirm = [] (const juce::String& legalName) { ... };
//   dialog.show ("Replace Preset", editor);
class V2AlertDialog : public juce::Component
{
public:
    V2AlertDialog();
    ~V2AlertDialog() override;

    // Ok: called, after the dialog has hidden, with the text field's text made a legal file name
    // (in a message, the text of the last prompt). It may show this dialog again and replace the
    // callbacks.
    std::function<void (const juce::String&)> onConfirm;
    // Cancel: called after the dialog has hidden.
    std::function<void()> onCancel;

    // The message, or in a prompt (prompt true) also the text field's initial text. The height
    // taken is one line per piece that line ends split the text into; the layout follows at the
    // next resized() or show().
    void setMessage (const juce::String& text, bool prompt);
    void setMessageColour (juce::Colour colour);
    void setDialogType (juce::uint8 type);

    // Shows the dialog over the whole editor (which may be null: the dialog keeps its own bounds).
    void show (const juce::String& title, TavorineAudioProcessorEditor* editor);

    // Shows a question with Cancel and Ok (onOk runs on Ok), or a notice with Ok alone that runs
    // nothing, with the message in the colour given. Cancel's callback is left as it is.
    void ask (const juce::String& title, const juce::String& message, juce::Colour colour, std::function<void()> onOk,
              TavorineAudioProcessorEditor* editor);
    void tell (const juce::String& title, const juce::String& message, juce::Colour colour, TavorineAudioProcessorEditor* editor);

    int getMessageHeight() const { return messageHeight; }
    juce::uint8 getDialogType() const { return dialogType; }

    juce::Label& getTitleLabel() { return dialogTitle; }
    juce::Label& getMessageLabel() { return messageLabel; }
    juce::TextEditor& getTextField() { return textField; }
    juce::TextButton& getClearButton() { return clearButton; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

    // The box drawn behind title, message and buttons.
    juce::Rectangle<int> getBoxBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void confirm();
    void cancel();
    void close();
    int areaWidth() const;
    int areaHeight() const;
    int verticalDivisor() const { return textField.isVisible() ? 4 : 2; }
    float titleFontHeight() const { return dialogTitle.getFont().getHeight(); }

    LookAndFeel::V2TextButton textButtonLook;
    LookAndFeel::V2Button iconButtonLook;
    juce::Label dialogTitle;
    juce::Label messageLabel;
    juce::TextEditor textField;
    juce::TextButton clearButton;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    juce::uint8 dialogType = 1;
    TavorineAudioProcessorEditor* editor = nullptr;
    int messageHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2AlertDialog)
};

// The about box of the menu bar: an alert dialog with the credits and the version.
class V2AboutDialog : public V2AlertDialog
{
};
} // namespace quarn
