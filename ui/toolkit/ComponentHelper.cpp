/*
 * Gives panels their shared base: access to parameters, factories for labels and buttons, layout
 * metrics and background painting. Clicks on buttons from createParameterButton() come back to
 * buttonClicked(), which writes the parameter as one undo step. A panel calls
 * updateLayoutMetrics() at the start of its resized(), because placeTitle() and paintEdges() work
 * from the numbers it stores.
 */
#include "ui/toolkit/ComponentHelper.h"

#include "core/PluginProcessor.h"
#include "ui/toolkit/ColourTheme.h"
#include "ui/toolkit/ParameterButton.h"

namespace quarn
{
V2ComponentHelper::V2ComponentHelper (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : editor (e),
      processor (p),
      textLook (getThemeColour ("text"), true),
      greyTextLook (getThemeColour ("textGrey"), true),
      darkTextLook (getThemeColour ("textDark"), true)
{
    setOpaque (true);
}

V2ComponentHelper::~V2ComponentHelper()
{
    // The labels point at looks that are members of this class, and those still exist while this
    // body runs.
    titleLabel.reset();
    // Counting down keeps the remaining indices valid as the array shrinks.
    for (int i = ownedComponents.size(); --i >= 0;)
        ownedComponents.remove (i);
}

juce::Rectangle<int> V2ComponentHelper::getContentBounds() { return getLocalBounds(); }

void V2ComponentHelper::setAccentColour (juce::Colour colour) { accentColour = colour; }

juce::String V2ComponentHelper::parameterIdOf (const juce::String& prefix, const juce::String& name)
{
    // "MM" and "sync" give "MM sync"; an empty prefix leaves the name without a leading space.
    return prefix.isEmpty() ? name : prefix + " " + name;
}

juce::RangedAudioParameter* V2ComponentHelper::findParameter (const juce::String& id) const
{
    return processor != nullptr ? processor->getValueTreeState().getParameter (id) : nullptr;
}

// The caller owns the returned button and has to add it to a parent. The processor must not be
// null. A buttonValue of -1 makes a toggle that writes 0 or 1; any other value is what each click
// writes.
V2ParameterButton* V2ComponentHelper::createParameterButton (const juce::String& text, const juce::String& parameterId, int buttonValue,
                                                             juce::Colour onColour, juce::Colour offColour)
{
    auto* button = new V2ParameterButton (editor, parameterId, processor->getValueTreeState(), buttonValue, onColour, offColour);
    button->setButtonText (text);
    button->addListener (this);

    if (buttonValue == -1)
    {
        button->setClickingTogglesState (true);
        // getValue() is normalised, so anything above the bottom of the range shows as on.
        if (auto* parameter = findParameter (parameterId))
            button->setToggleState (parameter->getValue() > 0.0f, juce::dontSendNotification);
    }
    return button;
}

void V2ComponentHelper::buttonClicked (juce::Button* clicked)
{
    auto* button = dynamic_cast<V2ParameterButton*> (clicked);
    if (button == nullptr || processor == nullptr)
        return;

    auto* parameter = button->getParameter();
    if (parameter == nullptr)
        return;

    int value = button->getButtonValue();
    // The toggle has already flipped when JUCE reports the click, so this is the new state.
    if (value == -1)
        value = button->getToggleState() ? 1 : 0;

    // One click is one undo step of its own.
    auto& tree = processor->getValueTreeState();
    processor->beginUndoStep();

    // The gesture tells the host where the change begins and ends. The host takes normalised
    // values, hence the conversion from the button's plain one.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (tree.getParameterRange (button->getParameterId()).convertTo0to1 ((float) value));
    parameter->endChangeGesture();
}

float V2ComponentHelper::getParameterValue (const juce::String& prefix, const juce::String& name)
{
    const auto id = parameterIdOf (prefix, name);
    auto* parameter = findParameter (id);
    // An unknown id, or no processor, reads as 0, which callers cannot tell from a real 0.
    if (parameter == nullptr)
        return 0.0f;
    return processor->getValueTreeState().getParameterRange (id).convertFrom0to1 (parameter->getValue());
}

void V2ComponentHelper::setParameterValue (const juce::String& prefix, const juce::String& name, float value)
{
    // Takes a plain value, not a normalised one, and ignores an unknown id. Unlike buttonClicked()
    // it opens no undo step and no gesture.
    if (auto* parameter = findParameter (parameterIdOf (prefix, name)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<juce::Label> V2ComponentHelper::createLabel (const juce::String& text, juce::LookAndFeel& look, juce::Component* parent)
{
    auto label = std::make_unique<juce::Label>();
    // The label keeps a pointer to the look, so the look must outlive it.
    label->setLookAndFeel (&look);
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::left);
    (parent != nullptr ? parent : this)->addAndMakeVisible (*label);
    return label;
}

std::unique_ptr<juce::Label> V2ComponentHelper::createGreyLabel (const juce::String& text, juce::Component* parent)
{
    return createLabel (text, greyTextLook, parent);
}

std::unique_ptr<juce::Label> V2ComponentHelper::createDarkLabel (const juce::String& text, juce::Component* parent)
{
    return createLabel (text, darkTextLook, parent);
}

// Unlike the other label factories this returns a plain pointer, which the caller must own and
// destroy before textLook goes.
juce::Label* V2ComponentHelper::createCentredLabel (const juce::String& text)
{
    auto* label = new juce::Label();
    label->setLookAndFeel (&textLook);
    label->setColour (juce::Label::textColourId, getThemeColour ("textGrey"));
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    return label;
}

void V2ComponentHelper::configureToggleButton (juce::Button& button, int radioGroupId, bool initialState, int connectedEdgeFlags)
{
    // With the group set first, an initialState of true also switches off the group's other
    // buttons under the same parent. A group of 0 means none.
    button.setRadioGroupId (radioGroupId, juce::sendNotification);
    button.setConnectedEdges (connectedEdgeFlags);
    button.setClickingTogglesState (true);
    button.setToggleState (initialState, juce::dontSendNotification);
}

// Fractions are dropped. A panel of 850 by 205 without a reference height gets margin 53, fontSize
// 17, spacingX 8, spacingY 8 and knobSize 61. A positive referenceHeight replaces the height in
// the font, vertical spacing and knob sizes, and knobs never go below 50.
void V2ComponentHelper::updateLayoutMetrics()
{
    panelWidth = getWidth();
    panelHeight = getHeight();
    margin = (int) ((double) (getWidth() / 2) * 0.125);
    contentTop = 0;

    const double h = referenceHeight > 0 ? referenceHeight : getHeight();
    fontSize = (int) (0.086 * h);
    spacingX = (int) (0.01 * getWidth());
    spacingY = (int) (0.04 * h);
    knobSize = juce::jmax (50, (int) (0.3 * h));
}

// Needs a titleLabel and fresh metrics. With spacingY 8 and fontSize 17 the content starts at 8 +
// 17 + 4 = 29.
int V2ComponentHelper::placeTitle()
{
    titleLabel->setBounds (spacingX, spacingY, panelWidth, fontSize);
    contentTop = titleLabel->getBottom() + 4;
    return contentTop;
}

void V2ComponentHelper::paintBackground (juce::Graphics& g, int gradientEndY)
{
    const auto background = getThemeColour ("componentBackground");
    // The solid fill comes first because both gradient colours are translucent and the component
    // is opaque. Below gradientEndY the gradient's end colour continues.
    g.fillAll (background);
    g.setGradientFill (juce::ColourGradient (accentColour.withAlpha (0.25f), 0.0f, 0.0f, background.withAlpha (0.1f), 0.0f,
                                             (float) gradientEndY, false));
    g.fillRect (getLocalBounds());
    g.setColour (getThemeColour ("black"));
}

void V2ComponentHelper::paintEdges (juce::Graphics& g, int edgeFlags)
{
    g.setColour (getThemeColour ("black"));
    // Sizes come from the last updateLayoutMetrics(). The lines are 2 thick and centred on the
    // border, so half of each is clipped and 1 pixel shows.
    const auto w = (float) panelWidth, h = (float) panelHeight;
    if ((edgeFlags & topEdge) != 0)
        g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);
    if ((edgeFlags & bottomEdge) != 0)
        g.drawLine (0.0f, h, w, h, 2.0f);
    if ((edgeFlags & leftEdge) != 0)
        g.drawLine (0.0f, 0.0f, 0.0f, h, 2.0f);
    if ((edgeFlags & rightEdge) != 0)
        g.drawLine (w, 0.0f, w, h, 2.0f);
}
} // namespace quarn
