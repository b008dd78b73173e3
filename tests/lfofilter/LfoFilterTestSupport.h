#pragma once

#include "modulation/Lfo.h"
#include "modulation/ModulationMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace lfofilter_test
{
// The smallest processor a parameter tree can live on.
class BareProcessor final : public juce::AudioProcessor
{
public:
    BareProcessor() : juce::AudioProcessor (BusesProperties()) {}

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "lfo filter test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct TreeHost
{
    BareProcessor processor;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree { processor, &undoManager };

    juce::StringArray ids() const
    {
        juce::StringArray result;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                result.add (ranged->paramID);
        return result;
    }

    // Sets a plain value with the host told, as a control does.
    void set (const juce::String& id, float plain)
    {
        auto* p = tree.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};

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
