#pragma once

#include "modulation/ModulationMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <bitset>

class TavorineAudioProcessor;

namespace quarn
{
class MidiControllerMap;

// Interim form of the MIDI front end of the voices: it tracks which notes are held and serves
// controller 123 and program changes; the MPE instrument and the voices arrive with their own work.
class SynthInstrument
{
public:
    SynthInstrument() = default;

    void initialise (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* controllers, MidiControllerMap* voiceControllers);

    void prepare (double newSampleRate, int blockSize);
    void allNotesOff();
    void resetVoices();
    void setPitchbendRange (int channel, int down, int up);
    void setPolyphony (int mode);
    void setMidiMode (bool mpe);
    void setTempo (double bpm);

    template <typename Sample>
    void renderVoices (juce::AudioBuffer<Sample>&, int, int) {}

    void processMidiMessage (const juce::MidiMessage& message);

    // The matrix the effects and the arpeggiator read for the current sub-block.
    ModulationMatrix* getEffectsModulationMatrix() { return &effectsMatrix; }

    int getNumHeldNotes() const { return (int) heldNotes.count(); }
    double getSampleRate() const { return sampleRate; }

private:
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    MidiControllerMap* controllerMap = nullptr;
    MidiControllerMap* voiceControllerMap = nullptr;
    TavorineAudioProcessor* processor = nullptr;
    ModulationMatrix effectsMatrix;
    std::bitset<16 * 128> heldNotes;
    double sampleRate = 44100.0;
    int bendUp = 2, bendDown = 2;
    int polyphony = 1;
    bool mpeMode = false;
};
} // namespace quarn
