#include "effects/PlateReverbNetwork.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define LUMIVANE_PLATE_SSE2 1
#endif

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
    // Two doubles side by side: set A's section in the first lane, set B's in the second. Each
    // lane takes the operations of the scalar step in the same order, so the results are the
    // same bits.
#if LUMIVANE_PLATE_SSE2
    struct Lanes
    {
        __m128d v;

        static Lanes of (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
        static Lanes both (double x) noexcept { return { _mm_set1_pd (x) }; }
        double first() const noexcept { return _mm_cvtsd_f64 (v); }
        double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    };

    inline Lanes operator+ (Lanes x, Lanes y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    inline Lanes operator- (Lanes x, Lanes y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }
    inline Lanes operator* (Lanes x, Lanes y) noexcept { return { _mm_mul_pd (x.v, y.v) }; }

    // std::floor of both lanes and its integers, for lanes within the int range.
    inline Lanes floorOf (Lanes x, int& first, int& second) noexcept
    {
        __m128d t = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x.v));
        t = _mm_sub_pd (t, _mm_and_pd (_mm_cmpgt_pd (t, x.v), _mm_set1_pd (1.0)));
        const __m128i n = _mm_cvttpd_epi32 (t);
        first = _mm_cvtsi128_si32 (n);
        second = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (n, 1));
        return { t };
    }

    // Either lane at or past an end of its ramp.
    inline bool eitherAtEnd (Lanes position) noexcept
    {
        const __m128d outside = _mm_or_pd (_mm_cmpge_pd (position.v, _mm_set1_pd (1.0)), _mm_cmple_pd (position.v, _mm_setzero_pd()));
        return _mm_movemask_pd (outside) != 0;
    }
#else
    struct Lanes
    {
        double a, b;

        static Lanes of (double x, double y) noexcept { return { x, y }; }
        static Lanes both (double x) noexcept { return { x, x }; }
        double first() const noexcept { return a; }
        double second() const noexcept { return b; }
    };

    inline Lanes operator+ (Lanes x, Lanes y) noexcept { return { x.a + y.a, x.b + y.b }; }
    inline Lanes operator- (Lanes x, Lanes y) noexcept { return { x.a - y.a, x.b - y.b }; }
    inline Lanes operator* (Lanes x, Lanes y) noexcept { return { x.a * y.a, x.b * y.b }; }

    inline Lanes floorOf (Lanes x, int& first, int& second) noexcept
    {
        const Lanes t { std::floor (x.a), std::floor (x.b) };
        first = (int) t.a;
        second = (int) t.b;
        return t;
    }

    inline bool eitherAtEnd (Lanes position) noexcept
    {
        return position.a >= 1.0 || position.a <= 0.0 || position.b >= 1.0 || position.b <= 0.0;
    }
#endif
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

namespace quarn
{
void PlateReverbNetwork::processStereo (double* left, double* right, int count) noexcept
{
    jassert (fadesSettled());

    // Settled fades stand at their targets; the scalar step's (1 - g) is the same for every sample.
    const auto gainOf = [] (const SectionFade& fade) { return (double) fade.getRamp().getTargetValue(); };

    struct Modulators
    {
        RandomModulator *a, *b;
        Lanes position, slope, output;
    };

    struct Combs
    {
        ReverbComb *a, *b;
        double *bufferA, *bufferB;
        int lengthA, lengthB, writeA, writeB;
        Lanes span, g, rest, last;
        int readA = 0, readB = 0, previousA = 0, previousB = 0;
    };

    struct Allpasses
    {
        ReverbAllpass *a, *b;
        double *bufferA, *bufferB;
        int lengthA, lengthB, writeA, writeB;
        Lanes g, rest, gain;
    };

    Modulators mods[numCombs];
    Combs combs[numCombs];
    Allpasses allpasses[numAllpasses];

    for (int k = 0; k < numCombs; ++k)
    {
        auto& ma = modulatorsA[(size_t) k];
        auto& mb = modulatorsB[(size_t) k];
        mods[k] = { &ma, &mb, Lanes::of (ma.position, mb.position), Lanes::of (ma.slope, mb.slope), Lanes::of (ma.output, mb.output) };

        auto& ca = combsA[(size_t) k];
        auto& cb = combsB[(size_t) k];
        const double ga = gainOf (ca.fade), gb = gainOf (cb.fade);
        combs[k] = { &ca, &cb, ca.buffer.data(), cb.buffer.data(), ca.length, cb.length, ca.writeIndex, cb.writeIndex,
                     Lanes::of ((double) (ca.length - 2), (double) (cb.length - 2)), Lanes::of (ga, gb),
                     Lanes::of (1.0 - ga, 1.0 - gb), Lanes::of (ca.lastOutput, cb.lastOutput) };
    }

    for (int k = 0; k < numAllpasses; ++k)
    {
        auto& aa = allpassesA[(size_t) k];
        auto& ab = allpassesB[(size_t) k];
        const double ga = gainOf (aa.fade), gb = gainOf (ab.fade);
        allpasses[k] = { &aa, &ab, aa.buffer.data(), ab.buffer.data(), aa.length, ab.length, aa.writeIndex, ab.writeIndex,
                         Lanes::of (ga, gb), Lanes::of (1.0 - ga, 1.0 - gb), Lanes::of (aa.gain, ab.gain) };
    }

    // The predelay reads a fixed distance back while its position stands still.
    const double pg = gainOf (predelay.fade);
    double* const pre = predelay.buffer.data();
    const int preLength = predelay.length;
    const int preDistance = (int) floorOfPosition ((double) (preLength - 2) * predelayCoefficient + 1.0);
    int preRead = predelay.readIndex, preWrite = predelay.writeIndex;

    const double fb = combsFeedback();
    const Lanes feedback = Lanes::both (fb), depth = Lanes::both (0.012), one = Lanes::both (1.0);
    const Lanes hold = Lanes::both (5000.0), smoothing = Lanes::both (0.0001999600079984003);

    for (int i = 0; i < count; ++i)
    {
        const double in = (left[i] + right[i]) * 0.25;
        const double y0 = pre[(size_t) preRead];
        int r = preWrite - preDistance;
        if (r < 0)
            r += preLength;
        preRead = r;
        double v = (1.0 - pg) * in + pg * y0;
        pre[(size_t) preWrite] = in;
        if (++preWrite >= preLength)
            preWrite = 0;

        lowpass.process (v, lowCutCoefficient, false);
        const Lanes input = Lanes::both (v);

        Lanes y[numCombs];
        for (int k = 0; k < numCombs; ++k)
        {
            auto& m = mods[k];
            if (eitherAtEnd (m.position))
            {
                m.a->position = m.position.first();
                m.b->position = m.position.second();
                m.a->turn();
                m.b->turn();
                m.slope = Lanes::of (m.a->slope, m.b->slope);
            }
            m.position = m.position + m.slope;
            m.output = (m.output * hold + m.position) * smoothing;

            auto& c = combs[k];
            const Lanes d = c.span * (depth * m.output + feedback) + one;
            int na, nb;
            const Lanes n = floorOf (d, na, nb);

            int ra = c.writeA - na;
            if (ra < 0)
                ra += c.lengthA;
            int rb = c.writeB - nb;
            if (rb < 0)
                rb += c.lengthB;
            const int pa = ra > 0 ? ra - 1 : ra + c.lengthA - 1;
            const int pb = rb > 0 ? rb - 1 : rb + c.lengthB - 1;
            c.readA = ra;
            c.readB = rb;
            c.previousA = pa;
            c.previousB = pb;

            const Lanes a = c.g * Lanes::of (c.bufferA[(size_t) ra], c.bufferB[(size_t) rb]) + c.rest * input;
            const Lanes b = c.g * Lanes::of (c.bufferA[(size_t) pa], c.bufferB[(size_t) pb]) + c.rest * input;
            const Lanes e = n - d + one;
            const Lanes out = e * b + a - e * c.last;
            c.last = out;
            y[k] = out;

            const Lanes stored = out * feedback + input;
            c.bufferA[(size_t) c.writeA] = stored.first();
            c.bufferB[(size_t) c.writeB] = stored.second();
            if (++c.writeA >= c.lengthA)
                c.writeA = 0;
            if (++c.writeB >= c.lengthB)
                c.writeB = 0;
        }

        Lanes sum = input + y[0] - y[1] + y[2] - y[3];
        for (auto& ap : allpasses)
        {
            const Lanes slot = Lanes::of (ap.bufferA[(size_t) ap.writeA], ap.bufferB[(size_t) ap.writeB]);
            const Lanes c = ap.rest * sum + ap.g * slot;
            const Lanes stored = ap.gain * c + sum;
            sum = c - ap.gain * stored;
            ap.bufferA[(size_t) ap.writeA] = stored.first();
            ap.bufferB[(size_t) ap.writeB] = stored.second();
            if (++ap.writeA >= ap.lengthA)
                ap.writeA = 0;
            if (++ap.writeB >= ap.lengthB)
                ap.writeB = 0;
        }

        left[i] = sum.first();
        right[i] = sum.second();
    }

    predelay.readIndex = preRead;
    predelay.writeIndex = preWrite;

    for (auto& m : mods)
    {
        m.a->position = m.position.first();
        m.b->position = m.position.second();
        m.a->slope = m.slope.first();
        m.b->slope = m.slope.second();
        m.a->output = m.output.first();
        m.b->output = m.output.second();
    }

    for (auto& c : combs)
    {
        if (count > 0)
        {
            c.a->readIndex = c.readA;
            c.b->readIndex = c.readB;
            c.a->previousIndex = c.previousA;
            c.b->previousIndex = c.previousB;
        }
        c.a->writeIndex = c.writeA;
        c.b->writeIndex = c.writeB;
        c.a->lastOutput = c.last.first();
        c.b->lastOutput = c.last.second();
    }

    for (auto& ap : allpasses)
    {
        ap.a->writeIndex = ap.writeA;
        ap.b->writeIndex = ap.writeB;
    }
}
} // namespace quarn
