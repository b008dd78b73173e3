#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace lumivane::test
{
// The smallest processor a parameter tree can be built on; it is not the plug-in's processor,
// so nothing about it loads presets.
class BareProcessor final : public juce::AudioProcessor
{
public:
    BareProcessor() : juce::AudioProcessor (BusesProperties()) {}

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "parameter tree test"; }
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

// A bare processor with its parameter tree, and an undo manager as the real processor holds one
// (or none, as a voice's modules see the tree in some rigs).
struct TreeHost
{
    enum class Undo { kept, none };

    explicit TreeHost (Undo undo = Undo::kept) : tree (processor, undo == Undo::kept ? &undoManager : nullptr) {}

    // Host order of the registered ids.
    juce::StringArray registeredIds() const
    {
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->paramID);
        return ids;
    }

    // The parameter with that id; throws when there is none.
    juce::RangedAudioParameter& parameter (const juce::String& id) const
    {
        auto* p = tree.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    // Sets a plain value the way a control or host does.
    void set (const juce::String& id, float plainValue) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float plainValue (const juce::String& id) const
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    BareProcessor processor;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
};
} // namespace lumivane::test
