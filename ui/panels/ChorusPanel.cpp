#include "ui/panels/ChorusPanel.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Chorus::V2Chorus (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2TitlePanel (e, p, "CHORUS", getThemeColour ("source1")) {}
} // namespace quarn
