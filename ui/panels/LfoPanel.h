#pragma once

#include "ui/editor/PluginEditor.h"
#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The panel of LFO index + 1 (index 0 to 3) on the modulation page.
class V2Lfo : public V2TitlePanel, public TavorineAudioProcessorEditor::Listener
{
public:
    V2Lfo (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int index);
    ~V2Lfo() override;

    int getIndex() const { return index; }

private:
    int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Lfo)
};
} // namespace quarn
