#pragma once

#include "core/PluginProcessor.h"
#include "core/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace lumivane::test
{
// A processor prepared as a host would prepare it, with helpers to run single blocks.
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 44100.0, int block = 512);

    // Runs one block of `buffer`'s length; returns the block's MIDI output.
    juce::MidiBuffer process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi = {});
    juce::MidiBuffer process (int numSamples, const juce::MidiBuffer& midi = {});

    int numChannels() const;

    // Channel 0 of `samples` samples with a note played from the first sample and held.
    std::vector<float> holdNote (int note, int samples, int velocity = 127);

    std::unique_ptr<TavorineAudioProcessor> processor;
    double sampleRate;
    int blockSize;
};

juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events);

// The processor's parameter with that id; throws when there is none.
juce::RangedAudioParameter& param (TavorineAudioProcessor& p, const juce::String& id);

// Sets a plain (not normalised) value, host told, as a control does.
void setPlain (TavorineAudioProcessor& p, const juce::String& id, float value);

// Every effect of the rack switched off (and, with mixes, its mix at 0): the voices alone.
void switchEffectsOff (TavorineAudioProcessor& p, bool mixesToo = true);
} // namespace lumivane::test
