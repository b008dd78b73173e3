#include "ui/panels/PlateReverbPanel.h"

#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2PlateReverb::V2PlateReverb (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2TitlePanel (e, p, "REVERB", getThemeColour ("source1")), keyboardLayout (e != nullptr && e->hasKeyboardLayout())
{
}
} // namespace quarn
