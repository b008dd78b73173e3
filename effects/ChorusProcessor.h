#pragma once

#include "effects/Biquad.h"
#include "effects/DelayLine.h"
#include "effects/EffectFrame.h"

#include <array>

// Sine oscillator read from a 1024-entry table with linear interpolation.
class LfoWavetable
{
public:
    static constexpr int tableSize = 1024;

    LfoWavetable();

    void setSampleRate (float newSampleRate) noexcept;
    void setRate (float hz) noexcept;
    void updateIncrement() noexcept;
    float nextValue() noexcept;
    // The phase that many values on.
    void skip (int values) noexcept;

    bool running = false;
    bool invert = false;
    bool unipolar = false;

    float getPhase() const noexcept { return phase; }

private:
    std::array<float, tableSize> table {};
    float sampleRate = 0.0f;
    float rate = 0.0f;
    float phase = 0.0f;
    float increment = 0.0f;
};

// One channel of the chorus: a delay line swept between 5 and 30 ms by its oscillator.
class ChorusVoice
{
public:
    static constexpr int maxBlock = 64;

    void setSampleRate (int newSampleRate);
    void applyRate() noexcept;
    void applyDelaySettings() noexcept;
    float process (float x) noexcept;
    // count samples (at most maxBlock): the outputs, and the delayed signal after each.
    void process (const float* x, float* y, float* delayed, int count) noexcept;
    template <typename Sample>
    void feed (const Sample* x, int count) noexcept { line.feed (x, count); }
    void skipLfo (int samples) noexcept { lfo.skip (samples); }
    void reset() noexcept { line.clear(); }
    void fadeOut() noexcept { line.fadeOut(); }
    void restart() noexcept { line.restart(); }
    void setEnabled (bool shouldBeEnabled) noexcept { line.setEnabled (shouldBeEnabled); }

    void setInverted (bool shouldInvert) noexcept { lfo.invert = shouldInvert; }

    float rateHz = 0.25f, depthPercent = 50.0f, levelPercent = 50.0f, feedbackPercent = 0.0f;

    float getLastDelayed() const noexcept { return lastDelayed; }
    float getDelayMs() const noexcept { return line.delayMs; }
    const DelayLine& getLine() const noexcept { return line; }

private:
    int sampleRate = 0;
    LfoWavetable lfo;
    DelayLine line;
    float minimumDelayMs = 5.0f, maximumDelayMs = 30.0f;
    float lastDelayed = 0.0f;
};

// Two voices whose oscillators run in opposite directions, and a cross-feed: each channel also
// gets the other voice's delayed signal, inverted and high-passed at the hi-cut.
class ChorusEngine
{
public:
    ChorusEngine();

    void setSampleRate (double newSampleRate);
    void update() noexcept;
    void process (const float* in, float* out, int numInputs, int numOutputs) noexcept;
    // count samples (at most ChorusVoice::maxBlock) of two channels, as process takes them one
    // at a time.
    void process (const float* left, const float* right, float* leftOut, float* rightOut, int count) noexcept;
    // The voices take the samples without an output; right null feeds left to both.
    template <typename Sample>
    void feed (const Sample* left, const Sample* right, int count) noexcept
    {
        voices[0].feed (left, count);
        voices[1].feed (right != nullptr ? right : left, count);
    }
    void skipLfos (int samples) noexcept;
    bool fadesSettled() const noexcept;
    void reset() noexcept;
    void fadeOut() noexcept;
    void restart() noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept;

    // Written by the processor's modulation step, applied by update.
    float rateHz = 0.25f, depthPercent = 50.0f, levelPercent = 50.0f, crossMixPercent = 25.0f, hiCutHz = 5000.0f;

    const ChorusVoice& getVoice (int channel) const noexcept { return voices[(size_t) channel]; }
    const Biquad& getCrossFeed (int channel) const noexcept { return crossFeed[(size_t) channel]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    std::array<ChorusVoice, 2> voices;
    std::array<Biquad, 2> crossFeed;

    // The settings update last applied, compared bit for bit: the modulation step calls update
    // every sample, and while they hold still the voices already have them. Whatever else
    // touches the voices forgets them.
    std::array<float, 5> appliedSettings {};
    bool settingsApplied = false;
};

namespace quarn
{
// Second slot of the rack.
class ChorusProcessor final : public CrossFadedEffect<ChorusProcessor>
{
public:
    enum ParameterIndex
    {
        mixIndex = 0,
        rateIndex,
        depthIndex,
        crossMixIndex,
        hiCutIndex,
        levelIndex,
        enableIndex
    };

    enum Destination
    {
        mixDestination = 45,
        rateDestination = 46,
        depthDestination = 47,
        crossMixDestination = 48,
        hiCutDestination = 49,
        levelDestination = 50
    };

    ChorusProcessor();
    ~ChorusProcessor() override;

    void prepare (double sampleRate, int blockSize);
    void reset();
    void suspend();
    void resume();

    const ChorusEngine& getEngine() const noexcept { return engine; }

    // Silent input through a silent effect (see the hub's rack): the oscillators move on as
    // processing would move them, without the signal path; clearAudio forgets the signal.
    bool canSkipSilence() const noexcept { return controlsSettled() && engine.fadesSettled(); }
    void skipSilence (int samples) noexcept;
    void clearAudio() noexcept { engine.reset(); }

private:
    friend class CrossFadedEffect<ChorusProcessor>;

    std::vector<EffectParameter> parameterTable() const override;
    void changeParameter (int index, float value) override;

    void applyEnabled() noexcept;
    void modulationStep() noexcept;
    template <typename Sample>
    void feedBypassed (const Sample* left, const Sample* right, int count) noexcept
    {
        engine.feed (left, right, count);
    }
    void beginCall() noexcept;
    void processFrame (double inL, double inR, double& wetL, double& wetR) noexcept;
    void processFrames (const double* inL, const double* inR, double* wetL, double* wetR, int count) noexcept;
    void processFrameMono (double in, double& wet) noexcept;
    double mixForSample() noexcept { return mix.getNextValue() + mixModulation.getNextValue(); }

    TargetSmoother rate, depth, crossMix, hiCut, level, mix;
    LinearSmoother<double> rateModulation, depthModulation, crossMixModulation, hiCutModulation, levelModulation, mixModulation;

    std::atomic<bool> enabled { true };
    int appliedEnabled = -1; // not yet handed to the engine

    ChorusEngine engine;
};
} // namespace quarn
