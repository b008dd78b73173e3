#pragma once

#include "support/ParameterTreeRig.h"

namespace modulation_test
{
// A parameter tree without an undo manager, so modules register and listen as in a voice.
struct Tree : lumivane::test::TreeHost
{
    Tree() : TreeHost (Undo::none) {}

    juce::RangedAudioParameter& operator[] (const juce::String& id) const { return parameter (id); }

    juce::AudioProcessorValueTreeState& state = tree;
};
} // namespace modulation_test
