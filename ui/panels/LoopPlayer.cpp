#include "ui/panels/LoopPlayer.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2LoopPlayer::V2LoopPlayer (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2TitlePanel (e, p, "LOOP PLAYER", getThemeColour ("componentBackground"))
{
}
} // namespace quarn
