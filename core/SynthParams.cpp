#include "core/SynthParams.h"

#include "core/SynthInstrument.h"

namespace quarn
{
SynthParams::SynthParams (juce::AudioProcessorValueTreeState& tree, Synth& s, SynthInstrument& i)
    : valueTreeState (tree), synth (s), instrument (i)
{
}

void SynthParams::initParameters (MidiControllerMap&) {}

void SynthParams::reset() { instrument.resetVoices(); }
void SynthParams::resetAll() { instrument.resetVoices(); }
} // namespace quarn
