#include "ui/panels/DistortionPanel.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Distortion::V2Distortion (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p) : V2TitlePanel (e, p, "DISTORTION", getThemeColour ("source1")) {}
} // namespace quarn
