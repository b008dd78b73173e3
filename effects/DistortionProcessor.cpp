/*
 * Distorts one frame at a time: the input is multiplied by the gain and sent through the shape the
 * mode selects, giving the wet signal only. Smoothed and modulated settings become effective
 * values, from which beginCall derives the constants and the mode that the following frames use,
 * so it has to run before them. Modes 0 to 6 are computed in shape, some with counters both
 * channels share; modes 7 to 20 go through a Curve, which holds the divisor worked out for one
 * mode and drive.
 */
#include "effects/DistortionProcessor.h"

#include "core/ParameterChoices.h"

#include <cmath>

namespace quarn
{
namespace
{
    // Both tables run from the strongest effect to none: a factor of 1 keeps every sample and
    // 0xFFFF every bit.
    constexpr std::array<int, 7> decimationFactors { 24, 12, 6, 4, 3, 2, 1 };
    constexpr std::array<std::uint16_t, 7> hackMasks { 0xC000, 0xE000, 0xF000, 0xF800, 0xFF00, 0xFFF0, 0xFFFF };

    // The low 16 bits of x truncated toward zero, as a signed 16-bit number; defined for every
    // finite x, 0 otherwise.
    std::int16_t low16Bits (double x) noexcept
    {
        if (! std::isfinite (x))
            return 0;

        // fmod keeps the sign of x, so negative results are moved up into 0..65535 before the
        // casts. 40000 comes out as 40000 - 65536 = -25536: it wraps and does not clip.
        double wrapped = std::fmod (std::trunc (x), 65536.0);
        if (wrapped < 0.0)
            wrapped += 65536.0;
        return (std::int16_t) (std::uint16_t) (std::uint32_t) wrapped;
    }

    // Indexed by int((entries - 1) * (1 - overdrive)), entries being the choices the parameter
    // lists, within the table.
    template <typename Table>
    typename Table::value_type entryFor (const Table& table, size_t entries, double overdrive) noexcept
    {
        const auto last = (double) (entries - 1);
        // Truncation gives the last entry a drive of exactly 0. With seven choices, 0.01 gives
        // int(5.94) = 5, 0.5 gives 3, and anything above about 0.83 gives 0.
        const int index = (int) (last * (1.0 - overdrive));
        return table[(size_t) juce::jlimit (0, (int) table.size() - 1, index)];
    }
} // namespace

int DistortionProcessor::decimationFactorFor (double overdrive) noexcept
{
    return entryFor (decimationFactors, ParameterChoices::sampleRateChoices.size(), overdrive);
}

std::uint16_t DistortionProcessor::bitMaskFor (double overdrive) noexcept
{
    return entryFor (hackMasks, ParameterChoices::bitDepthChoices.size(), overdrive);
}

DistortionProcessor::DistortionProcessor()
{
    watch (mix);
    watch (overdrive);
    watch (saturation);
    watch (gain);
    watch (mixModulation, mixDestination);
    watch (overdriveModulation, overdriveDestination);
    watch (saturationModulation, saturationDestination);
    watch (gainModulation, gainDestination);
}

DistortionProcessor::~DistortionProcessor()
{
    stopListening();
}

// The rows follow the index constants that changeParameter switches on; the two orders have to
// stay the same.
std::vector<EffectParameter> DistortionProcessor::parameterTable() const
{
    using namespace TextConversions;
    const auto& modes = ParameterChoices::distortionModeChoices;
    const auto& offOn = ParameterChoices::offOnChoices;

    return {
        { " mix", " Mix", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f, "%", twoDecimal() },
        { " mode", " Mode", { 0.0f, (float) lastModeIndex, 1.0f, 1.0f }, 0.0f, "", choice (modes) },
        { " overdrive", " Overdrive", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f, "%", twoDecimal() },
        { " saturation", " Saturation", { 0.0f, 1.0f, 0.0f, 1.0f }, 0.0f, "%", twoDecimal() },
        { " gain", " Gain", { 0.0f, 24.0f, 0.0078125f, 1.0f }, 0.0f, "", decibel() },
        { " enable", " Enable", { 0.0f, 1.0f, 1.0f, 1.0f }, 1.0f, "", choice (offOn) },
    };
}

void DistortionProcessor::changeParameter (int index, float value)
{
    switch (index)
    {
        case mixIndex: mix.requestTarget (value); break;
        case modeIndex: mode.store ((int) value); break;
        case overdriveIndex: overdrive.requestTarget (value); break;
        case saturationIndex: saturation.requestTarget (value); break;
        case gainIndex: gain.requestTarget (value); break;
        case enableIndex:
        {
            const bool on = value >= 0.5f;
            enabled.store (on);
            enable.requestTarget (on ? 1.0 : 0.0);
            break;
        }
        default: break;
    }
}

void DistortionProcessor::prepare (double sampleRate, int blockSize)
{
    // The ramps are prepared first, since the effective values below are read from them.
    // Modulation is not included until modulationStep runs.
    prepareSmoothers (sampleRate, blockSize);

    // The first call after a preparation takes its per-call settings from these, so they are
    // the settled settings rather than whatever came before; otherwise the first call, whose
    // length is the host's block, would sound different from the rest.
    effectiveMix = mix.getRamp().getCurrentValue();
    effectiveOverdrive = overdrive.getRamp().getCurrentValue();
    effectiveSaturation = saturation.getRamp().getCurrentValue();
    const double g = gain.getRamp().getCurrentValue();
    // Decibels to a factor: 6 dB gives 10^0.3, about 2. At -100 dB or below the factor is exactly
    // 0.
    linearGain = g > -100.0 ? std::pow (10.0, g * 0.05) : 0.0;
}

void DistortionProcessor::modulationStep() noexcept
{
    double m = mix.getNextValue();
    double od = overdrive.getNextValue();
    double s = saturation.getNextValue();
    double g = gain.getNextValue();

    if (modulationSource != nullptr)
    {
        m = addedModulation (m, stepModulation (mixModulation, mixDestination));
        od = addedModulation (od, stepModulation (overdriveModulation, overdriveDestination));
        s = addedModulation (s, stepModulation (saturationModulation, saturationDestination));
        // Modulated gain stays within 0 to 24 dB, so modulation can take away added gain but not
        // attenuate the input.
        g = juce::jlimit (0.0, 24.0, convertedModulation (gainIndex, g, stepModulation (gainModulation, gainDestination)));
    }

    effectiveMix = m;
    effectiveOverdrive = od;
    effectiveSaturation = s;
    linearGain = g > -100.0 ? std::pow (10.0, g * 0.05) : 0.0;
}

void DistortionProcessor::skipSilence (int samples) noexcept
{
    // Only the decimator's and the sample-and-hold's counters move with the samples.
    if (isBypassed())
        return;
    // Sets the mode, the factor and the threshold that decide which counter moves and where it
    // starts over.
    beginCall();
    for (int i = 0; i < samples; ++i)
    {
        if (callMode == 5)
            advanceDecimation();
        else if (callMode == 6)
            advanceSampleAndHold (0.0, 0.0);
    }
}

// Freezes the mode and the derived constants until the next call. shape still reads
// effectiveOverdrive directly in modes 0, 2, 3 and the curves, so those follow a drive that
// changes in between.
void DistortionProcessor::beginCall() noexcept
{
    const double od = effectiveOverdrive;
    const double s = effectiveSaturation;

    callMode = mode.load();
    // The 0.001 keeps digitalAtan, a divisor in shape, above zero: a drive of 0 gives 0.001, a
    // drive of 1 gives 999.001.
    digitalK = std::pow (10.0, 3.0 * od * od) - 1.0 + 0.001;
    digitalAtan = std::atan (digitalK);
    holdScale = holdScaleBase * (10.0 * od + 0.5);
    // A saturation of 0 gives about 1.09 and 1 gives about 59.6, so a captured value lasts 2 or 60
    // samples.
    holdThreshold = ((std::exp (4.0 * (s + 1.0)) + 4.0) * 0.5 - 2.0) * 0.04;

    decimationFactor = decimationFactorFor (od);
    hackMask = bitMaskFor (od);

    // The factor may have shrunk since the last call: position 20 under a factor of 24 becomes 2
    // under a factor of 6.
    decimationPosition %= decimationFactor;
}

void DistortionProcessor::advanceDecimation() noexcept
{
    // With a factor of 4, one sample is kept and three are dropped. With 1 the position returns to
    // 0 each time, so all are kept.
    keepThisSample = decimationPosition == 0;
    if (++decimationPosition >= decimationFactor)
        decimationPosition = 0;
}

void DistortionProcessor::advanceSampleAndHold (double left, double right) noexcept
{
    // A counter of -1 forces a capture at once, without waiting for the threshold.
    if (approximatelyEqual (holdCounter, -1.0) || holdCounter > holdThreshold)
    {
        heldLeft = left;
        heldRight = right;
        holdCounter = 1.0;
    }
    else
    {
        holdCounter += 1.0;
    }
}

double DistortionProcessor::shape (double x, int currentMode, int channel) const noexcept
{
    const double drive = effectiveOverdrive;

    switch (currentMode)
    {
        case 0: // Soft Clip; limited first, the cubic folds back past 1
        {
            const double t = juce::jlimit (-1.0, 1.0, x * drive);
            // The cubic arrives at 1 with a slope of zero, so it meets the limit without a corner.
            return 1.5 * t - 0.5 * t * t * t;
        }
        case 1: // Digital
            // Dividing by atan(digitalK) maps an input of 1 to exactly 1 at any drive.
            return std::atan (x * digitalK) / digitalAtan;
        case 2: // Distortion 1
        {
            double u = 1.0 - drive;
            // A drive of 1 would divide by zero below. At 0.5, w is 2, and an input of 0.25 gives
            // 0.75 / 1.5 = 0.5, while 1 stays 1.
            if (approximatelyEqual (u, 0.0))
                u = 1e-8;
            const double w = 2.0 * drive / u;
            return (1.0 + w) * x / (1.0 + w * std::abs (x));
        }
        case 3: // Distortion 2
        {
            const double t = x * drive * 0.686306;
            // u makes the curve lopsided: t = 1 gives about 0.81, t = -1 about -1.29.
            const double u = std::exp (-0.75 * std::sqrt (std::abs (t)));
            return (std::exp (t) - std::exp (-t * (u + 1.0))) / (std::exp (-t) + std::exp (t));
        }
        case 4: // Hack: 16-bit wrap, then keep the top bits
        {
            // Loud input wraps to the other sign: 1.5 becomes 49150, read as -16386, or about -0.5
            // with all bits kept.
            const auto bits = (std::uint16_t) low16Bits (x * 32767.0);
            return (double) (std::int16_t) (std::uint16_t) (bits & hackMask) * (1.0 / 32767.0);
        }
        case 5: // Decimate: the samples in between are silenced
            return keepThisSample ? x : 0.0;
        case 6: // Bit Saturator
        {
            const double held = channel == 0 ? heldLeft : heldRight;
            return juce::jlimit (-holdLimit, holdLimit, held * holdScale / 32768.0) * 4000.0;
        }
        default:
            // The last curve is kept, as its divisor costs a sine, arctangent or exponential; both
            // channels use it. The negated comparison also rebuilds it when the drive is NaN.
            if (curve.mode != currentMode || ! (curve.drive == drive))
                curve = curveFor (currentMode, drive);
            return shapeWith (x, curve);
    }
}

void DistortionProcessor::processFrame (double inL, double inR, double& wetL, double& wetR) noexcept
{
    const double xl = inL * linearGain;
    const double xr = inR * linearGain;

    // Counters advance once per frame, before either channel is shaped, so left and right keep or
    // hold the same samples.
    if (callMode == 5)
        advanceDecimation();
    else if (callMode == 6)
        advanceSampleAndHold (xl, xr);

    wetL = shape (xl, callMode, 0);
    wetR = shape (xr, callMode, 1);
}

void DistortionProcessor::processFrameMono (double in, double& wet) noexcept
{
    const double x = in * linearGain;

    // Mono hands heldRight back to itself, so a capture leaves the right value unchanged.
    if (callMode == 5)
        advanceDecimation();
    else if (callMode == 6)
        advanceSampleAndHold (x, heldRight);

    wet = shape (x, callMode, 0);
}

DistortionProcessor::Curve DistortionProcessor::curveFor (int mode, double drive) noexcept
{
    Curve c;
    c.mode = mode;
    c.drive = drive;
    // A drive near 0 passes the input through, because several shapes divide by a term that
    // vanishes with the drive.
    c.shapes = ! (mode < 7 || mode > 20 || approximatelyEqual (drive, 0.0));
    if (! c.shapes)
        return c;

    const double b = drive;
    switch (mode)
    {
        case 7: c.denominator = std::atan (b); break;
        case 8: c.denominator = b < 1.0 ? std::sin (b) + 0.1 : 1.1; break;
        // Up to 1.57, about a quarter turn, an input of 1 gives the largest sine, so dividing by
        // it yields 1. Beyond that the sine peaks at 1 within the range.
        case 12: c.denominator = b < 1.57 ? std::sin (b) : 1.0; break;
        case 14: c.denominator = b < 1.0 ? std::sin (b) : 1.0; break;
        case 20: c.denominator = b > 10.0 ? 0.5 : 0.5 - 1.0 / (std::exp (b) + 1.0); break;
        default: break;
    }
    return c;
}

// Works the curve out anew on each call, where shape reuses the last one.
double DistortionProcessor::shapeSample (double x, int mode, double drive)
{
    return shapeWith (x, curveFor (mode, drive));
}

double DistortionProcessor::shapeWith (double x, const Curve& curve) noexcept
{
    if (! curve.shapes)
        return x;

    const double b = curve.drive;
    const double d = b * x;

    switch (curve.mode)
    {
        case 7: // WS Arctan
            return std::atan (d) / curve.denominator;
        case 8: // WS Asym
            return std::sin ((0.1 + b - d) * x) / curve.denominator;
        case 9: // WS Asym2
            // Dividing by a small drive offsets the factor d, so quiet input stays near 2 * x
            // instead of fading with the drive.
            return (d > -2.0 && d < 1.0) ? (d + 2.0) * (1.0 - d) * d / (b < 0.3 ? b : 1.0) : 0.0;
        case 10: // WS Pow
            return std::abs (d) < 1.0 ? 3.0 * (d - d * d * d) / (b < 1.0 ? b : 1.0) : 0.0;
        case 11: // WS Pow2
            // At a drive of 1 or more the parabola reaches -2 at d = -1 and -1 at d = 1.618034, so
            // the constants continue it without a jump.
            if (d > -1.0 && d < 1.618034)
                return (1.0 - d) * d / (b < 1.0 ? (b + 1.0) * b / 2.0 : 1.0);
            return d > 0.0 ? -1.0 : -2.0;
        case 12: // WS Sine
            return std::sin (d) / curve.denominator;
        case 13: // WS Quantize
            // Drive is the step size: with 0.25, an input of 0.3 rounds to 0.25.
            return std::floor (x / b + 0.5) * b;
        case 14: // WS Zigzag
            // Folds d into a triangle wave: 2 comes back as pi - 2, about 1.14.
            return std::asin (std::sin (d)) / curve.denominator;
        case 15: // WS Limiter
            if (std::abs (x) <= b)
                return x / b;
            return x >= 0.0 ? 1.0 : -1.0;
        case 16: // WS Up Lim
            return 2.0 * std::min (b, x);
        case 17: // WS Low Lim
            return 2.0 * std::max (-b, x);
        case 18: // WS Inv Lim
            // Subtracting the threshold outside the silent band avoids a jump at its edge: with
            // 0.2, an input of 0.5 gives 0.3.
            if (std::abs (x) <= b)
                return 0.0;
            return x >= 0.0 ? x - b : x + b;
        case 19: // WS Clip
        {
            const double v = (b + 0.5) * x * 0.9999;
            // Wraps v into -0.5..0.5, so 0.75 becomes -0.25.
            return v - std::floor (0.5 + v);
        }
        case 20: // WS Sigmoid
        {
            // Limiting the exponent prevents overflow and matches curveFor, whose divisor is 0.5
            // for drives above 10.
            const double dl = juce::jlimit (-10.0, 10.0, d);
            return (0.5 - 1.0 / (std::exp (dl) + 1.0)) / curve.denominator;
        }
        default:
            return x;
    }
}
} // namespace quarn
