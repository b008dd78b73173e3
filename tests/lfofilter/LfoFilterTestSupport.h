/*
 * Puts one LFO or one filter on a private modulation matrix so a test can drive it alone. For an
 * LFO, next() processes one sample and reads the result back from the matrix's source slot, while
 * run() repeats that and set() changes a parameter through the tree between samples. A filter rig
 * is ready after construction, with its modulation already in the matrix.
 */
#pragma once

#include "modulation/Filter.h"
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
    explicit LfoRig (double rate = 48000.0, int lfoSlot = 0) : lfo (lfoSlot)
    {
        lfo.setMatrix (&matrix);
        // Rate destinations lie three apart: slot 0 uses destination 1, slot 1 uses 4.
        lfo.setRateDestination (1 + 3 * lfoSlot);
        lfo.init_parameters (&host.tree, nullptr, nullptr, "LFO" + juce::String (lfoSlot + 1), lfoSlot + 1);
        lfo.setTableLength (rate);
        prefix = "LFO" + juce::String (lfoSlot + 1);
        slot = lfoSlot;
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

// One voice's filter on its own matrix, its controls set and prepared at 48 kHz.
struct FilterRig
{
    FilterRig (bool fourPole, bool bandPass, double multi, double cutoff, double resonance, double cutoffModulation)
    {
        filter.setMatrix (&matrix);
        filter.setFourPole (fourPole);
        filter.setBandPass (bandPass);
        filter.setMultiTarget (multi);
        filter.setCutoffTarget (cutoff);
        filter.setResonanceTarget (resonance);
        filter.prepare (48000.0, 256);
        // Written straight into the destination, since no matrix pass runs here to produce it.
        matrix.destinations[quarn::Destinations::filterCutoff] = cutoffModulation;
    }

    quarn::ModulationMatrix matrix;
    quarn::Filter filter;
};
} // namespace lfofilter_test
