#include "effects/PlateReverbNetwork.h"

#include <algorithm>
#include <cmath>

namespace quarn
{
namespace
{
    constexpr double lnTwenty = 2.995732273553991;

    // 20^y.
    double twentyTo (double y) noexcept { return std::exp (y * lnTwenty); }

    bool isPrime (int n) noexcept
    {
        if (n < 4)
            return true;
        for (int d = 2; (long long) d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return true;
    }

    int samplesFor (double ms, double sampleRate) noexcept
    {
        const double count = ms * sampleRate / 1000.0;
        return count > 0.0 && std::isfinite (count) ? (int) std::min (count, 1.0e9) : 0;
    }

    int fadeRampFor (double sampleRate) noexcept
    {
        return sampleRate > 0.0 ? (int) std::floor (sampleRate * (double) 0.025f) : 0;
    }

    // A preparation for a higher rate than the buffer was made for grows it, cleared.
    void growToLength (std::vector<double>& buffer, int length)
    {
        if ((size_t) length > buffer.size())
            buffer.assign ((size_t) length, 0.0);
    }
} // namespace

void SectionFade::prepare (double sampleRate) noexcept
{
    fade.setRampLength (fadeRampFor (sampleRate));
    fade.setCurrentAndTargetValue (fade.getTargetValue());
    restart();
}

int primeLength (int n) noexcept
{
    if (n <= 0)
        return 0;
    while (! isPrime (n))
        ++n;
    return n;
}

//==============================================================================
ReverbComb::ReverbComb (double lengthMs) : ms (lengthMs)
{
    length = primeLength (samplesFor (ms, constructionRate));
    buffer.assign ((size_t) std::max (length, 3), 0.0);
}

void ReverbComb::prepare (double sampleRate)
{
    // The fractional read needs at least three positions.
    length = std::max (3, primeLength (samplesFor (ms, sampleRate)));
    growToLength (buffer, length);

    clear();
    fade.prepare (sampleRate);
}

void ReverbComb::clear() noexcept
{
    std::fill (buffer.begin(), buffer.begin() + length, 0.0);
    readIndex = previousIndex = writeIndex = 0;
    lastOutput = 0.0;
}

//==============================================================================
ReverbAllpass::ReverbAllpass (double lengthMs, double g) : ms (lengthMs), gain (g)
{
    length = primeLength (samplesFor (ms, ReverbComb::constructionRate));
    buffer.assign ((size_t) std::max (length, 1), 0.0);
}

void ReverbAllpass::prepare (double sampleRate)
{
    int n = samplesFor (ms, sampleRate);
    if (sampleRate > ReverbComb::constructionRate)
        n = primeLength (n);
    length = std::max (1, n);
    growToLength (buffer, length);

    clear();
    fade.prepare (sampleRate);
}

void ReverbAllpass::clear() noexcept
{
    std::fill (buffer.begin(), buffer.begin() + length, 0.0);
    writeIndex = 0;
}

//==============================================================================
void LadderLowpass::setSampleRate (double sampleRate) noexcept
{
    rateScale = sampleRate <= 0.0 ? 1.0 : std::min (1.0, 44100.0 / sampleRate);
}

void LadderLowpass::reset() noexcept
{
    f = k = p = 0.0;
    stage1 = stage2 = previousInput = previousStage1 = 0.0;
    rememberedCutoff = -1.0;
}

void LadderLowpass::process (double& sample, double cutoff, bool highPass) noexcept
{
    if (cutoff != rememberedCutoff && ! approximatelyEqual (cutoff, rememberedCutoff))
    {
        rememberedCutoff = cutoff;
        const double scaled = cutoff * rateScale;
        f = scaled * scaled;
        k = 3.6 * f - 1.6 * f * f - 1.0;
        p = (k + 1.0) * 0.5;
    }

    const double s = sample;
    const double newStage1 = (previousInput + s) * p - k * stage1;
    stage2 = (previousStage1 + newStage1) * p - k * stage2;
    stage1 = newStage1;
    previousInput = s;
    previousStage1 = newStage1;

    sample = highPass ? s - stage2 : stage2;
}

//==============================================================================
std::array<double, 9> PlateReverbNetwork::makeSizes() noexcept
{
    std::array<double, 9> s {};
    for (int i = 0; i < 9; ++i)
        s[(size_t) i] = 82.0 * std::pow (2.0, -(double) (8 - i) / 9.0);
    return s;
}

PlateReverbNetwork::PlateReverbNetwork()
    : sizes (makeSizes()),
      predelay (1000.0),
      combsA { ReverbComb (sizes[0] * 1.008), ReverbComb (sizes[1]), ReverbComb (sizes[2] * 1.008), ReverbComb (sizes[3]) },
      combsB { ReverbComb (sizes[0]), ReverbComb (sizes[1] * 1.008), ReverbComb (sizes[2]), ReverbComb (sizes[3] * 1.008) },
      modulatorsA { RandomModulator (plateSeeds[0]), RandomModulator (plateSeeds[2]), RandomModulator (plateSeeds[4]), RandomModulator (plateSeeds[6]) },
      modulatorsB { RandomModulator (plateSeeds[1]), RandomModulator (plateSeeds[3]), RandomModulator (plateSeeds[5]), RandomModulator (plateSeeds[7]) },
      allpassesA { ReverbAllpass (sizes[3] * 0.105), ReverbAllpass (sizes[4] * 0.105), ReverbAllpass (sizes[5] * 0.105),
                   ReverbAllpass (sizes[6] * 0.105), ReverbAllpass (sizes[7] * 0.105) },
      allpassesB { ReverbAllpass (sizes[3] * 0.1), ReverbAllpass (sizes[4] * 0.1), ReverbAllpass (sizes[5] * 0.1),
                   ReverbAllpass (sizes[6] * 0.1), ReverbAllpass (sizes[7] * 0.1) }
{
}

void PlateReverbNetwork::prepare (double sampleRate)
{
    predelay.prepare (sampleRate);
    for (int i = 0; i < numCombs; ++i)
    {
        combsA[(size_t) i].prepare (sampleRate);
        combsB[(size_t) i].prepare (sampleRate);
    }
    for (int i = 0; i < numAllpasses; ++i)
    {
        allpassesA[(size_t) i].prepare (sampleRate);
        allpassesB[(size_t) i].prepare (sampleRate);
    }
    lowpass.setSampleRate (sampleRate);
}

void PlateReverbNetwork::setDecay (double x) noexcept
{
    decayCoefficient = (1.0 - (twentyTo (1.0 - x) - 1.0) / 19.0) * 0.99;
}

void PlateReverbNetwork::setPredelay (double x) noexcept
{
    predelayCoefficient = (twentyTo (x) - 1.0) / 19.0;
}

void PlateReverbNetwork::setLowCut (double x) noexcept
{
    lowCutCoefficient = (twentyTo (1.0 - x) - 1.0) / 19.0;
}

void PlateReverbNetwork::clear() noexcept
{
    predelay.clear();
    for (auto* set : { &combsA, &combsB })
        for (auto& comb : *set)
            comb.clear();
    for (auto* set : { &allpassesA, &allpassesB })
        for (auto& allpass : *set)
            allpass.clear();
    lowpass.reset();
}

bool PlateReverbNetwork::fadesSettled() const noexcept
{
    if (predelay.getFade().isSmoothing())
        return false;
    for (const auto* set : { &combsA, &combsB })
        for (const auto& comb : *set)
            if (comb.getFade().isSmoothing())
                return false;
    for (const auto* set : { &allpassesA, &allpassesB })
        for (const auto& allpass : *set)
            if (allpass.getFade().isSmoothing())
                return false;
    return true;
}

void PlateReverbNetwork::restart() noexcept
{
    predelay.restart();
    for (auto* set : { &combsA, &combsB })
        for (auto& comb : *set)
            comb.restart();
    for (auto* set : { &allpassesA, &allpassesB })
        for (auto& allpass : *set)
            allpass.restart();
    lowpass.reset();
}

void PlateReverbNetwork::setEnabled (bool shouldBeEnabled) noexcept
{
    predelay.setEnabled (shouldBeEnabled);
    for (auto* set : { &combsA, &combsB })
        for (auto& comb : *set)
            comb.setEnabled (shouldBeEnabled);
    for (auto* set : { &allpassesA, &allpassesB })
        for (auto& allpass : *set)
            allpass.setEnabled (shouldBeEnabled);
}

void PlateReverbNetwork::processMono (double& sample) noexcept
{
    double v = predelay.processPredelay (sample, predelayCoefficient);
    lowpass.process (v, lowCutCoefficient, false);
    const double fb = combsFeedback();

    double c[numCombs];
    for (int i = 0; i < numCombs; ++i)
        c[i] = combsA[(size_t) i].process (v, fb, 0.012 * modulatorsA[(size_t) i].next() + fb);

    double sum = c[0] - c[1] + c[2] - c[3];
    for (auto& allpass : allpassesA)
        sum = allpass.process (sum);
    sample = sum;
}

void PlateReverbNetwork::processStereo (double& left, double& right) noexcept
{
    double v = predelay.processPredelay ((left + right) * 0.25, predelayCoefficient);
    lowpass.process (v, lowCutCoefficient, false);
    const double fb = combsFeedback();

    double a[numCombs], b[numCombs];
    for (int i = 0; i < numCombs; ++i)
    {
        a[i] = combsA[(size_t) i].process (v, fb, 0.012 * modulatorsA[(size_t) i].next() + fb);
        b[i] = combsB[(size_t) i].process (v, fb, 0.012 * modulatorsB[(size_t) i].next() + fb);
    }

    double sumLeft = v + a[0] - a[1] + a[2] - a[3];
    double sumRight = v + b[0] - b[1] + b[2] - b[3];
    for (int i = 0; i < numAllpasses; ++i)
    {
        sumLeft = allpassesA[(size_t) i].process (sumLeft);
        sumRight = allpassesB[(size_t) i].process (sumRight);
    }
    left = sumLeft;
    right = sumRight;
}
} // namespace quarn
