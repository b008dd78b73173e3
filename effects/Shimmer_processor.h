#pragma once

#include "effects/EffectFrame.h"
#include "effects/GranularEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace quarn
{
// The granular "Vuzo Reverb", the rack's last slot while "MFX reverb type" is 0.5 or more. Nine
// parameters go to the engine unsmoothed; mix (the only modulated setting) and enable stay here.
// Once switched off and faded out it copies its input bit for bit and the engine stands still.
class Shimmer_processor final : public EffectFrame
{
public:
    static constexpr std::size_t largeBufferBytes = 118784;
    static constexpr std::size_t smallBufferBytes = 65408;
    static constexpr int maxFramesPerCall = GranularEngine::maxFrames;

    enum ParameterIndex
    {
        mixIndex = 0,
        positionIndex,
        sizeIndex,
        pitchIndex,
        densityIndex,
        textureIndex,
        feedbackIndex,
        blendIndex,
        enableIndex,
        spreadIndex,
        reverbIndex
    };

    static constexpr int mixDestination = 55;

    Shimmer_processor();
    ~Shimmer_processor() override;

    // The frame's registration, with enable flagged as a meta parameter hidden from automation.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers, const juce::String& prefix);

    void prepare (double sampleRate, int blockSize);
    void reset();
    void suspend();
    void resume();

    // Calls longer than the work arrays run in pieces of at most 4096 frames.
    template <typename Sample>
    void processStereo (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count) noexcept
    {
        for (int done = 0; done < count;)
        {
            const int n = std::min (count - done, maxFramesPerCall);
            processPiece<Sample, true> (leftIn + done, rightIn + done, leftOut + done, rightOut + done, n);
            done += n;
        }
    }

    template <typename Sample>
    void processMono (const Sample* in, Sample* out, int count) noexcept
    {
        for (int done = 0; done < count;)
        {
            const int n = std::min (count - done, maxFramesPerCall);
            processPiece<Sample, false> (in + done, in + done, out + done, out + done, n);
            done += n;
        }
    }

    const GranularEngine& getEngine() const noexcept { return *engine; }
    double getEffectiveMix() const noexcept { return effectiveMix; }
    bool isEnabled() const noexcept { return enabled.load(); }
    const LinearSmoother<double>& getEnableRamp() const noexcept { return enable.getRamp(); }
    const LinearSmoother<double>& getMixRamp() const noexcept { return mix.getRamp(); }

    // Silent input through a silent reverb (see the hub's rack). The grain cloud stands still
    // meanwhile and starts over from a clear engine; clearAudio forgets the signal.
    bool canSkipSilence() const noexcept { return controlsSettled(); }
    void skipSilence (int) noexcept {}
    void clearAudio() noexcept { engine->reset(); }

private:
    std::vector<EffectParameter> parameterTable() const override;
    void changeParameter (int index, float value) override;

    bool isBypassed() noexcept
    {
        enable.takeRequest();
        const auto& ramp = enable.getRamp();
        return ramp.getTargetValue() <= 0.0 && ! ramp.isSmoothing();
    }

    void pushControls() noexcept;
    void modulationStep() noexcept;
    // A further modulation step would change nothing (the mix modulation jumps, unwatched).
    bool mixAtRest() const noexcept
    {
        if (! modulationAtRest())
            return false;
        if (modulationSource == nullptr)
            return true;
        const double d = modulationSource->destinations[(size_t) mixDestination];
        return approximatelyEqual (d, mixModulation.getTargetValue());
    }

    template <typename Sample, bool stereo>
    void processPiece (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int n) noexcept
    {
        if (n <= 0)
            return;

        if (isBypassed())
        {
            for (int i = 0; i < n; ++i)
            {
                leftOut[i] = leftIn[i];
                if constexpr (stereo)
                    rightOut[i] = rightIn[i];
            }
            return;
        }

        pushControls();

        bool resting = false;
        for (int i = 0; i < n; ++i)
        {
            if (! resting)
            {
                modulationStep();
                resting = mixAtRest();
            }
            frameMix[(size_t) i] = effectiveMix;
            inputFrames[(size_t) (2 * i)] = (float) leftIn[i];
            inputFrames[(size_t) (2 * i + 1)] = stereo ? (float) rightIn[i] : (float) leftIn[i];
        }

        engine->process (inputFrames.data(), outputFrames.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const double e = (double) (Sample) enable.getNextValue();
            const double m = frameMix[(size_t) i];
            const float wetLeft = outputFrames[(size_t) (2 * i)], wetRight = outputFrames[(size_t) (2 * i + 1)];

            if constexpr (stereo)
            {
                const double dryLeft = (double) leftIn[i], dryRight = (double) rightIn[i];
                leftOut[i] = (Sample) (e * (m * wetLeft + (1.0 - m) * dryLeft) + (1.0 - e) * dryLeft);
                rightOut[i] = (Sample) (e * (m * wetRight + (1.0 - m) * dryRight) + (1.0 - e) * dryRight);
            }
            else
            {
                const double dry = (double) leftIn[i];
                const float wet = (wetLeft + wetRight) * 0.5f;
                leftOut[i] = (Sample) (e * (m * wet + (1.0 - m) * dry) + (1.0 - e) * dry);
            }
        }
    }

    std::unique_ptr<GranularEngine> engine;
    std::unique_ptr<std::uint32_t[]> largeBuffer, smallBuffer;

    std::atomic<bool> enabled { true };
    TargetSmoother mix, enable;
    LinearSmoother<double> mixModulation; // no ramp: destination changes act at once
    double effectiveMix = 0.0;

    // The engine's nine controls, written by the listener on any thread and handed to the
    // engine at the start of each processed call.
    std::array<std::atomic<float>, 9> controlValues {};

    // Per-call work arrays, members so that no audio thread needs 96 KiB of stack.
    std::array<double, maxFramesPerCall> frameMix {};
    std::array<float, 2 * maxFramesPerCall> inputFrames {};
    std::array<float, 2 * maxFramesPerCall> outputFrames {};
};
} // namespace quarn
