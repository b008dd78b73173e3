#pragma once

#include "ui/toolkit/ComponentHelper.h"

namespace quarn
{
// A panel that shows its title over the panel background, laid out from its bounds and
// reference height.
class V2TitlePanel : public V2ComponentHelper
{
public:
    V2TitlePanel (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, const juce::String& title, juce::Colour accent);

    void paint (juce::Graphics& g) override;
    void resized() override;
};
} // namespace quarn
