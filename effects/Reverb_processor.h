#pragma once

#include "effects/EffectFrame.h"
#include "effects/PlateReverbNetwork.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace quarn
{
// The plate reverb, the rack's last slot while "MFX reverb type" is below 0.5. It never
// bypasses: the network keeps running while the effect is off. Its mix and enable are written
// on to "MFX_SHM mix" and "MFX_SHM enable", so both reverbs share one mix and one on/off state.
class Reverb_processor final : public EffectFrame
{
public:
    enum ParameterIndex
    {
        mixIndex = 0,
        decayIndex,
        predelayIndex,
        lowCutIndex,
        widthIndex,
        enableIndex
    };

    enum Destination
    {
        mixDestination = 55,
        lowCutDestination = 56,
        widthDestination = 57
    };

    Reverb_processor();
    ~Reverb_processor() override;

    // The frame's registration, with mix and enable flagged as meta parameters.
    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap& controllers, const juce::String& prefix);

    // While the flag is set (a preset loading) the shared settings are not mirrored; the load sets
    // both reverbs' parameters itself.
    void setLoadingFlag (const std::atomic<bool>* flag) noexcept { loadingPreset = flag; }

    // Writes the present mix and enable into the Vuzo reverb's parameters again.
    void mirrorSharedSettings();

    void prepare (double sampleRate, int blockSize);
    void reset();
    void suspend();
    void resume();

    template <typename Sample>
    void processStereo (const Sample* leftIn, const Sample* rightIn, Sample* leftOut, Sample* rightOut, int count) noexcept
    {
        if (count <= 0)
            return;

        applyEnabled();

        // Sample by sample while the settings or the sections' fades move; the rest of the
        // call in blocks through the network.
        bool resting = false;
        int i = 0;
        for (; i < count; ++i)
        {
            if (! resting)
            {
                modulationStep();
                resting = settingsAtRest();
            }
            if (resting && network.fadesSettled())
                break; // this sample's step is taken

            const double xl = (double) leftIn[i], xr = (double) rightIn[i];

            const double u = noise.uniform() * 1e-9;
            double vl = xl + u, vr = xr + u;
            network.processStereo (vl, vr);
            mixStereo (xl, xr, vl, vr, leftOut[i], rightOut[i]);
        }

        constexpr int piece = 64;
        for (; i < count; i += piece)
        {
            const int n = std::min (piece, count - i);
            double xl[piece], xr[piece], vl[piece], vr[piece];
            for (int k = 0; k < n; ++k)
            {
                xl[k] = (double) leftIn[i + k];
                xr[k] = (double) rightIn[i + k];
                const double u = noise.uniform() * 1e-9;
                vl[k] = xl[k] + u;
                vr[k] = xr[k] + u;
            }
            network.processStereo (vl, vr, n);
            for (int k = 0; k < n; ++k)
                mixStereo (xl[k], xr[k], vl[k], vr[k], leftOut[i + k], rightOut[i + k]);
        }
    }

    template <typename Sample>
    void processMono (const Sample* in, Sample* out, int count) noexcept
    {
        if (count <= 0)
            return;

        applyEnabled();

        bool resting = false;
        for (int i = 0; i < count; ++i)
        {
            const double x = (double) in[i];
            if (! resting)
            {
                modulationStep();
                resting = settingsAtRest();
            }

            double v = x + noise.uniform() * 1e-9;
            network.processMono (v);

            const double e = enableLevel<Sample>();
            const double m = effectiveMix;
            out[i] = (Sample) ((1.0 - e) * x + e * (m * v + (1.0 - m) * x));
        }
    }

    const PlateReverbNetwork& getNetwork() const noexcept { return network; }

    // Silent input through a silent reverb (see the hub's rack). Its slow random modulators
    // and the input dither stand still meanwhile; clearAudio forgets the signal.
    bool canSkipSilence() const noexcept { return controlsSettled() && network.fadesSettled(); }
    void skipSilence (int) noexcept {}
    void clearAudio() noexcept { network.clear(); }
    double getEffectiveMix() const noexcept { return effectiveMix; }
    double getEffectiveWidth() const noexcept { return effectiveWidth; }
    double getEffectiveLowCut() const noexcept { return effectiveLowCut; }
    const LinearSmoother<double>& getEnableRamp() const noexcept { return enable.getRamp(); }

private:
    std::vector<EffectParameter> parameterTable() const override;
    void changeParameter (int index, float value) override;

    // Sets a parameter of the other reverb without telling the host. Not while the processor
    // loads a preset document: the document carries that reverb's own values, and the order of
    // its changes must not decide them.
    void mirror (const char* id, float value);

    void applyEnabled() noexcept;
    void modulationStep() noexcept;
    // A further modulation step would change nothing, the network's settings included.
    bool settingsAtRest() const noexcept
    {
        return modulationAtRest() && decayValue.load (std::memory_order_relaxed) == appliedDecay
            && predelayValue.load (std::memory_order_relaxed) == appliedPredelay;
    }

    template <typename Sample>
    void mixStereo (double xl, double xr, double vl, double vr, Sample& left, Sample& right) noexcept
    {
        const double e = enableLevel<Sample>();
        const double m = effectiveMix, w = effectiveWidth;
        const double a = (0.5 * w + 0.5) * m, b = 0.5 * (1.0 - w) * m;
        left = (Sample) ((1.0 - e) * xl + e * (a * vl + b * vr + (1.0 - m) * xl));
        right = (Sample) ((1.0 - e) * xr + e * (a * vr + b * vl + (1.0 - m) * xr));
    }

    // The float variants take the fade in single precision.
    template <typename Sample>
    double enableLevel() noexcept
    {
        return (double) (Sample) enable.getNextValue();
    }

    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    const std::atomic<bool>* loadingPreset = nullptr;

    TargetSmoother mix, lowCut, width, enable;
    LinearSmoother<double> mixModulation, lowCutModulation, widthModulation;

    // Unsmoothed: they take effect at the next sample.
    std::atomic<double> decayValue { 0.0 }, predelayValue { 0.0 };

    // The sections' on/off state crosses from the listener as one flag; the network follows it
    // on the audio thread.
    std::atomic<bool> enabled { true };
    int appliedEnabled = -1;

    double effectiveMix = 0.0, effectiveWidth = 0.0, effectiveLowCut = 0.0;

    // The values last handed to the network; its coefficients follow them every sample, and
    // are only computed again when one changes.
    double appliedDecay = std::numeric_limits<double>::quiet_NaN();
    double appliedPredelay = std::numeric_limits<double>::quiet_NaN();
    double appliedLowCut = std::numeric_limits<double>::quiet_NaN();
    void applyNetworkSettings (double decay, double predelay, double lowCut) noexcept;

    PlateReverbNetwork network;
    RandomModulator noise { plateSeeds[8] };
};
} // namespace quarn
