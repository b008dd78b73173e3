#include "ui/panels/EnvelopePanel.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Eg::V2Eg (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int i)
    : V2TitlePanel (e, p, "EG " + juce::String (i + 1), getThemeColour ("eg")), index (i)
{
    if (editor != nullptr)
        editor->addListener (this);
}

V2Eg::~V2Eg()
{
    if (editor != nullptr)
        editor->removeListener (this);
}
} // namespace quarn
