#pragma once

#include "effects/EffectFrame.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quarn
{
// Smallest prime >= n, counting 1, 2 and 3 as prime; 0 for 0.
int primeLength (int n) noexcept;

// The on/off crossfade of one delay section: 25 ms to the wet signal when enabled, to the dry
// input when not.
class SectionFade
{
public:
    // Takes the ramp for sampleRate, lands on the present target and heads for the enabled state.
    void prepare (double sampleRate) noexcept;
    void restart() noexcept { fade.setTargetValue (enabled ? 1.0f : 0.0f); }
    void setEnabled (bool shouldBeEnabled) noexcept
    {
        enabled = shouldBeEnabled;
        restart();
    }

    float getNextValue() noexcept { return fade.getNextValue(); }
    bool isEnabled() const noexcept { return enabled; }
    const LinearSmoother<float>& getRamp() const noexcept { return fade; }

private:
    bool enabled = true;
    LinearSmoother<float> fade;
};

// A fractional comb section, also used as the plate's predelay. The buffer is allocated for the
// highest rate the rack expects at construction; a preparation for a higher rate grows it.
class ReverbComb
{
public:
    static constexpr double constructionRate = 192000.0;

    explicit ReverbComb (double lengthMs);

    void prepare (double sampleRate);
    void clear() noexcept;
    void restart() noexcept { fade.restart(); }
    void setEnabled (bool shouldBeEnabled) noexcept { fade.setEnabled (shouldBeEnabled); }

    double process (double in, double feedback, double position) noexcept;
    double processPredelay (double in, double position) noexcept;

    int getLength() const noexcept { return length; }
    double getLengthMs() const noexcept { return ms; }
    bool isEnabled() const noexcept { return fade.isEnabled(); }
    const LinearSmoother<float>& getFade() const noexcept { return fade.getRamp(); }

private:
    friend class PlateReverbNetwork; // its block step keeps the sections' state in registers

    double ms;
    std::vector<double> buffer;
    int length = 0;
    int readIndex = 0, writeIndex = 0;
    double lastOutput = 0.0;
    SectionFade fade;
};

class ReverbAllpass
{
public:
    explicit ReverbAllpass (double lengthMs, double gain = 0.68);

    void prepare (double sampleRate);
    void clear() noexcept;
    void restart() noexcept { fade.restart(); }
    void setEnabled (bool shouldBeEnabled) noexcept { fade.setEnabled (shouldBeEnabled); }

    double process (double x) noexcept;

    int getLength() const noexcept { return length; }
    const LinearSmoother<float>& getFade() const noexcept { return fade.getRamp(); }

private:
    friend class PlateReverbNetwork;

    double ms;
    double gain;
    std::vector<double> buffer;
    int length = 0;
    int writeIndex = 0;
    SectionFade fade;
};

// Two one-pole stages with a shared coefficient; the plate uses it as its input lowpass.
class LadderLowpass
{
public:
    void setSampleRate (double sampleRate) noexcept;
    void reset() noexcept;
    void process (double& sample, double cutoff, bool highPass) noexcept;

    // process in two halves: the coefficients for a cutoff, then a sample through the stages.
    void setCutoff (double cutoff) noexcept;
    double step (double sample, bool highPass) noexcept;

    double getRateScale() const noexcept { return rateScale; }

private:
    double f = 0.0, k = 0.0, p = 0.0;
    double stage1 = 0.0, stage2 = 0.0, previousInput = 0.0, previousStage1 = 0.0;
    double rememberedCutoff = -1.0;
    double rateScale = 0.0;
};

// A smoothed triangle between 0 and 1 whose every ramp takes a freshly drawn 22188 to 44955
// samples. The generator is a 64-bit multiplicative one, unsigned so that it wraps defined.
class RandomModulator
{
public:
    explicit RandomModulator (std::uint64_t seed) noexcept : state (seed) {}

    double next() noexcept;

    // 0..1, from the low 31 bits of the advanced state.
    double uniform() noexcept
    {
        state *= 16807u;
        return (double) (state & 0x7fffffffu) * 4.6566129e-10;
    }

    double getOutput() const noexcept { return output; }

private:
    friend class PlateReverbNetwork;

    // At either end of the ramp, a new slope toward the other.
    void turn() noexcept
    {
        if (position >= 1.0)
            newSlope (-1.0);
        if (position <= 0.0)
            newSlope (1.0);
    }

    void newSlope (double direction) noexcept { slope = direction / (22188.0 + std::trunc (uniform() * 22768.0)); }

    std::uint64_t state;
    double position = 0.0, slope = 0.0, output = 0.0;
};

// The plate: predelay, input lowpass, four drifting combs and five allpasses per channel.
class PlateReverbNetwork
{
public:
    static constexpr int numCombs = 4, numAllpasses = 5;

    PlateReverbNetwork();

    void prepare (double sampleRate);
    void setDecay (double value) noexcept;
    void setPredelay (double value) noexcept;
    void setLowCut (double value) noexcept;
    void clear() noexcept;
    void restart() noexcept;
    void setEnabled (bool shouldBeEnabled) noexcept;
    // No section is fading in or out.
    bool fadesSettled() const noexcept;

    void processMono (double& sample) noexcept;
    void processStereo (double& left, double& right) noexcept;

    // count samples in place, the same steps as one at a time; only while fadesSettled(). The
    // two channels' sections run side by side in vector lanes.
    void processStereo (double* left, double* right, int count) noexcept;

    const std::array<double, 9>& getSizes() const noexcept { return sizes; }
    const ReverbComb& getPredelay() const noexcept { return predelay; }
    const ReverbComb& getComb (int set, int index) const noexcept { return set == 0 ? combsA[(size_t) index] : combsB[(size_t) index]; }
    const ReverbAllpass& getAllpass (int set, int index) const noexcept { return set == 0 ? allpassesA[(size_t) index] : allpassesB[(size_t) index]; }
    double getDecayCoefficient() const noexcept { return decayCoefficient; }
    double getPredelayCoefficient() const noexcept { return predelayCoefficient; }
    double getLowCutCoefficient() const noexcept { return lowCutCoefficient; }

private:
    static constexpr int maxPiece = 64;

    void processPiece (double* left, double* right, int count) noexcept;
    static std::array<double, 9> makeSizes() noexcept;
    double combsFeedback() const noexcept { return decayCoefficient * 0.998; }

    std::array<double, 9> sizes;
    ReverbComb predelay;
    std::array<ReverbComb, numCombs> combsA, combsB;
    std::array<RandomModulator, numCombs> modulatorsA, modulatorsB;
    std::array<ReverbAllpass, numAllpasses> allpassesA, allpassesB;
    LadderLowpass lowpass;
    double decayCoefficient = 0.5, predelayCoefficient = 0.0, lowCutCoefficient = 0.0;

    JUCE_DECLARE_NON_COPYABLE (PlateReverbNetwork)
};

// std::floor, through a truncation for the positions the sections read (never negative): without
// a rounding instruction std::floor takes a dozen steps.
inline double floorOfPosition (double x) noexcept
{
    return x >= 0.0 && x < 0x1p62 ? (double) (std::int64_t) x : std::floor (x);
}

inline void LadderLowpass::setCutoff (double cutoff) noexcept
{
    if (! approximatelyEqual (cutoff, rememberedCutoff))
    {
        rememberedCutoff = cutoff;
        const double scaled = cutoff * rateScale;
        f = scaled * scaled;
        k = 3.6 * f - 1.6 * f * f - 1.0;
        p = (k + 1.0) * 0.5;
    }
}

inline double LadderLowpass::step (double s, bool highPass) noexcept
{
    const double newStage1 = (previousInput + s) * p - k * stage1;
    stage2 = (previousStage1 + newStage1) * p - k * stage2;
    stage1 = newStage1;
    previousInput = s;
    previousStage1 = newStage1;

    return highPass ? s - stage2 : stage2;
}

inline void LadderLowpass::process (double& sample, double cutoff, bool highPass) noexcept
{
    setCutoff (cutoff);
    sample = step (sample, highPass);
}

// The per-sample steps, inline so that the plate's step holds them in one body.
inline double ReverbComb::process (double in, double feedback, double position) noexcept
{
    const double g = (double) fade.getNextValue();
    const double d = (double) (length - 2) * position + 1.0;
    const double n = floorOfPosition (d);

    int r = writeIndex - (int) n;
    if (r < 0)
        r += length;
    readIndex = r;
    const int previous = r > 0 ? r - 1 : r + length - 1;

    const double a = g * buffer[(size_t) readIndex] + (1.0 - g) * in;
    const double b = g * buffer[(size_t) previous] + (1.0 - g) * in;
    const double e = n - d + 1.0;
    const double y = e * b + a - e * lastOutput;
    lastOutput = y;

    buffer[(size_t) writeIndex] = y * feedback + in;
    if (++writeIndex >= length)
        writeIndex = 0;
    return y;
}

inline double ReverbComb::processPredelay (double in, double position) noexcept
{
    const double g = (double) fade.getNextValue();
    const double y0 = buffer[(size_t) readIndex];

    int r = writeIndex - (int) floorOfPosition ((double) (length - 2) * position + 1.0);
    if (r < 0)
        r += length;
    readIndex = r;

    const double y = (1.0 - g) * in + g * y0;
    buffer[(size_t) writeIndex] = in;
    if (++writeIndex >= length)
        writeIndex = 0;
    return y;
}

inline double ReverbAllpass::process (double x) noexcept
{
    const double g = (double) fade.getNextValue();
    auto& slot = buffer[(size_t) writeIndex];
    const double c = (1.0 - g) * x + g * slot;
    slot = gain * c + x;
    const double y = c - gain * slot;
    if (++writeIndex >= length)
        writeIndex = 0;
    return y;
}

inline double RandomModulator::next() noexcept
{
    turn();

    position += slope;
    output = (output * 5000.0 + position) * 0.0001999600079984003;
    return output;
}

// Seeds for a plate's random sources, the same for every instance: each plate drifts the same
// way, whatever else the process has drawn, and two plates never share a generator.
inline constexpr std::array<std::uint64_t, 9> plateSeeds { 1804289383u, 846930886u, 1681692777u, 1714636915u, 1957747793u,
                                                           424238335u, 719885386u, 1649760492u, 596516649u };
} // namespace quarn
