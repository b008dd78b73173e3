#include "ui/panels/LfoPanel.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Lfo::V2Lfo (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int i)
    : V2TitlePanel (e, p, "LFO " + juce::String (i + 1), getThemeColour ("lfo")), index (i)
{
    if (editor != nullptr)
        editor->addListener (this);
}

V2Lfo::~V2Lfo()
{
    if (editor != nullptr)
        editor->removeListener (this);
}
} // namespace quarn
