#pragma once

#include "effects/EffectFrame.h"

#include <cmath>
#include <cstdint>

namespace quarn
{
// First slot of the rack: gain, one of 21 shaping modes, then a wet/dry mix.
class DistortionProcessor final : public CrossFadedEffect<DistortionProcessor>
{
public:
    enum ParameterIndex
    {
        mixIndex = 0,
        modeIndex,
        overdriveIndex,
        saturationIndex,
        gainIndex,
        enableIndex
    };

    // Modulation destinations read by the distortion.
    enum Destination
    {
        mixDestination = 41,
        overdriveDestination = 42,
        saturationDestination = 43,
        gainDestination = 44
    };

    static constexpr int lastModeIndex = 21; // one past the last curve: the gained input unshaped

    // The decimation factor and the kept bits (a mask of the top of 16) that an overdrive (0..1)
    // gives: the most drive keeps the fewest points and bits. The editor's curve draws with them.
    static int decimationFactorFor (double overdrive) noexcept;
    static std::uint16_t bitMaskFor (double overdrive) noexcept;

    DistortionProcessor();
    ~DistortionProcessor() override;

    void prepare (double sampleRate, int blockSize);
    void reset() {}
    void suspend() noexcept { enable.requestTarget (0.0); }
    void resume() noexcept { enable.requestTarget (enabled.load() ? 1.0 : 0.0); }

    // The waveshaper curves (modes 7 to 20); any other mode, or a drive of 0, returns x.
    static double shapeSample (double x, int mode, double drive);

    int getMode() const noexcept { return mode.load(); }

    // Silent input through a silent effect (see the hub's rack): what processing that many
    // samples of silence would change, without the signal path; clearAudio forgets the signal.
    bool canSkipSilence() const noexcept { return controlsSettled(); }
    void skipSilence (int samples) noexcept;
    void clearAudio() noexcept { heldLeft = heldRight = 0.0; }

private:
    friend class CrossFadedEffect<DistortionProcessor>;

    std::vector<EffectParameter> parameterTable() const override;
    void changeParameter (int index, float value) override;

    void modulationStep() noexcept;
    template <typename Sample>
    void feedBypassed (const Sample*, const Sample*, int) noexcept
    {
    }
    void beginCall() noexcept;
    void processFrame (double inL, double inR, double& wetL, double& wetR) noexcept;
    void processFrames (const double* inL, const double* inR, double* wetL, double* wetR, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            processFrame (inL[i], inR[i], wetL[i], wetR[i]);
    }
    void processFrameMono (double in, double& wet) noexcept;
    double mixForSample() const noexcept { return effectiveMix; }

    // A waveshaper curve at one drive, with the parts that do not depend on the sample.
    struct Curve
    {
        int mode = -1;
        double drive = 0.0;
        bool shapes = false;
        double denominator = 1.0;
    };

    static Curve curveFor (int mode, double drive) noexcept;
    static double shapeWith (double x, const Curve& curve) noexcept;

    double shape (double x, int currentMode, int channel) const noexcept;
    void advanceSampleAndHold (double left, double right) noexcept;
    void advanceDecimation() noexcept;

    std::atomic<bool> enabled { true };
    std::atomic<int> mode { 0 };

    TargetSmoother mix, overdrive, saturation, gain;
    LinearSmoother<double> mixModulation, overdriveModulation, saturationModulation, gainModulation;

    double effectiveMix = 0.0, effectiveOverdrive = 0.0, effectiveSaturation = 0.0, linearGain = 1.0;

    // Per call, from the settings of the step before it.
    int callMode = 0;
    double digitalK = 0.001, digitalAtan = std::atan (0.001);
    // The curve of the latest shaped sample's mode and drive.
    mutable Curve curve;
    int decimationFactor = 1;
    std::uint16_t hackMask = 0xFFFF;

    // Kept across calls, so the pattern of kept samples does not follow the host's blocks.
    int decimationPosition = 0;
    bool keepThisSample = true;

    // Sample-and-hold of the bit saturator, one counter for both channels.
    double heldLeft = 0.0, heldRight = 0.0;
    double holdCounter = -1.0, holdThreshold = 64.0, holdScale = 1.0;
    static constexpr double holdLimit = 550.0;
    static constexpr int holdScaleBase = 32;
};
} // namespace quarn
