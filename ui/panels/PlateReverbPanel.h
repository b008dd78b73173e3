#pragma once

#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The reverb panel: the plate reverb's and the "Vuzo Reverb" settings, arranged for the
// editor's layout.
class V2PlateReverb : public V2TitlePanel
{
public:
    V2PlateReverb (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    bool isForKeyboardLayout() const { return keyboardLayout; }

private:
    bool keyboardLayout = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2PlateReverb)
};
} // namespace quarn
