#include "ui/editor/PluginEditor.h"

#include "core/PluginProcessor.h"

#include <LumivaneBinaryData.h>

TavorineAudioProcessorEditor::TavorineAudioProcessorEditor (TavorineAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p),
      typeface (juce::Typeface::createSystemTypefaceFor (LumivaneBinary::LatoRegular_ttf, LumivaneBinary::LatoRegular_ttfSize))
{
    setSize (960, 600);
}

TavorineAudioProcessorEditor::~TavorineAudioProcessorEditor() = default;

void TavorineAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d22));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (typeface).withHeight (28.0f));
    g.drawText ("Lumivane Studio", getLocalBounds().removeFromTop (getHeight() / 2), juce::Justification::centredBottom);
    g.setFont (juce::Font (typeface).withHeight (16.0f));
    g.drawText (getVersionString(), getLocalBounds().removeFromBottom (getHeight() / 2), juce::Justification::centredTop);
}
