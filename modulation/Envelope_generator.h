#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarn
{
class ModulationMatrix;
class MidiControllerMap;

// Interim form until the multi-segment envelopes land: a linear attack, decay, sustain, release
// envelope with the contract the voice relies on (running flag, legato switch, 25 ms kill fade).
// The drawn segments are kept for the editors but do not shape the output yet.
class Envelope_generator
{
public:
    explicit Envelope_generator (int index);

    void init_parameters (juce::AudioProcessorValueTreeState*, MidiControllerMap*, const juce::String&, int) {}

    void setMatrix (ModulationMatrix* m) { matrix = m; }
    void setSourceSlot (int slot) { sourceSlot = slot; }
    void setDestinations (int attack, int decay, int sustain, int release);

    void setAttack (double ms) { attackMs = ms; }
    void setDecay (double ms) { decayMs = ms; }
    void setSustain (double newLevel) { sustainLevel = newLevel; }
    void setRelease (double ms) { releaseMs = ms; }
    // The "legato" switch: a legato start leaves a running envelope alone.
    void setLegato (bool on) { legato = on; }

    void prepare (double sampleRate, int blockSize);
    void updateSegmentTimes();

    // Returns the legato result; retrigger is 0 when the envelope went on unchanged.
    bool noteOn (bool legatoStart, int& retrigger);
    void noteOff();
    void kill();
    void process();

    bool isRunning() const noexcept { return running; }
    double getLevel() const noexcept { return level; }
    bool isReleasing() const noexcept { return stage == Stage::release; }

    MultiSegmentEnvelopeGenerator::SegmentList getSegments() const;
    void setSegments (const MultiSegmentEnvelopeGenerator::SegmentList& segments, int flag, double value);

private:
    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release,
        kill
    };

    static constexpr double killMs = 25.0;
    static constexpr double maxSegmentSamples = 30.0; // seconds

    double samplesFor (double ms) const;

    int index;
    ModulationMatrix* matrix = nullptr;
    int sourceSlot = 4;
    int attackDestination = 13, decayDestination = 14, sustainDestination = 15, releaseDestination = 16;
    double sampleRate = 44100.0;
    double attackMs = 2.0, decayMs = 0.0, sustainLevel = 1.0, releaseMs = 1500.0;
    double attackStep = 0.0, decayStep = 0.0, releaseStep = 0.0, killStep = 0.0;
    bool legato = false;
    bool running = false;
    Stage stage = Stage::idle;
    double level = 0.0;

    mutable juce::SpinLock segmentLock;
    MultiSegmentEnvelopeGenerator::SegmentList segments;
};
} // namespace quarn
