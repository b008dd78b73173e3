#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace modulation_test
{
// The least processor a parameter tree needs, so modules register and listen as in a voice.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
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

struct Tree
{
    BareProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr };

    juce::RangedAudioParameter& operator[] (const juce::String& id) { return *state.getParameter (id); }

    // A plain value, host told, as a control sets it.
    void set (const juce::String& id, float plain)
    {
        auto& p = (*this)[id];
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
};
} // namespace modulation_test
