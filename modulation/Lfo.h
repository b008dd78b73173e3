#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quarn
{
class ModulationMatrix;
class MidiControllerMap;

// Interim form until the drawable LFOs land: a 1 Hz sine cycle table, read per sample into the
// LFO's source slot. The drawn segments are kept for the editors but do not shape the cycle yet.
class Lfo
{
public:
    explicit Lfo (int lfoIndex) : index (lfoIndex) {}

    void init_parameters (juce::AudioProcessorValueTreeState*, MidiControllerMap*, MidiControllerMap*, const juce::String&, int) {}

    void setMatrix (ModulationMatrix* m) { matrix = m; }
    void setRateDestination (int destination) { rateDestination = destination; }

    // Allocates; called from prepare only.
    void setTableLength (double sampleRate);
    void resetPhase() { phase = 0.0; }
    void noteOn()
    {
        if (resetOnNote)
            phase = 0.0;
    }
    void process();
    void setTempo (double bpm) { tempo = bpm; }

    MultiSegmentEnvelopeGenerator::SegmentList getSegments() const;
    void setSegments (const MultiSegmentEnvelopeGenerator::SegmentList& segments);

private:
    int index;
    ModulationMatrix* matrix = nullptr;
    int rateDestination = 1;
    std::vector<float> table;
    double phase = 0.0;
    double tempo = 120.0;
    bool resetOnNote = false;

    mutable juce::SpinLock segmentLock;
    MultiSegmentEnvelopeGenerator::SegmentList segments;
};
} // namespace quarn
