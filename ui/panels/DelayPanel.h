#pragma once

#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The delay effect's panel.
class V2Delay : public V2TitlePanel
{
public:
    V2Delay (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Delay)
};
} // namespace quarn
