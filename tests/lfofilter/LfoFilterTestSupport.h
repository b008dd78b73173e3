#pragma once

#include "modulation/Lfo.h"
#include "modulation/ModulationMatrix.h"
#include "support/ParameterTreeRig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace lfofilter_test
{
using lumivane::test::TreeHost;

// One LFO of LFO slot 0 on its own matrix, registered on its own tree, prepared at a rate.
struct LfoRig
{
    explicit LfoRig (double rate = 48000.0, int slot = 0) : lfo (slot)
    {
        lfo.setMatrix (&matrix);
        lfo.setRateDestination (1 + 3 * slot);
        lfo.init_parameters (&host.tree, nullptr, nullptr, "LFO" + juce::String (slot + 1), slot + 1);
        lfo.setTableLength (rate);
        prefix = "LFO" + juce::String (slot + 1);
        this->slot = slot;
    }

    float next()
    {
        lfo.process();
        return (float) matrix.sources[(size_t) slot];
    }

    std::vector<float> run (int samples)
    {
        std::vector<float> out ((size_t) samples);
        for (auto& v : out)
            v = next();
        return out;
    }

    void set (const char* suffix, float plain) { host.set (prefix + suffix, plain); }

    TreeHost host;
    quarn::ModulationMatrix matrix;
    quarn::Lfo lfo;
    juce::String prefix;
    int slot = 0;
};
} // namespace lfofilter_test
