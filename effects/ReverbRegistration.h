#pragma once

#include "effects/EffectFrame.h"

#include <vector>

namespace quarn
{
// Host flags of one row of a reverb's parameter table.
struct ReverbParameterFlags
{
    bool meta = false;
    bool automatable = true;
};

// The frame registers every row as automatable and not meta. The reverbs' tables flag some rows
// otherwise, so they declare their rows first, in table order, with those flags; the frame's own
// registration then finds every id present, keeps the tree's parameters and listens.
inline void declareReverbParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix,
                                     const std::vector<EffectParameter>& table, const std::vector<ReverbParameterFlags>& flags)
{
    jassert (table.size() == flags.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        auto spec = table[i].toSpec (prefix);
        spec.isMetaParameter = i < flags.size() && flags[i].meta;
        spec.isAutomatable = i >= flags.size() || flags[i].automatable;
        declareParameter (tree, spec);
    }
}
} // namespace quarn
