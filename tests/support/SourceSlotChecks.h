#pragma once

#include "core/ParameterChoices.h"
#include "core/Synth.h"
#include "core/SynthInstrument.h"
#include "spectral/MorphGridModule.h"
#include "spectral/MorphKit.h"
#include "spectral/Project.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace lumivane::test
{
// The index a source slot's parameter takes for the source file of that name; -1 when the source
// list does not hold it.
inline int sourceIndexOf (const juce::String& fileName)
{
    const auto files = quarn::ParameterChoices::getSourceFiles (false);
    for (int i = 0; i < files.size(); ++i)
        if (files[i].getFileName() == fileName)
            return i;
    return -1;
}

// The source indices of the named files, in order; fails the test when one is missing.
inline void findSourceIndices (const std::vector<juce::String>& fileNames, std::vector<int>& indices)
{
    indices.clear();
    for (const auto& name : fileNames)
    {
        indices.push_back (sourceIndexOf (name));
        ASSERT_GE (indices.back(), 0) << name;
    }
}

// The first and the last voice play the set named `name` in node (0, 1) of the plan's grid.
inline void expectVoicesPlayInNode01 (quarn::Synth& synth, const std::string& name)
{
    auto& kit = synth.getInstrument().getMorphKit();
    auto* grid = kit.get_plan()->operators().front();
    for (int v : { 0, 15 })
    {
        const auto* module = dynamic_cast<const VedudIzura::MorphGridModule*> (kit.get_project()->synth()->voice (v)->find_module (grid));
        ASSERT_NE (module, nullptr);
        ASSERT_NE (module->node_slot (0, 1).wav_set, nullptr);
        EXPECT_EQ (module->node_slot (0, 1).wav_set->name, name);
    }
}
} // namespace lumivane::test
