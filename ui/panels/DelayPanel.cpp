#include "ui/panels/DelayPanel.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Delay::V2Delay (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2TitlePanel (e, p, "DELAY", getThemeColour ("source1")) {}
} // namespace quarn
