/*
 * Turns mono or stereo samples into plate reverb in place: one signal is predelayed and lowpassed,
 * then feeds four parallel combs per set, whose alternating sum passes through five allpasses in
 * series. Set A gives the left or mono output, set B the right. The single-sample steps use the
 * inline section steps, while the block form repeats their arithmetic on two lanes and needs
 * settled fades. Both forms share the same rings, indices and modulators, so a change to the
 * arithmetic of one belongs in the other too. prepare comes before any processing, since it sets
 * the ring lengths and the filter's rate scale.
 */
#include "effects/PlateReverbNetwork.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 // Where neither condition holds the macro stays undefined, which the later #if reads as 0, and
 // the scalar Lanes are built instead.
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
        // Counts 1 as prime as well; primeLength keeps zero and negative values away from here.
        if (n < 4)
            return true;
        // The square is taken in long long because 46341 * 46341 already exceeds the int range,
        // which a large n would reach before the loop ends.
        for (int d = 2; (long long) d * d <= n; ++d)
            if (n % d == 0)
                return false;
        return true;
    }

    int samplesFor (double ms, double sampleRate) noexcept
    {
        // Truncated, not rounded: 5.858 ms at 44100 Hz is 258.3 samples and gives 258.
        const double count = ms * sampleRate / 1000.0;
        // Zero, negative, NaN and infinite counts all give 0; a finite count is capped first so
        // that the cast stays within int.
        return count > 0.0 && std::isfinite (count) ? (int) std::min (count, 1.0e9) : 0;
    }

    int fadeRampFor (double sampleRate) noexcept
    {
        // The float constant widens to slightly more than 0.025, so 48000 Hz gives a full 1200
        // samples after the floor; 44100 Hz gives 1102.
        return sampleRate > 0.0 ? (int) std::floor (sampleRate * (double) 0.025f) : 0;
    }

    // A preparation for a higher rate than the buffer was made for grows it, cleared.
    void growToLength (std::vector<double>& buffer, int length)
    {
        // Never shrinks, and leaves the contents alone when the buffer is long enough. The
        // section's length, not buffer.size(), therefore marks the ring's end, and the caller
        // still has to clear.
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

        // _mm_set_pd takes the upper lane first, hence the swapped arguments: a lands in the lower
        // lane, which first() reads.
        static Lanes of (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
        static Lanes both (double x) noexcept { return { _mm_set1_pd (x) }; }
        double first() const noexcept { return _mm_cvtsd_f64 (v); }
        // Only the lower lane can be read out directly, so the upper one is copied down first.
        double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

        // Two neighbours in memory.
        static Lanes load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
        // Unaligned, because a ring's write position can be any index, odd ones included.
        void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    };

    inline Lanes operator+ (Lanes x, Lanes y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    inline Lanes operator- (Lanes x, Lanes y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }
    inline Lanes operator* (Lanes x, Lanes y) noexcept { return { _mm_mul_pd (x.v, y.v) }; }
    // Flips the signs that are set in mask (a lane of -0.0 negates, 0.0 keeps).
    inline Lanes operator^ (Lanes x, Lanes mask) noexcept { return { _mm_xor_pd (x.v, mask.v) }; }

    // std::floor of both lanes and its integers, for lanes within the int range.
    inline Lanes floorOf (Lanes x, int& first, int& second) noexcept
    {
        // Truncates toward zero, so a negative fraction comes out one too high: -1.5 gives -1.
        __m128d t = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x.v));
        // The comparison yields an all-ones mask where truncation went up, and the mask lets 1.0
        // through only there: -1 becomes -2, while 5.25 keeps its 5.
        t = _mm_sub_pd (t, _mm_and_pd (_mm_cmpgt_pd (t, x.v), _mm_set1_pd (1.0)));
        const __m128i n = _mm_cvttpd_epi32 (t);
        first = _mm_cvtsi128_si32 (n);
        second = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (n, 1));
        return { t };
    }

    // Either lane at or past an end of its ramp.
    inline bool eitherAtEnd (Lanes position) noexcept
    {
        // The same bounds as RandomModulator::turn, ends included, so every position at which turn
        // would draw a slope is reported.
        const __m128d outside = _mm_or_pd (_mm_cmpge_pd (position.v, _mm_set1_pd (1.0)), _mm_cmple_pd (position.v, _mm_setzero_pd()));
        return _mm_movemask_pd (outside) != 0;
    }
#else
    // The same interface on two plain doubles, so that processPiece is written once for both
    // builds.
    struct Lanes
    {
        double a, b;

        static Lanes of (double x, double y) noexcept { return { x, y }; }
        static Lanes both (double x) noexcept { return { x, x }; }
        double first() const noexcept { return a; }
        double second() const noexcept { return b; }

        static Lanes load (const double* p) noexcept { return { p[0], p[1] }; }
        void store (double* p) const noexcept
        {
            p[0] = a;
            p[1] = b;
        }
    };

    inline Lanes operator+ (Lanes x, Lanes y) noexcept { return { x.a + y.a, x.b + y.b }; }
    inline Lanes operator- (Lanes x, Lanes y) noexcept { return { x.a - y.a, x.b - y.b }; }
    inline Lanes operator* (Lanes x, Lanes y) noexcept { return { x.a * y.a, x.b * y.b }; }
    inline Lanes operator^ (Lanes x, Lanes mask) noexcept
    {
        // signbit tells -0.0 from 0.0, which compare as equal; a test for mask below zero would
        // never flip anything.
        return { std::signbit (mask.a) ? -x.a : x.a, std::signbit (mask.b) ? -x.b : x.b };
    }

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
    // Ends a ramp still under way, so restart sets out from a settled value with the new ramp
    // length.
    fade.setCurrentAndTargetValue (fade.getTargetValue());
    restart();
}

int primeLength (int n) noexcept
{
    if (n <= 0)
        return 0;
    // Ends at the next prime, so 8 passes 9 and 10 and gives 11. Two different primes share no
    // factor, so rings of such lengths line up again only after the product of the two.
    while (! isPrime (n))
        ++n;
    return n;
}

//==============================================================================
ReverbComb::ReverbComb (double lengthMs) : ms (lengthMs)
{
    length = primeLength (samplesFor (ms, constructionRate));
    // At least three slots even for a length of 0, matching the minimum that prepare sets.
    buffer.assign ((size_t) std::max (length, 3), 0.0);
}

void ReverbComb::prepare (double sampleRate)
{
    // The fractional read needs at least three positions.
    length = std::max (3, primeLength (samplesFor (ms, sampleRate)));
    // Growing has to come before clear, which fills up to the new length and would otherwise run
    // past the end of a shorter buffer.
    growToLength (buffer, length);

    // Also returns the indices to 0; after a drop in rate an old index could lie beyond the new
    // length.
    clear();
    fade.prepare (sampleRate);
}

void ReverbComb::clear() noexcept
{
    // Only the part in use is zeroed. Slots past length may hold old samples, which is why each
    // preparation clears again after setting the length.
    std::fill (buffer.begin(), buffer.begin() + length, 0.0);
    readIndex = writeIndex = 0;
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
    // Up to 192 kHz the plain truncated count is kept, prime or not: 258 samples stay 258 instead
    // of becoming 263.
    if (sampleRate > ReverbComb::constructionRate)
        n = primeLength (n);
    // A length of 0 would leave no slot to read, and would also make the block form's piece 0, so
    // that its loop never advanced.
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
    // Shrinks the cutoff coefficient as the rate rises, 96000 Hz giving 0.459; rates of 44100 Hz
    // and below, and invalid ones of zero or less, use it unscaled.
    rateScale = sampleRate <= 0.0 ? 1.0 : std::min (1.0, 44100.0 / sampleRate);
}

void LadderLowpass::reset() noexcept
{
    f = k = p = 0.0;
    stage1 = stage2 = previousInput = previousStage1 = 0.0;
    // Matches no cutoff from 0 to 1, so the next setCutoff recomputes f, k and p. Otherwise an
    // unchanged cutoff would keep the zeros set above and the filter would put out silence.
    rememberedCutoff = -1.0;
}

//==============================================================================
std::array<double, 9> PlateReverbNetwork::makeSizes() noexcept
{
    std::array<double, 9> s {};
    // A geometric series with nine steps to the octave: index 8 is 82 ms, and each step down
    // divides by about 1.08, to about 44.3 ms at index 0.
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

// May allocate when the rate exceeds the one the buffers were made for. It also empties every ring
// and restarts the fades, but leaves the modulators where they are.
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
    // Expects x from 0 to 1: 0 gives 0, 0.5 about 0.809 and 1 gives 0.99. With the further 0.998
    // of combsFeedback the loop gain stays below 1, so the tail dies away.
    decayCoefficient = (1.0 - (twentyTo (1.0 - x) - 1.0) / 19.0) * 0.99;
}

void PlateReverbNetwork::setPredelay (double x) noexcept
{
    // Maps 0 to 0 and 1 to 1, with fine control at the low end: 0.5 gives about 0.183, roughly 183
    // ms of the 1000 ms ring.
    predelayCoefficient = (twentyTo (x) - 1.0) / 19.0;
}

void PlateReverbNetwork::setLowCut (double x) noexcept
{
    // Runs downward: x = 0 gives 1, which at 44100 Hz or below makes k and p 1 and passes the
    // signal through practically unchanged. x = 1 gives 0, where p is 0 and the stages take in
    // nothing new.
    lowCutCoefficient = (twentyTo (1.0 - x) - 1.0) / 19.0;
}

// Leaves the modulators, coefficients and fades as they are, so the drift carries on across a
// clear.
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

// Asks both sets, although processMono advances only the fades of set A. After a switch made
// during mono processing this can stay false until single stereo steps have run set B's ramps out.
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

// Heads every fade for its enabled state and resets the filter, but keeps the contents of the
// rings.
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

// Uses set A alone and takes the sample at full level. Unlike the stereo step, it leaves the
// filtered input v out of the sum.
void PlateReverbNetwork::processMono (double& sample) noexcept
{
    double v = predelay.processPredelay (sample, predelayCoefficient);
    lowpass.process (v, lowCutCoefficient, false);
    const double fb = combsFeedback();

    double c[numCombs];
    // The feedback value doubles as the base read position, so a longer decay also reads further
    // back in the ring; the modulator adds up to about 0.012 of the span on top.
    for (int i = 0; i < numCombs; ++i)
        c[i] = combsA[(size_t) i].process (v, fb, 0.012 * modulatorsA[(size_t) i].next() + fb);

    double sum = c[0] - c[1] + c[2] - c[3];
    for (auto& allpass : allpassesA)
        sum = allpass.process (sum);
    sample = sum;
}

void PlateReverbNetwork::processStereo (double& left, double& right) noexcept
{
    // Half the mean of the channels: two inputs of 1.0 enter the plate as 0.5.
    double v = predelay.processPredelay ((left + right) * 0.25, predelayCoefficient);
    lowpass.process (v, lowCutCoefficient, false);
    const double fb = combsFeedback();

    double a[numCombs], b[numCombs];
    for (int i = 0; i < numCombs; ++i)
    {
        a[i] = combsA[(size_t) i].process (v, fb, 0.012 * modulatorsA[(size_t) i].next() + fb);
        b[i] = combsB[(size_t) i].process (v, fb, 0.012 * modulatorsB[(size_t) i].next() + fb);
    }

    // Added from left to right starting with v; the block form adds in this order too, since
    // another order could round differently.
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

void PlateReverbNetwork::processStereo (double* left, double* right, int count) noexcept
{
    jassert (fadesSettled());

    // The allpasses run a stage at a time over a piece no longer than their shortest ring, so a
    // stage reads nothing it wrote in the same piece.
    int piece = maxPiece;
    // The limit matters only at low rates: at 44100 Hz the shortest ring has 246 samples and the
    // piece stays 64, while at 8000 Hz it has 44.
    for (const auto* set : { &allpassesA, &allpassesB })
        for (const auto& allpass : *set)
            piece = std::min (piece, allpass.length);

    for (int done = 0; done < count;)
    {
        const int n = std::min (piece, count - done);
        processPiece (left + done, right + done, n);
        done += n;
    }
}

void PlateReverbNetwork::processPiece (double* left, double* right, int n) noexcept
{
    // Settled fades stand at their targets.
    const auto gainOf = [] (const SectionFade& fade) { return (double) fade.getRamp().getTargetValue(); };

    // Predelay and input lowpass.
    double input[maxPiece];
    {
        // Works on a local copy whose state is written back after the loop. The coefficients are
        // set once, since the cutoff cannot change within a piece.
        LadderLowpass filter = lowpass;
        filter.setCutoff (lowCutCoefficient);
        for (int i = 0; i < n; ++i)
            input[i] = filter.step (predelay.processPredelay ((left[i] + right[i]) * 0.25, predelayCoefficient), false);
        lowpass = filter;
    }

    const double fb = combsFeedback();
    const Lanes feedback = Lanes::both (fb), one = Lanes::both (1.0);

    // The combs, a pair at a time, each with its pair of drifting modulators; their outputs
    // summed in the order of the sample step: v + a0 - a1 + a2 - a3.
    Lanes sum[maxPiece];
    for (int i = 0; i < n; ++i)
        sum[i] = Lanes::both (input[i]);

    for (int k = 0; k < numCombs; ++k)
    {
        auto& ma = modulatorsA[(size_t) k];
        auto& mb = modulatorsB[(size_t) k];
        Lanes position = Lanes::of (ma.position, mb.position), slope = Lanes::of (ma.slope, mb.slope);
        Lanes output = Lanes::of (ma.output, mb.output);
        // These constants have to match RandomModulator::next and the 0.012 of the single-sample
        // steps. The smoothing factor is 1 / 5001, so each step moves the output a 5001st of the
        // way toward the position.
        const Lanes hold = Lanes::both (5000.0), smoothing = Lanes::both (0.0001999600079984003), depth = Lanes::both (0.012);

        auto& ca = combsA[(size_t) k];
        auto& cb = combsB[(size_t) k];
        double* const ringA = ca.buffer.data();
        double* const ringB = cb.buffer.data();
        const int lengthA = ca.length, lengthB = cb.length;
        int writeA = ca.writeIndex, writeB = cb.writeIndex;
        const double ga = gainOf (ca.fade), gb = gainOf (cb.fade);
        const Lanes g = Lanes::of (ga, gb), rest = Lanes::of (1.0 - ga, 1.0 - gb);
        // Maps positions 0 to 1 onto delays of 1 to length - 1 samples, so the rounded-down delay
        // stays inside the ring.
        const Lanes span = Lanes::of ((double) (lengthA - 2), (double) (lengthB - 2));
        Lanes last = Lanes::of (ca.lastOutput, cb.lastOutput);
        // The negative zero flips the outputs of combs 1 and 3, giving the alternating sum without
        // a branch per sample.
        const Lanes sign = Lanes::both ((k & 1) == 0 ? 0.0 : -0.0);

        // A ramp takes at least 22188 steps: mostly neither modulator can reach an end within
        // the piece (two steps of margin cover the rounding of the sums), and the per-step test
        // for a turn can go.
        const auto clear = [n] (double at, double by) {
            // For 64 samples at the steepest slope this looks about 0.003 ahead, so a rising
            // position of 0.5 is clear and one of 0.999 is not.
            const double reach = at + (double) (n + 2) * by;
            return by > 0.0 ? at > 0.0 && reach < 1.0 : at < 1.0 && reach > 0.0;
        };
        // A fresh modulator has position and slope 0, which fails the test as well, so its first
        // slope is drawn in the loop.
        const bool mayTurn = ! (clear (position.first(), slope.first()) && clear (position.second(), slope.second()));

        for (int i = 0; i < n; ++i)
        {
            if (mayTurn && eitherAtEnd (position))
            {
                // turn reads the members, so the lane values go back first. It changes only the
                // slope, so position needs no reload, and for a modulator not at an end it does
                // nothing and draws no number.
                ma.position = position.first();
                mb.position = position.second();
                ma.turn();
                mb.turn();
                slope = Lanes::of (ma.slope, mb.slope);
            }
            position = position + slope;
            output = (output * hold + position) * smoothing;

            const Lanes d = span * (depth * output + feedback) + one;
            int na, nb;
            const Lanes whole = floorOf (d, na, nb);

            // Steps back from the write position and wraps once: with length 10, write 3 and delay
            // 5, the result -2 becomes slot 8.
            int ra = writeA - na;
            if (ra < 0)
                ra += lengthA;
            int rb = writeB - nb;
            if (rb < 0)
                rb += lengthB;
            // The slot one sample older than the first read; from slot 0 it wraps to the last one.
            const int pa = ra > 0 ? ra - 1 : ra + lengthA - 1;
            const int pb = rb > 0 ? rb - 1 : rb + lengthB - 1;

            const Lanes in = Lanes::both (input[i]);
            const Lanes a = g * Lanes::of (ringA[(size_t) ra], ringB[(size_t) rb]) + rest * in;
            const Lanes b = g * Lanes::of (ringA[(size_t) pa], ringB[(size_t) pb]) + rest * in;
            // One minus the fractional part of d, so above 0 and at most 1: d = 5.25 gives whole 5
            // and e = 0.75.
            const Lanes e = whole - d + one;
            const Lanes y = e * b + a - e * last;
            last = y;
            sum[i] = sum[i] + (y ^ sign); // x - y is x + (-y), bit for bit

            // Stored only after both reads: at a delay of length - 1 the older read is the very
            // slot written here.
            const Lanes stored = y * feedback + in;
            ringA[(size_t) writeA] = stored.first();
            ringB[(size_t) writeB] = stored.second();
            if (++writeA >= lengthA)
                writeA = 0;
            if (++writeB >= lengthB)
                writeB = 0;
        }

        // Hands the state back so that the next call, in blocks or single samples, carries on from
        // here. The combs' readIndex is left out because ReverbComb::process sets it anew before
        // using it.
        ma.position = position.first();
        mb.position = position.second();
        ma.slope = slope.first();
        mb.slope = slope.second();
        ma.output = output.first();
        mb.output = output.second();
        ca.writeIndex = writeA;
        cb.writeIndex = writeB;
        ca.lastOutput = last.first();
        cb.lastOutput = last.second();
    }

    // The allpasses in series, a stage over the whole piece at a time, each channel on its own
    // with two neighbouring samples side by side.
    double channel[2][maxPiece];
    for (int i = 0; i < n; ++i)
    {
        channel[0][i] = sum[i].first();
        channel[1][i] = sum[i].second();
    }

    for (int set = 0; set < 2; ++set)
    {
        double* const x = channel[set];
        for (auto& allpass : set == 0 ? allpassesA : allpassesB)
        {
            double* const ring = allpass.buffer.data();
            const double gs = gainOf (allpass.fade), rs = 1.0 - gs, gains = allpass.gain;
            const Lanes g = Lanes::both (gs), rest = Lanes::both (rs), gain = Lanes::both (gains);
            int write = allpass.writeIndex;

            // Up to the end of the ring, then on from its start.
            for (int i = 0; i < n;)
            {
                // Stops at the ring's end so that the inner loop needs no wrap test: with length
                // 100, write 90 and 64 samples the segments are 10 and 54.
                const int segment = std::min (n - i, allpass.length - write);
                double* const slots = ring + write;
                double* const values = x + i;
                int j = 0;
                // Pairs are possible because a segment visits each slot once, so neither sample of
                // a pair depends on what the other stores.
                for (; j + 2 <= segment; j += 2)
                {
                    const Lanes v = Lanes::load (values + j);
                    const Lanes c = rest * v + g * Lanes::load (slots + j);
                    const Lanes stored = gain * c + v;
                    (c - gain * stored).store (values + j);
                    stored.store (slots + j);
                }
                // An odd segment leaves one sample, which takes the same operations in the same
                // order as ReverbAllpass::process.
                if (j < segment)
                {
                    const double v = values[j];
                    const double c = rs * v + gs * slots[j];
                    const double stored = gains * c + v;
                    values[j] = c - gains * stored;
                    slots[j] = stored;
                }
                write += segment;
                if (write >= allpass.length)
                    write = 0;
                i += segment;
            }

            allpass.writeIndex = write;
        }
    }

    // The inputs were last read in the predelay loop, so they can be overwritten here.
    std::copy (channel[0], channel[0] + n, left);
    std::copy (channel[1], channel[1] + n, right);
}
} // namespace quarn
