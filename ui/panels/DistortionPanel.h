#pragma once

#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The distortion effect's panel.
class V2Distortion : public V2TitlePanel
{
public:
    V2Distortion (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Distortion)
};
} // namespace quarn
