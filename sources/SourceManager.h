#pragma once

#include "ui/panels/SourcePicker.h"
#include "ui/toolkit/ComponentHelper.h"
#include "ui/toolkit/LookAndFeel.h"

#include <array>
#include <memory>

namespace quarn
{
// The source page that opens over the panels when the user works on a source slot: "Close" and
// the slot buttons "A" to "D" above the source picker, in the slot's colour.
class V2SourceManager : public V2ComponentHelper, public V2SourcePicker::Listener
{
public:
    static constexpr int numSlots = 4;

    V2SourceManager (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2SourceManager() override;

    // Opens the page for the slot: an empty file shows the picker, a source set (".smset") is
    // imported into the user sources and chosen for the slot.
    void showForParameter (const juce::URL& file, juce::RangedAudioParameter* parameter);

    void sourceEditRequested (const juce::String& path) override;

    void setAccentColour (juce::Colour colour) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    V2SourcePicker& getSourcePicker() const { return *sourcePicker; }
    juce::TextButton& getCloseButton() const { return *closeButton; }
    // Index 0 to 3 stands for "model1" to "model4": "A", "D", "B", "C".
    juce::TextButton& getSlotButton (int index) const { return *slotButtons[(size_t) index]; }
    juce::RangedAudioParameter* getSlotParameter() const { return slotParameter; }

private:
    std::unique_ptr<juce::TextButton> createTextButton (const juce::String& text, juce::LookAndFeel& look);
    void slotClicked (int index);
    void updateSlotColours();
    void hidePage();
    juce::RangedAudioParameter* slotParameterAt (int index) const;

    LookAndFeel::V2Button closeLook;
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<V2SourcePicker> sourcePicker;
    std::array<std::unique_ptr<LookAndFeel::V2Button>, numSlots> slotLooks;
    std::array<std::unique_ptr<juce::TextButton>, numSlots> slotButtons;
    juce::RangedAudioParameter* slotParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2SourceManager)
};
} // namespace quarn
