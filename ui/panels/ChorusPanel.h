#pragma once

#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The chorus effect's panel.
class V2Chorus : public V2TitlePanel
{
public:
    V2Chorus (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Chorus)
};
} // namespace quarn
