#pragma once

#include "core/ParameterRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quarn
{
// The hookup of a per-voice module whose parameter tree is optional: every spec's start value goes
// through the module's own handler first (a voice without a tree starts from them too), then,
// with a tree, the module listens to each of its ids.
template <typename IdList>
void listenToParameters (juce::AudioProcessorValueTreeState* tree, const std::vector<ParameterSpec>& specs, const IdList& ids,
                     juce::AudioProcessorValueTreeState::Listener& module)
{
    for (const auto& s : specs)
        module.parameterChanged (s.id, s.initialEngineValue());

    if (tree != nullptr)
        for (const auto& id : ids)
            tree->addParameterListener (id, &module);
}

// Undoes listenToParameters; nothing without a tree.
template <typename IdList>
void stopListeningToParameters (juce::AudioProcessorValueTreeState* tree, const IdList& ids, juce::AudioProcessorValueTreeState::Listener& module)
{
    if (tree != nullptr)
        for (const auto& id : ids)
            tree->removeParameterListener (id, &module);
}
} // namespace quarn
