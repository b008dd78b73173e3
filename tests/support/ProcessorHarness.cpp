/*
 * Drives the plug-in's processor block by block without a host. The constructor prepares it, both
 * process overloads end in one processBlock call, and holdNote chains such calls on the same
 * processor, so its state carries over between blocks and calls. The free functions look
 * parameters up by id or name pattern and change them with the host notified.
 */
#include "support/ProcessorHarness.h"

#include <stdexcept>

namespace lumivane::test
{
ProcessorHarness::ProcessorHarness (double rate, int block)
    : processor (std::make_unique<TavorineAudioProcessor>()), sampleRate (rate), blockSize (block)
{
    processor->setPlayConfigDetails (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(), rate, block);
    processor->prepareToPlay (rate, block);
}

int ProcessorHarness::numChannels() const
{
    // One buffer serves as both input and output, so it needs the larger of the two counts.
    return juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
}

juce::MidiBuffer ProcessorHarness::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // processBlock may rewrite the MIDI buffer in place; the copy keeps the caller's events
    // intact.
    juce::MidiBuffer io (midi);
    processor->processBlock (buffer, io);
    return io;
}

juce::MidiBuffer ProcessorHarness::process (int numSamples, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (numChannels(), numSamples);
    buffer.clear();
    return process (buffer, midi);
}

std::vector<float> ProcessorHarness::holdNote (int note, int samples, int velocity)
{
    std::vector<float> out;
    out.reserve ((size_t) samples + (size_t) blockSize);
    juce::AudioBuffer<float> buffer (numChannels(), blockSize);
    for (int position = 0; position < samples; position += blockSize)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        // No note-off ever follows, so the note is still held when this returns.
        if (position == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        process (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    // Whole blocks are rendered and the excess cut: 1000 samples at block size 512 take two
    // blocks, 1024 samples.
    out.resize ((size_t) samples);
    return out;
}

juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer buffer;
    for (const auto& [message, position] : events)
        buffer.addEvent (message, position);
    return buffer;
}
juce::RangedAudioParameter& param (TavorineAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *parameter;
}

void setPlain (TavorineAudioProcessor& p, const juce::String& id, float value)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void switchEffectsOff (TavorineAudioProcessor& p, bool mixesToo)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();
            // The leading space makes the suffix match a whole last word. Plain 0 is converted
            // because a range need not start at 0.
            if (id.startsWith ("MFX_") && (id.endsWith (" enable") || (mixesToo && id.endsWith (" mix"))))
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.0f));
        }
}
} // namespace lumivane::test
