#pragma once

#include "ui/toolkit/CustomArrowButton.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavorineAudioProcessor;
class TavorineAudioProcessorEditor;

namespace quarn
{
// The stepped selector of integer and choice parameters: a value button showing the parameter's
// text, a previous and a next arrow, a pop-up menu or an inline number entry behind the value
// button, and stepping by dragging sideways (each tenth of the value button's width is a step).
//
// The steps run from the range start to the last step: the range end itself for a parameter
// whose values are a choice list's entries, the end minus one for numeric ranges (their end is
// exclusive). Every write is one change gesture; a press, a menu choice and a typed value each
// begin an undo step. The control follows its parameter from any thread through a hand-off.
class V2ParameterRange : public juce::Component,
                         public juce::Label::Listener,
                         public juce::AudioProcessorParameter::Listener,
                         public juce::MessageListener,
                         public juce::ComponentListener
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2ParameterRange>;

    enum Layout
    {
        valueOnly = 0,     // the value button alone
        withArrows = 1,    // value button, previous and next arrow
        withMenuArrow = 2, // value button and a menu arrow
    };

    // parameterId must name a parameter of the processor's tree. Labels, when given, name every
    // step and are shown in place of the parameter's text.
    V2ParameterRange (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, const juce::String& parameterId,
                      int layout, const juce::Colour& accentColour, bool useMenu, juce::Component* owner = nullptr,
                      juce::StringArray itemLabels = {});
    ~V2ParameterRange() override;

    // Called when an arrow or a drag moves the value by one step without reaching a limit,
    // before the new value is written.
    std::function<void()> onStep;
    // Called after every value the control writes, with the normalised value.
    std::function<void (float)> onValueChange;

    // Opens the menu or the number entry; does nothing when the press before stepped by dragging.
    virtual void showSelector();
    // Fills the pop-up menu: item id i + 1 per step i, the current one ticked, ending before the
    // first text that repeats the one before it.
    virtual void buildMenu();
    // The highest step the control writes.
    virtual int getLastStep() const;

    void setIndex (int index);
    void stepPrevious();
    void stepNext();
    void updateDisplay (int index);

    // What a menu result does: 1 or more writes step result - 1 as an undo step of its own,
    // 0 (dismissed) nothing.
    void menuItemChosen (int result);

    juce::RangedAudioParameter* getParameter() const { return parameter; }
    const juce::String& getParameterId() const { return parameterId; }
    juce::TextButton& getValueButton() { return valueButton; }
    juce::Label& getEntryLabel() { return entryLabel; }
    juce::PopupMenu& getMenu() { return menu; }
    V2CustomArrowButton& getPreviousButton() { return previousArrow; }
    V2CustomArrowButton& getNextButton() { return nextArrow; }
    V2CustomArrowButton& getMenuButton() { return menuArrow; }

    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

protected:

    TavorineAudioProcessorEditor* editor;
    TavorineAudioProcessor* processor;
    juce::RangedAudioParameter* parameter = nullptr;

private:
    void createControls();
    int currentStep() const;
    void write (int index);

    juce::String parameterId;
    LookAndFeel::V2TextButton valueButtonLook;
    LookAndFeel::V2PopupMenu menuLook { 18.0f };
    LookAndFeel::V2Label entryLook;
    V2CustomArrowButton previousArrow;
    V2CustomArrowButton nextArrow;
    V2CustomArrowButton menuArrow;
    juce::TextButton valueButton;
    juce::Label entryLabel;
    juce::PopupMenu menu;
    juce::Component* owner;
    int layout;
    bool useMenu;
    juce::StringArray itemLabels;
    juce::Point<float> dragAnchor;
    bool steppedByDrag = false;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterRange)
};

// The source-slot selector of the sources panel ("model1" to "model4"): its value button opens no
// menu but asks its listeners for the source manager of its slot, also after a drag step. Its
// steps end at the last source of the library.
class V2SourcesRange : public V2ParameterRange
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sourceManagerRequested (bool show, juce::RangedAudioParameter* slotParameter) = 0;
    };

    V2SourcesRange (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, const juce::String& parameterId,
                    const juce::Colour& accentColour);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void showSelector() override;
    int getLastStep() const override;

private:
    juce::ListenerList<Listener> listeners;
};
} // namespace quarn
