#pragma once

#include "ui/toolkit/ComponentHelper.h"

namespace quarn
{
class V2ParameterKnob;

// The "MASTER" panel: level, pan, coarse and fine knobs. Wider than two knobs it puts level and
// pan in a row with coarse and fine beside them (four knobs fit) or under them; narrower, a
// centred column of knobs at three quarters of the size.
class V2Master : public V2ComponentHelper
{
public:
    V2Master (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);

    V2ParameterKnob& getLevelKnob() { return *levelKnob; }
    V2ParameterKnob& getPanKnob() { return *panKnob; }
    V2ParameterKnob& getCoarseKnob() { return *coarseKnob; }
    V2ParameterKnob& getFineKnob() { return *fineKnob; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool isWide() const { return 2 * knobSize < panelWidth; }

    V2ParameterKnob* levelKnob = nullptr;
    V2ParameterKnob* panKnob = nullptr;
    V2ParameterKnob* coarseKnob = nullptr;
    V2ParameterKnob* fineKnob = nullptr;
};
} // namespace quarn
