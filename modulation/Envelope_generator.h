#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <string>

namespace quarn
{
class ModulationMatrix;
class MidiControllerMap;

// Attack, decay, sustain, release envelope of a voice, played as four curve segments. Its times
// and sustain are modulated per sample from the matrix's first pass, and its level goes to its
// source slot of the matrix.
//
// The list the generator plays and the generator belong to the audio thread. Setters, from any
// thread, store times and the sustain level in atomics and the curve's levels in a list of their
// own (under a spin lock held only to copy four segments), and mark what changed; the audio
// thread applies the marks before its next sample, note-on or note-off, taking the curve with a
// try-lock (a busy lock leaves the curve for the next sample). The audio thread never waits.
class Envelope_generator : public juce::AudioProcessorValueTreeState::Listener
{
public:
    using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;

    enum State : int
    {
        idle = 0,
        running = 1,
        fading = 3
    };

    static constexpr double minimumAttackMs = 1.0;
    static constexpr double longestSegmentSeconds = 30.0;
    static constexpr int numSegments = 4;
    static constexpr int attackSegment = 0, decaySegment = 1, sustainSegment = 2, releaseSegment = 3;

    explicit Envelope_generator (int number);
    ~Envelope_generator() override;

    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* map, const juce::String& prefix, int number);
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleParameterChange (const std::string& id, float value);

    void setMatrix (ModulationMatrix* m) noexcept { matrix = m; }
    void setSourceSlot (int slot) noexcept { sourceSlot = slot; }
    // Destination indices of the attack, decay, sustain and release modulation; 0 switches one off.
    void setDestinations (int attack, int decay, int sustain, int release) noexcept;

    void setAttack (double ms);
    void setDecay (double ms);
    void setSustain (double level);
    void setRelease (double ms);
    void updateSegmentTimes();

    void prepare (double sampleRate, int blockSize);

    // Starts (or, legato, continues) the envelope. Returns reportRestart when it restarted, true
    // when legato let it run on; restarted is set only when reportRestart asks for it.
    bool noteOn (bool reportRestart, bool& restarted);
    void noteOff();
    void kill() noexcept { killRequest.store (true, std::memory_order_release); }
    void process();
    // As many calls of process as the run has samples, the level after each in out, for ticks
    // between which the matrix's first pass leaves the destinations as they are; what other
    // threads hand in meanwhile waits for the next call. True when the envelope stays parked
    // from the first of them on: every level is getLevel(), and out holds only the first.
    bool processRun (float* out, int n) noexcept;
    // True when process, for as long as the matrix's destinations stay as they are, leaves the
    // envelope and its level as they are: idle, or holding its sustain, with nothing to apply.
    bool isSteady() const noexcept;
    // Parked at the last process, and nothing handed in since: steady, found without comparing
    // the destinations (the caller knows the first pass has not moved them).
    bool isParked() const noexcept
    {
        return parked && changes.load (std::memory_order_relaxed) == 0 && ! killRequest.load (std::memory_order_relaxed)
            && sustainTarget.load (std::memory_order_relaxed) == parkedSustainTarget;
    }

    int getState() const noexcept { return state.load (std::memory_order_relaxed); }
    // Not idle: the voice renders while any of its envelopes runs or fades.
    bool isRunning() const noexcept { return getState() != idle; }
    float getLevel() const noexcept { return level; }
    // Playing its release: running in the release segment with no kill pending.
    bool isReleasing() const noexcept
    {
        return getState() == running && generator.getSegmentIndex() == releaseSegment && ! killRequest.load (std::memory_order_relaxed);
    }
    bool isLegato() const noexcept { return legato.load (std::memory_order_relaxed); }
    void setLegato (bool on) noexcept { legato.store (on, std::memory_order_relaxed); }
    double getAttackTime() const noexcept { return attackTime.load (std::memory_order_relaxed); }
    double getDecayTime() const noexcept { return decayTime.load (std::memory_order_relaxed); }
    double getReleaseTime() const noexcept { return releaseTime.load (std::memory_order_relaxed); }
    int getKillFadeSteps() const noexcept { return killFadeSteps; }
    int getSegmentIndex() const noexcept { return generator.getSegmentIndex(); }

    SegmentList getSegments() const;
    // Replaces the curve and moves the four parameters to match it, with the host told. Lists
    // of fewer than four segments, or holding non-finite values, are refused.
    bool setSegments (const SegmentList& list, int editorWidth, double curveSampleRate);

private:
    enum Change : unsigned
    {
        attackChanged = 1,
        decayChanged = 2,
        releaseChanged = 4,
        levelsChanged = 8, // the sustain level: the running segment keeps the levels it started with
        curveChanged = 16  // a new curve: the running segment takes its shape and length
    };

    bool stillParked() noexcept;
    void writeSource() noexcept;
    int runSegment (float* out, int n) noexcept;
    int runFade (float* out, int n) noexcept;
    void setState (int s) noexcept { state.store (s, std::memory_order_relaxed); }
    void parkIfSteady() noexcept;

    float timeLength (double ms, double factor) const noexcept;
    float segmentLength (int segment) const noexcept;
    void mark (unsigned change) noexcept { changes.fetch_or (change, std::memory_order_release); }
    void applyChanges() noexcept;
    void applyTime (int segment) noexcept;
    void rebindIfRunning (int segment);
    void setParameter (juce::RangedAudioParameter* parameter, float normalised);

    ModulationMatrix* matrix = nullptr;
    int attackDestination = 0, decayDestination = 0, sustainDestination = 0, releaseDestination = 0;
    int sourceSlot = 4;
    int number;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    double sampleRate = 44100.0;
    int blockSize = 0;
    juce::String attackId, decayId, sustainId, releaseId, legatoId;
    float level = 0.0f;
    std::atomic<double> attackTime { 1000.0 }, decayTime { 1000.0 }, releaseTime { 1000.0 };
    juce::SmoothedValue<double> sustainLevel { 1.0 };
    std::atomic<double> sustainTarget { 1.0 }; // handed from the parameter thread to the smoother
    std::atomic<double> attackFactor { 1.0 }, decayFactor { 1.0 };
    juce::SmoothedValue<double> sustainModulation { 0.0 };
    std::atomic<double> releaseFactor { 1.0 };
    std::atomic<bool> legato { false };
    std::atomic<int> state { idle };
    std::atomic<bool> killRequest { false };
    juce::SmoothedValue<float> killFade { 0.0f };
    int killFadeSteps = 0;
    juce::RangedAudioParameter* attackParameter = nullptr;
    juce::RangedAudioParameter* decayParameter = nullptr;
    juce::RangedAudioParameter* sustainParameter = nullptr;
    juce::RangedAudioParameter* releaseParameter = nullptr;
    MultiSegmentEnvelopeGenerator generator;
    SegmentList segments; // played; audio thread
    SegmentList shared;   // the curve as set, under lock; its lengths are not used
    mutable juce::SpinLock lock;
    std::atomic<unsigned> changes { 0 };

    // Steady (see isSteady) as of the last process: until one of the inputs that isSteady looks
    // at moves, process leaves everything as it is and only writes the level again. The
    // destinations and the sustain target it was parked at, compared bit for bit.
    bool parked = false;
    double parkedSustainTarget = 0.0;
    std::array<double, 4> parkedDestinations {};
    std::uint32_t parkedEarlyGeneration = 0; // the matrix's, when the destinations were compared

    JUCE_DECLARE_NON_COPYABLE (Envelope_generator)
};
} // namespace quarn
