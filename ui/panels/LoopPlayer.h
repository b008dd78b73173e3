#pragma once

#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The loop player of the standalone program's "NOTES" tab.
class V2LoopPlayer : public V2TitlePanel
{
public:
    V2LoopPlayer (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2LoopPlayer)
};
} // namespace quarn
