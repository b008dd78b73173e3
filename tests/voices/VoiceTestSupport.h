/*
 * Helpers for tests that measure the voices' sound and settings. PlayedProcessor runs the whole
 * plug-in: its constructor prepares it and silences the effects, then play() feeds timed MIDI in
 * and returns channel 0, which measureFrequency and rms can analyse over a chosen sample range.
 * State carries over from one play() to the next, so a note left on is still held in the following
 * call. BareVoiceManager has no processor around it.
 */
#pragma once

#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"
#include "spectral/MorphKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace voices_test
{
// Frequency of the signal between two samples, from its upward zero crossings (interpolated).
inline double measureFrequency (const float* x, int from, int to, double sampleRate)
{
    // Negative means no crossing yet; a real crossing time is never below zero.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = std::max (from, 1); i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The two samples have opposite signs, so the divisor is above zero. With x[100] =
            // -0.25 and x[101] = 0.75 the crossing lies at 100.25.
            const double t = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods: 11 crossings over 1000 samples at 48000 Hz give 480 Hz.
    // Fewer than two span no period, hence 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

inline double rms (const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (to - from)) : 0.0;
}

// A processor prepared as a host would, played block by block.
struct PlayedProcessor
{
    explicit PlayedProcessor (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
    {
        processor = std::make_unique<TavorineAudioProcessor>();
        processor->setPlayConfigDetails (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(), rate, block);
        processor->prepareToPlay (rate, block);
        switchEffectsOff();
    }

    // The voices' pitch and timing are measured at the output: the effect rack stays out of it.
    void switchEffectsOff()
    {
        for (auto* p : processor->getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                const auto id = parameter->getParameterID();
                // The suffixes include their leading space, so an ID ending in "premix" would not
                // match.
                if (id.startsWith ("MFX_") && (id.endsWith (" enable") || id.endsWith (" mix")))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
            }
    }

    ~PlayedProcessor() { processor->releaseResources(); }

    // processBlock takes its input and returns its output in one buffer, which must hold the
    // larger count.
    int channels() const { return std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()); }

    // Renders numSamples in host blocks; events are (sample from now, message). Returns channel 0.
    std::vector<float> play (int numSamples, std::vector<std::pair<int, juce::MidiMessage>> events = {},
                             const std::function<void (int)>& afterBlock = {})
    {
        std::vector<float> out;
        out.reserve ((size_t) numSamples);
        juce::AudioBuffer<float> buffer (channels(), blockSize);

        for (int position = 0; position < numSamples; position += blockSize)
        {
            const int n = std::min (blockSize, numSamples - position);
            // The last block may be short: 1000 samples in blocks of 512 play as 512 and 488.
            buffer.setSize (channels(), n, false, false, true);
            buffer.clear();
            juce::MidiBuffer midi;
            for (const auto& [at, message] : events)
                if (at >= position && at < position + n)
                    midi.addEvent (message, at - position);

            processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            if (afterBlock)
                afterBlock (position + n);
        }
        return out;
    }

    quarn::Synth& synth() { return processor->getSynth(); }
    quarn::SynthInstrument& instrument() { return synth().getInstrument(); }
    quarn::VoiceManager& voices() { return instrument().getVoiceManager(); }

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    std::unique_ptr<TavorineAudioProcessor> processor;
    double sampleRate;
    int blockSize;
};

// A voice manager alone, on a morph kit of its own, prepared at 48 kHz.
struct BareVoiceManager
{
    BareVoiceManager() : kit ("/factory/", "/user/"), voices (nullptr, &kit, &kit.render_area)
    {
        voices.setPolyphony (1);
        voices.prepare (48000.0, 512);
    }

    // Declared before voices, which is built with pointers into it and must be destroyed first.
    VedudIzura::MorphKit kit;
    quarn::VoiceManager voices;
};
} // namespace voices_test
