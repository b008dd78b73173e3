#pragma once

#include "core/ApproxEqual.h"
#include "core/ParameterRegistration.h"
#include "modulation/ModulationMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace quarn
{
class MidiControllerMap;

// Linear ramp with the behaviour of the framework's linear SmoothedValue, but with the engine's
// approximate equality: a target equal to the present one is ignored, a ramp length of 0 jumps,
// otherwise the value lands exactly on the target at the last step.
template <typename T>
class LinearSmoother
{
public:
    void setRampLength (int steps) noexcept { rampLength = steps > 0 ? steps : 0; }
    int getRampLength() const noexcept { return rampLength; }

    void setCurrentAndTargetValue (T value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    void setTargetValue (T value) noexcept
    {
        if (approximatelyEqual (value, target))
            return;

        if (rampLength <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        remaining = rampLength;
        step = (target - current) / (T) remaining;
    }

    T getNextValue() noexcept
    {
        if (remaining <= 0)
            return target;

        --remaining;
        current = remaining > 0 ? current + step : target;
        return current;
    }

    T getCurrentValue() const noexcept { return current; }
    T getTargetValue() const noexcept { return target; }
    int getRemainingSteps() const noexcept { return remaining; }
    bool isSmoothing() const noexcept { return remaining > 0; }

private:
    T current {}, target {}, step {};
    int remaining = 0, rampLength = 0;
};

// A parameter smoother whose target any thread may request without a lock; the audio thread
// takes the newest request at its next step, so only that thread ever touches the ramp.
class TargetSmoother
{
public:
    void requestTarget (double value) noexcept { requested.store (value, std::memory_order_relaxed); }
    double getRequestedTarget() const noexcept { return requested.load (std::memory_order_relaxed); }

    void takeRequest() noexcept { ramp.setTargetValue (getRequestedTarget()); }

    double getNextValue() noexcept
    {
        takeRequest();
        return ramp.getNextValue();
    }

    // Ramp of rampLength steps from now on, standing at the target.
    void prepare (int rampLength) noexcept
    {
        ramp.setRampLength (rampLength);
        ramp.setCurrentAndTargetValue (getRequestedTarget());
    }

    const LinearSmoother<double>& getRamp() const noexcept { return ramp; }

private:
    std::atomic<double> requested { 0.0 };
    LinearSmoother<double> ramp;
};

// One row of an effect's parameter table; the id and the display name are the prefix followed
// by the two suffixes.
struct EffectParameter
{
    const char* suffix;
    const char* displaySuffix;
    juce::NormalisableRange<float> range;
    float defaultValue;
    const char* label;
    ValueTextConversion text;

    // The row as a parameter of the effect registered under prefix.
    ParameterSpec toSpec (const juce::String& prefix) const;
};

// What every rack effect shares: registration with the initial pushes, id dispatch, the
// one-block smoothers and the modulation helpers. The hub drives the effects through
// init_parameters, prepare, reset, suspend, resume and the process calls; it writes
// modulationSource before every sub-block.
class EffectFrame
{
public:
    virtual ~EffectFrame();

    // Registers the table under prefix, pushes every default through parameterChanged, then
    // listens to every id. Message thread, once. A null tree only pushes the defaults.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers, const juce::String& prefix);

    // First id in table order decides; an unknown id changes nothing. Any thread.
    void parameterChanged (const juce::String& id, float value);

    const juce::StringArray& getParameterIds() const noexcept { return ids; }
    juce::RangedAudioParameter* getParameter (int index) const noexcept;

    // The matrix of the voice the hub chose for this sub-block; read only, never owned.
    ModulationMatrix* modulationSource = nullptr;

    // Every watched smoother stands at its target with no other target asked for: while the
    // modulation source's destinations stay as they are, the modulation steps change nothing.
    bool controlsSettled() const noexcept;

    // What a modulation step leaves behind is what the next one would: every watched smoother
    // stands at its target, no other target is asked for, and the modulation source holds each
    // watched destination at its smoother's target. Steps after it change nothing until a
    // target or the source moves, so a call may stop stepping for the rest of its samples.
    bool modulationAtRest() const noexcept;

    // floor ((blockSize / sampleRate) * sampleRate) in double precision: one block, or one less
    // where the quotient falls just short.
    static int rampLengthFor (double sampleRate, int blockSize) noexcept;

protected:
    EffectFrame();

    virtual std::vector<EffectParameter> parameterTable() const = 0;
    virtual void changeParameter (int index, float value) = 0;

    // Derived destructors call this first, so no listener call reaches half-destroyed members.
    void stopListening();

    void watch (TargetSmoother& smoother);
    // A modulation smoother, stepped toward the given destination of the modulation source.
    void watch (LinearSmoother<double>& smoother, int destination);

    // Every watched smoother gets the one-block ramp and stands at its target.
    void prepareSmoothers (double sampleRate, int blockSize) noexcept;

    // Moves a modulation smoother toward the present value of a destination and steps it.
    // Only with a modulation source.
    double stepModulation (LinearSmoother<double>& smoother, int destination) noexcept
    {
        smoother.setTargetValue (modulationSource->destinations[(size_t) destination]);
        return smoother.getNextValue();
    }

    // "Added": for settings whose range is 0..1.
    static double addedModulation (double value, double modulation) noexcept
    {
        return juce::jlimit (0.0, 1.0, value + modulation);
    }

    // "Converted": the modulation limited to 0..1, mapped through the parameter's range and
    // snapped to its interval, then added. Zero modulation adds the range start.
    double convertedModulation (int parameterIndex, double value, double modulation) const noexcept;

    // The same, limited to the range start .. max (range end, range start).
    double convertedModulationLimited (int parameterIndex, double value, double modulation) const noexcept;

private:
    class Listener;

    std::unique_ptr<Listener> listener;
    juce::StringArray ids;
    std::vector<juce::NormalisableRange<float>> ranges;
    // The latest conversion per parameter: modulation mostly stands still.
    mutable std::vector<float> convertedFrom;
    mutable std::vector<double> converted;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::array<TargetSmoother*, 16> targetSmoothers {};
    std::array<LinearSmoother<double>*, 16> modulationSmoothers {};
    std::array<int, 16> modulationDestinations {};
    int numTargetSmoothers = 0, numModulationSmoothers = 0;

    JUCE_DECLARE_NON_COPYABLE (EffectFrame)
};

// The enable cross-fade of the rack: once the enable target is 0 and its ramp has run out the
// call copies input to output bit for bit (the modulation steps still run); otherwise each
// sample is e * (m * wet + (1 - m) * dry) + (1 - e) * dry. The modulation step runs once per
// sample until it comes to rest (see modulationAtRest), and not again in that call.
//
// Derived provides:
//   void modulationStep();
//   void feedBypassed (const Sample* left, const Sample* right, int count); bypassed samples,
//                                                           right null for one channel
//   void beginCall();                                       before the first processed sample
//   void processFrame (double inL, double inR, double& wetL, double& wetR);
//   void processFrames (const double* inL, const double* inR, double* wetL, double* wetR, int count);
//                                                           what count processFrame calls give
//   void processFrameMono (double in, double& wet);
//   double mixForSample();                                  after the frame, once per sample
template <typename Derived>
class CrossFadedEffect : public EffectFrame
{
public:
    template <typename Sample>
    void processStereo (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count) noexcept
    {
        if (count <= 0)
            return;

        auto& self = static_cast<Derived&> (*this);

        if (isBypassed())
        {
            bypass (leftIn, rightIn, count);
            copyThrough (leftIn, leftOut, count);
            copyThrough (rightIn, rightOut, count);
            return;
        }

        self.beginCall();

        // Sample by sample until the modulation rests, then the frames a piece at a time.
        int i = 0;
        for (; i < count; ++i)
        {
            const Sample l = leftIn[i], r = rightIn[i];
            self.modulationStep();
            if (modulationAtRest())
                break; // this sample's step is taken
            double wetL = 0.0, wetR = 0.0;
            self.processFrame ((double) l, (double) r, wetL, wetR);
            mixFrame (l, r, wetL, wetR, leftOut[i], rightOut[i]);
        }

        constexpr int piece = 64;
        for (; i < count; i += piece)
        {
            const int n = std::min (piece, count - i);
            double inL[piece], inR[piece], wetL[piece], wetR[piece];
            for (int k = 0; k < n; ++k)
            {
                inL[k] = (double) leftIn[i + k];
                inR[k] = (double) rightIn[i + k];
            }
            self.processFrames (inL, inR, wetL, wetR, n);
            for (int k = 0; k < n; ++k)
                mixFrame (leftIn[i + k], rightIn[i + k], wetL[k], wetR[k], leftOut[i + k], rightOut[i + k]);
        }
    }

    template <typename Sample>
    void processMono (const Sample* in, Sample* out, int count) noexcept
    {
        if (count <= 0)
            return;

        auto& self = static_cast<Derived&> (*this);

        if (isBypassed())
        {
            bypass (in, static_cast<const Sample*> (nullptr), count);
            copyThrough (in, out, count);
            return;
        }

        self.beginCall();

        bool resting = false;
        for (int i = 0; i < count; ++i)
        {
            const Sample x = in[i];
            if (! resting)
            {
                self.modulationStep();
                resting = modulationAtRest();
            }
            double wet = 0.0;
            self.processFrameMono ((double) x, wet);
            const auto m = (Sample) self.mixForSample();
            const auto e = (Sample) enable.getNextValue();
            out[i] = e * (m * (Sample) wet + (Sample (1) - m) * x) + (Sample (1) - e) * x;
        }
    }

    const LinearSmoother<double>& getEnableRamp() const noexcept { return enable.getRamp(); }

protected:
    CrossFadedEffect() { watch (enable); }

    // Enable target 0 or below and its ramp finished.
    bool isBypassed() noexcept
    {
        enable.takeRequest();
        const auto& ramp = enable.getRamp();
        return ramp.getTargetValue() <= 0.0 && ! ramp.isSmoothing();
    }

    TargetSmoother enable;

private:
    template <typename Sample>
    void mixFrame (Sample l, Sample r, double wetL, double wetR, Sample& leftOut, Sample& rightOut) noexcept
    {
        const auto m = (Sample) static_cast<Derived&> (*this).mixForSample();
        const auto e = (Sample) enable.getNextValue();
        leftOut = e * (m * (Sample) wetL + (Sample (1) - m) * l) + (Sample (1) - e) * l;
        rightOut = e * (m * (Sample) wetR + (Sample (1) - m) * r) + (Sample (1) - e) * r;
    }

    // Steps and feeds sample by sample while the steps still move, then feeds the rest at once.
    template <typename Sample>
    void bypass (const Sample* left, const Sample* right, int count) noexcept
    {
        auto& self = static_cast<Derived&> (*this);
        int i = 0;
        while (i < count)
        {
            self.modulationStep();
            self.feedBypassed (left + i, right != nullptr ? right + i : nullptr, 1);
            ++i;
            if (modulationAtRest())
                break;
        }
        if (i < count)
            self.feedBypassed (left + i, right != nullptr ? right + i : nullptr, count - i);
    }

    template <typename Sample>
    static void copyThrough (const Sample* in, Sample* out, int count) noexcept
    {
        if (in != out)
            std::copy (in, in + count, out);
    }
};
} // namespace quarn
