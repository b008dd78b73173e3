#pragma once

#include "ui/editor/PluginEditor.h"
#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The panel of envelope index + 1 (index 0 to 3) on the modulation page.
class V2Eg : public V2TitlePanel, public TavorineAudioProcessorEditor::Listener
{
public:
    V2Eg (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int index);
    ~V2Eg() override;

    int getIndex() const { return index; }

private:
    int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Eg)
};
} // namespace quarn
