#pragma once

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TavorineAudioProcessor;
class TavorineAudioProcessorEditor;

namespace quarn
{
class V2ParameterButton;

// The base of every panel of the editor: the editor and processor, three label looks in the
// theme's text colours, the controls the panel owns, its caption, layout numbers recomputed at
// every resize, parameter buttons and labels, parameter reads and writes by name, and the common
// background and edge painting.
//
// A panel's resized() begins with updateLayoutMetrics() and places its children from the layout
// numbers. Controls that follow a parameter use a ParameterHandOff (ParameterHandOff.h); panels
// that follow parameters themselves use AsyncCreateMessage below with one.
class V2ComponentHelper : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2ComponentHelper>;

    // The edges paintEdges draws.
    enum EdgeFlags
    {
        noEdge = 1,
        topEdge = 2,
        bottomEdge = 4,
        leftEdge = 8,
        rightEdge = 16,
    };

    V2ComponentHelper (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ComponentHelper() override;

    // The area that holds the panel's content: the whole panel unless a panel says otherwise.
    virtual juce::Rectangle<int> getContentBounds();
    virtual void setAccentColour (juce::Colour colour);

    // Writes a parameter button's value (its buttonValue, or 1/0 for a toggle) as one undo step
    // inside a change gesture. Panels with other buttons override this and forward parameter
    // buttons here.
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override {}

    // A button bound to parameterId (see V2ParameterButton) showing text, with this panel as its
    // click listener; buttonValue -1 makes a toggle that starts in the parameter's state. The caller
    // owns the button and adds it to a parent.
    V2ParameterButton* createParameterButton (const juce::String& text, const juce::String& parameterId, int buttonValue,
                                              juce::Colour onColour, juce::Colour offColour);

    // The parameter named prefix + " " + name (name alone for an empty prefix), in its own units.
    // Unknown ids read 0 and are not written.
    float getParameterValue (const juce::String& prefix, const juce::String& name);
    void setParameterValue (const juce::String& prefix, const juce::String& name, float value);

    std::unique_ptr<juce::Label> createLabel (const juce::String& text, juce::LookAndFeel& look, juce::Component* parent = nullptr);
    std::unique_ptr<juce::Label> createGreyLabel (const juce::String& text, juce::Component* parent = nullptr);
    std::unique_ptr<juce::Label> createDarkLabel (const juce::String& text, juce::Component* parent = nullptr);
    juce::Label* createCentredLabel (const juce::String& text); // the caller owns it

    // Radio group (with notification), connected edges, clicking toggles, then the state without
    // notification.
    void configureToggleButton (juce::Button& button, int radioGroupId, bool initialState, int connectedEdgeFlags);

    void updateLayoutMetrics();
    // The title at (spacingX, spacingY, panelWidth, fontSize); contentTop becomes its bottom edge
    // plus 4, which is returned.
    int placeTitle();
    void paintBackground (juce::Graphics& g, int gradientEndY);
    void paintEdges (juce::Graphics& g, int edgeFlags);

    static juce::String parameterIdOf (const juce::String& prefix, const juce::String& name);

    juce::Colour accentColour { 0xff00ffff };
    TavorineAudioProcessorEditor* editor;
    TavorineAudioProcessor* processor;
    LookAndFeel::V2Label textLook;
    LookAndFeel::V2Label greyTextLook;
    LookAndFeel::V2Label darkTextLook;
    juce::OwnedArray<juce::Component> ownedComponents;
    std::unique_ptr<juce::Label> titleLabel;

    // Written by updateLayoutMetrics.
    int margin = 0;
    int contentTop = 0;
    int panelWidth = 0;
    int panelHeight = 0;
    int spacingX = 0;
    int spacingY = 0;
    int knobSize = 0;
    int fontSize = 0;

    // When above 0, the height the layout numbers scale from (set by the panel's owner).
    int referenceHeight = 0;

private:
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ComponentHelper)
};
} // namespace quarn
