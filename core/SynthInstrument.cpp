#include "core/SynthInstrument.h"

#include "core/MidiControllerMap.h"
#include "core/PluginProcessor.h"

namespace quarn
{
void SynthInstrument::initialise (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* controllers,
                                  MidiControllerMap* voiceControllers)
{
    valueTreeState = tree;
    controllerMap = controllers;
    voiceControllerMap = voiceControllers;
    processor = tree != nullptr ? dynamic_cast<TavorineAudioProcessor*> (&tree->processor) : nullptr;
    setPolyphony (1);
}

void SynthInstrument::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    effectsMatrix.prepare (newSampleRate, blockSize);
}

void SynthInstrument::allNotesOff() { heldNotes.reset(); }
void SynthInstrument::resetVoices() { heldNotes.reset(); }

void SynthInstrument::setPitchbendRange (int, int down, int up)
{
    bendDown = down;
    bendUp = up;
}

void SynthInstrument::setPolyphony (int mode) { polyphony = mode; }
void SynthInstrument::setMidiMode (bool mpe) { mpeMode = mpe; }
void SynthInstrument::setTempo (double) {}

void SynthInstrument::processMidiMessage (const juce::MidiMessage& message)
{
    if (message.isControllerOfType (123))
    {
        if (processor != nullptr)
            processor->resetSynth();
        return;
    }

    if (message.isProgramChange())
    {
        if (processor != nullptr)
            processor->setCurrentProgram (message.getProgramChangeNumber());
        return;
    }

    const auto slot = (size_t) ((message.getChannel() - 1) * 128 + message.getNoteNumber());

    if (message.isNoteOn())
        heldNotes.set (slot);
    else if (message.isNoteOff())
        heldNotes.reset (slot);
}
} // namespace quarn
