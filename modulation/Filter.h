#pragma once

#include "modulation/FilterParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace quarn
{
class ModulationMatrix;
class MidiControllerMap;

// The voice filter: a 2-pole state-variable filter whose Multi control crossfades low-pass to
// high-pass (through band-pass when that switch is on), or a 4-stage ladder low-pass whose Multi
// control walks its output tap from the fourth stage back to the first. Multi, cutoff and
// resonance are smoothed per sample and modulated by the voice's matrix destinations 36 to 38.
//
// Parameter changes may arrive on any thread: they only store atomic targets and switches, which
// the audio thread hands to its smoothers at the start of every processed chunk.
class Filter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    Filter();
    ~Filter() override;

    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* map, const juce::String& prefix);
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleParameterChange (const std::string& id, float value);

    void setMatrix (ModulationMatrix* m) noexcept { matrix = m; }

    // Targets, limited to 0..1; any thread.
    void setMultiTarget (double value) noexcept;
    void setCutoffTarget (double value) noexcept;
    void setResonanceTarget (double value) noexcept;
    void setBandPass (bool on) noexcept { bandPassSwitch.store (on, std::memory_order_relaxed); }
    void setFourPole (bool on) noexcept { fourPoleSwitch.store (on, std::memory_order_relaxed); }

    void prepare (double sampleRate, int blockSize);
    void reset();

    void process (const float* input, float* output, int count);
    void process (const double* input, double* output, int count);

    // The same in steps: beginChunk where process starts (the targets are taken), then one step
    // per sample. Several filters' chunks of one length run interleaved sample by sample, so
    // that one filter's recursion overlaps another's.
    // takeTargets false: a chunk that goes on with the targets of the chunk before.
    void beginChunk (bool takeTargets = true) noexcept;
    template <typename Sample>
    static void processChunks (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numFilters, int count);

    // Where the processor has AVX, steady 2-pole filters and ladders run four to a register;
    // false keeps them in pairs (the same samples; for tests of the pairs on such machines).
    static void allowWideLanes (bool allowed) noexcept;

    // The cutoff of the last processed sample, in hertz (after the limit below half the rate).
    double getCutoffFrequency() const noexcept { return cutoffFrequency; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isFourPole() const noexcept { return fourPoleSwitch.load (std::memory_order_relaxed); }
    bool isBandPass() const noexcept { return bandPassSwitch.load (std::memory_order_relaxed); }

    // The highest cutoff, as a fraction of the sample rate: the prewarping tangent must stay
    // below pi / 2. Above about 40.4 kHz sample rates the 20 kHz top of the range stays under it.
    static constexpr double highestCutoffRatio = 0.495;

private:
    struct Core
    {
        double sampleRate = 44100.0;
        double reciprocal = 1.0 / 44100.0;
        bool bandPass = false;
        double multi = 0.0;
        double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
        double dampingOffset = 1.0;
        double feedback = 0.0;
        double saturation = 1.0;
        double inverseSaturation = 1.0;
        double tapFraction = 0.0;
        std::int32_t tapIndex = 0;
    };

    template <typename Sample>
    void run (const Sample* input, Sample* output, int count);
    template <typename Sample>
    static void processTwoPolePairs (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numPairs, int count) noexcept;
    template <typename Sample>
    static void processTwoPoleQuads (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numQuads, int count) noexcept;
    template <typename Sample>
    static void processLadders (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numFilters, int count) noexcept;
    double step (double x) noexcept;
    void takeTargets();
    static constexpr unsigned multiPart = 1, cutoffPart = 2, resonancePart = 4, allParts = 7;
    void updateControls (unsigned parts);
    // One sample's controls: all of them at a chunk's first step, then only the moving ones.
    void stepControls() noexcept
    {
        updateControls (nextParts);
        nextParts = chunkParts;
    }
    double processTwoPoleSample (double x);
    // What a ladder sample takes from the controls; output = makeup x (w4 y4 + w3 y3 + w2 y2 + w1 y1).
    struct LadderSettings
    {
        double gain = 0.0, feedbackGain = 0.0, inputScale = 1.0, makeup = 0.0;
        double w1 = 0.0, w2 = 0.0, w3 = 0.0, w4 = 0.0;
    };
    LadderSettings ladderSettings() noexcept;
    double processLadderSample (double x);
    void updateCoreRate();
    void prewarp() noexcept;

    ModulationMatrix* matrix = nullptr;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    double sampleRate = 44100.0;
    double cutoffFrequency = 20.0;
    double highestCutoff = 44100.0 * highestCutoffRatio;
    juce::SmoothedValue<double> multiControl { 0.0 };
    std::atomic<bool> fourPoleSwitch { false };
    juce::SmoothedValue<double> cutoffControl { 0.0 }, resonanceControl { 0.0 };
    Core core;
    juce::SmoothedValue<double> multiModulation { 0.0 }, cutoffModulation { 0.0 }, resonanceModulation { 0.0 };
    std::atomic<double> multiTarget { 0.0 }, cutoffTarget { 0.0 }, resonanceTarget { 0.0 };
    std::atomic<bool> bandPassSwitch { false };
    std::array<juce::String, FilterParameters::numIds> ids;

    // The prewarped gain of the cutoff it was computed for: the tangent only when the cutoff moved.
    double warpedCutoff = -1.0;
    double warpedGain = 0.0, ladderGain = 0.0, ladderDenominator = 1.0;
    // Of the chunk begun last: whether a smoother moves, and the path.
    bool chunkMoving = false, chunkFourPole = false;
    unsigned chunkParts = 0; // the controls whose smoothers move
    unsigned nextParts = 0;  // the controls the next step computes

    JUCE_DECLARE_NON_COPYABLE (Filter)
};
} // namespace quarn
