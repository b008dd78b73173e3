/*
 * Drives one integer or choice parameter through presses, arrow clicks, sideways drags, menu
 * choices and typed numbers. Arrows and drags go through stepPrevious() and stepNext(), the menu
 * and the number entry through setIndex(); both paths clamp to getLastStep() and end in write(),
 * which sets the parameter inside a gesture. Undo steps are opened earlier, by the press or by the
 * menu and entry handlers. Changes from elsewhere travel from parameterValueChanged() through the
 * hand-off to handleMessage(), which refreshes the text and writes nothing back. The source
 * selector overrides showSelector() and getLastStep(), so it reuses the same stepping with other
 * limits.
 */
#include "ui/toolkit/ParameterRange.h"

#include "core/NumberText.h"
#include "core/ParameterChoices.h"
#include "core/ParameterRegistration.h"
#include "core/PluginProcessor.h"
#include "spectral/MorphKit.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2ParameterRange::V2ParameterRange (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, const juce::String& id, int layoutNumber,
                                    const juce::Colour& accentColour, bool menu, juce::Component* ownerComponent,
                                    juce::StringArray labels)
    : editor (e),
      processor (p),
      parameterId (id),
      valueButtonLook (getThemeColour ("text")),
      entryLook (getThemeColour ("text"), true),
      previousArrow ("down", 0.0f, getThemeColour ("text"), accentColour),
      nextArrow ("up", 0.5f, getThemeColour ("text"), accentColour),
      menuArrow ("down", 0.75f, getThemeColour ("text"), accentColour),
      owner (ownerComponent),
      layout (layoutNumber),
      useMenu (menu),
      itemLabels (std::move (labels)),
      handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    valueButtonLook.setColour (juce::TextButton::buttonOnColourId, accentColour);

    parameter = processor->getValueTreeState().getParameter (parameterId);
    jassert (parameter != nullptr);
    // The index is watched before the listener is registered, so a change that arrives straight
    // after registration already finds it known to the hand-off.
    handOff.watch (parameter->getParameterIndex());
    parameter->addListener (this);

    // Presses and drags on the buttons reach this control's own handlers.
    addMouseListener (this, true);

    createControls();

    // The owner is optional, but the raw pointer is used again in the destructor, so an owner that
    // is given must outlive this control.
    if (owner != nullptr)
        owner->addComponentListener (this);
}

V2ParameterRange::~V2ParameterRange()
{
    if (owner != nullptr)
        owner->removeComponentListener (this);
    // Parameter callbacks can come from other threads, so the registration ends before the members
    // they use are destroyed.
    parameter->removeListener (this);
    removeMouseListener (this);
    entryLabel.removeListener (this);
    // The looks are members of this object; JUCE expects that nothing still refers to a
    // LookAndFeel when it is destroyed.
    valueButton.setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);
    entryLabel.setLookAndFeel (nullptr);
}

void V2ParameterRange::createControls()
{
    // The click handlers call showSelector() virtually, so a derived class changes what both the
    // arrow and the value button open.
    menuArrow.onClick = [this] { showSelector(); };
    addAndMakeVisible (menuArrow);
    previousArrow.onClick = [this] { stepPrevious(); };
    addAndMakeVisible (previousArrow);
    nextArrow.onClick = [this] { stepNext(); };
    addAndMakeVisible (nextArrow);

    valueButton.setLookAndFeel (&valueButtonLook);
    updateDisplay (0);
    valueButton.onClick = [this] { showSelector(); };
    addAndMakeVisible (valueButton);

    entryLabel.setLookAndFeel (&entryLook);
    entryLabel.setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    entryLabel.setColour (juce::Label::textColourId, getThemeColour ("textGrey"));
    entryLabel.setJustificationType (juce::Justification::centred);
    entryLabel.addListener (this);
    // Added hidden: the entry shares the value button's bounds and appears only while a number is
    // being typed.
    addChildComponent (entryLabel);
}

//==============================================================================
int V2ParameterRange::currentStep() const
{
    return (int) parameter->convertFrom0to1 (parameter->getValue());
}

int V2ParameterRange::getLastStep() const
{
    const auto& range = parameter->getNormalisableRange();
    return isChoiceListParameter (*parameter) ? (int) range.end : (int) range.end - 1;
}

void V2ParameterRange::write (int index)
{
    // RangedAudioParameter takes normalised values from 0 to 1, so the step is converted first.
    // Callers pass an index that is already clamped.
    const float value = parameter->convertTo0to1 ((float) index);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();

    // Must follow the parameter write: without labels, updateDisplay() reads its text from the
    // parameter and not from the index.
    updateDisplay (index);
    repaint();
    if (onValueChange)
        onValueChange (value);
}

void V2ParameterRange::setIndex (int index)
{
    // Out-of-range requests end at the nearest limit: with steps 0 to 4, an index of 9 writes 4
    // and -2 writes 0.
    write (juce::jlimit ((int) parameter->getNormalisableRange().start, getLastStep(), index));
}

void V2ParameterRange::stepPrevious()
{
    const int first = (int) parameter->getNormalisableRange().start;
    const int last = getLastStep();
    // The value may also lie above the last step, as when a source slot outlives its library. With
    // a last step of 3 and a value of 10, the target 9 is still too high and becomes 3, without
    // onStep being called.
    int target = currentStep() - 1;
    if (target < first || target > last)
        target = juce::jlimit (first, last, target);
    else if (onStep)
        onStep();
    write (target);
}

void V2ParameterRange::stepNext()
{
    const int first = (int) parameter->getNormalisableRange().start;
    const int last = getLastStep();
    // At the upper limit the clamped value is written again: with a last step of 4, the target 5
    // becomes 4, onStep stays silent, but the gesture and onValueChange still happen.
    int target = currentStep() + 1;
    if (target < first || target > last)
        target = juce::jlimit (first, last, target);
    else if (onStep)
        onStep();
    write (target);
}

void V2ParameterRange::updateDisplay (int index)
{
    // Source paths show their file's base name; a choice list's own entries ("Up/Down", "1/16")
    // are shown whole.
    const bool labelled = ! itemLabels.isEmpty();
    // The index matters only when labels exist; otherwise the text follows the parameter's present
    // value.
    auto text = labelled ? itemLabels[index] : parameter->getText (parameter->getValue(), 255);
    if (text.contains ("/") && (labelled || ! isChoiceListParameter (*parameter)))
        text = getFileBaseName (text);

    valueButton.setButtonText (text);
    // The entry holds the same text, so it opens on what the button showed. Notifying here would
    // call labelTextChanged() and turn a display refresh into a parameter write.
    entryLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void V2ParameterRange::buildMenu()
{
    // Rebuilt at each opening, so the tick and the texts match the parameter's state at that
    // moment.
    menu.clear();
    menu.setLookAndFeel (&menuLook);

    const int first = (int) parameter->getNormalisableRange().start;
    const int current = currentStep();
    juce::String previousText;
    for (int i = first; i <= getLastStep(); ++i)
    {
        auto text = parameter->getText (parameter->convertTo0to1 ((float) i), 255);
        if (! itemLabels.isEmpty())
            text << " (" << itemLabels[i] << ")";
        if (text == previousText)
            break;
        // PopupMenu reports 0 for a dismissed menu, so ids start at 1. With a range starting at 1,
        // step 3 gets id 3, and menuItemChosen() turns it back with 1 + 3 - 1 = 3.
        menu.addItem (i - first + 1, text, true, i == current);
        previousText = text;
    }
}

void V2ParameterRange::showSelector()
{
    // A press that became a drag opens nothing on release.
    if (steppedByDrag)
        return;

    if (useMenu)
    {
        buildMenu();
        // The menu answers asynchronously and the control may be deleted while it is open; the
        // SafePointer turns such a late answer into nothing.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumNumColumns (1),
                            [safe = juce::Component::SafePointer<V2ParameterRange> (this)] (int result) {
                                if (safe != nullptr)
                                    safe->menuItemChosen (result);
                            });
        return;
    }

    // The label has to be visible before its editor opens, since a hidden component cannot take
    // keyboard focus.
    entryLabel.setVisible (true);
    entryLabel.showEditor();
}

void V2ParameterRange::menuItemChosen (int result)
{
    if (result < 1)
        return;
    processor->beginUndoStep();
    setIndex ((int) parameter->getNormalisableRange().start + result - 1);
}

//==============================================================================
void V2ParameterRange::labelTextChanged (juce::Label* label)
{
    const auto text = label->getText();
    // Text that does not start with a number writes nothing and opens no undo step; the display
    // returns to the current step.
    if (! startsWithNumber (text))
    {
        updateDisplay (currentStep());
        return;
    }
    processor->beginUndoStep();
    // Only the leading whole number counts, so "7.9" asks for step 7, which setIndex() then
    // clamps.
    setIndex (text.getIntValue());
}

void V2ParameterRange::editorShown (juce::Label*, juce::TextEditor&) { valueButton.setVisible (false); }

void V2ParameterRange::editorHidden (juce::Label*, juce::TextEditor&)
{
    entryLabel.setVisible (false);
    valueButton.setVisible (true);
}

//==============================================================================
void V2ParameterRange::mouseDown (const juce::MouseEvent& event)
{
    // Opened once per press, so the steps of one drag are undone together. An arrow's click
    // handler runs on release and falls into the same undo step.
    processor->beginUndoStep();
    // Events may come from a child button in its own coordinates; they are converted so that
    // anchor and position can be compared.
    dragAnchor = event.getEventRelativeTo (this).position;
    steppedByDrag = false;
}

void V2ParameterRange::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).position;
    // Squared distances avoid a square root. A value button 120 pixels wide gives a threshold of
    // 12, so a move of 13 pixels steps once.
    const float threshold = 0.1f * (float) valueButton.getWidth();
    if (dragAnchor.getDistanceSquaredFrom (position) <= threshold * threshold)
        return;

    // Only the horizontal direction decides.
    if (dragAnchor.x > position.x)
        stepPrevious();
    else
        stepNext();
    // Moving the anchor makes the next step need a fresh threshold's distance. One event gives at
    // most one step, however far the mouse jumped.
    dragAnchor = position;
    steppedByDrag = true;
}

//==============================================================================
void V2ParameterRange::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2ParameterRange::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change != nullptr && change->parameterIndex == parameter->getParameterIndex())
        updateDisplay ((int) parameter->convertFrom0to1 (change->newValue));
}

void V2ParameterRange::resized()
{
    const int w = getWidth(), h = getHeight();
    switch (layout)
    {
        case withArrows:
            // The arrows are squares of the control's height: at 120 by 20 the value button is 80
            // wide and the arrows start at 80 and 100. Buttons a layout does not place keep empty
            // bounds and so stay unseen.
            valueButton.setBounds (0, 0, w - 2 * h, h);
            previousArrow.setBounds (w - 2 * h, 0, h, h);
            nextArrow.setBounds (w - h, 0, h, h);
            break;
        case withMenuArrow:
            valueButton.setBounds (0, 0, w - h - 2, h);
            menuArrow.setBounds (w - h - 2, 0, h, h);
            break;
        default:
            valueButton.setBounds (0, 0, w, h);
            break;
    }
    entryLabel.setBounds (valueButton.getBounds());
}

//==============================================================================
V2SourcesRange::V2SourcesRange (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, const juce::String& id,
                                const juce::Colour& accentColour)
    : V2ParameterRange (e, p, id, withArrows, accentColour, true, nullptr, {})
{
}

void V2SourcesRange::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2SourcesRange::removeListener (Listener* listener) { listeners.remove (listener); }

void V2SourcesRange::showSelector()
{
    listeners.call ([this] (Listener& l) { l.sourceManagerRequested (true, parameter); });
}

int V2SourcesRange::getLastStep() const
{
    // The slot's range outlives the library: values past its last source select none.
    const int first = (int) parameter->getNormalisableRange().start;
    // An empty library would give -1; taking at least the first step keeps the upper limit from
    // falling below the lower one, which jlimit requires.
    return juce::jmax (first, (int) ParameterChoices::sourceModelChoices.size() - 1);
}
} // namespace quarn
