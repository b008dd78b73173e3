/*
 * Runs audio through a resonant filter, either a two-pole state-variable filter or a four-stage
 * ladder, alone or beside other filters in vector lanes. Parameter callbacks only store targets in
 * atomics; the start of a chunk hands these, with the modulation matrix's values, to smoothers,
 * and the smoothed controls become coefficients in the core. prepare must come first, because it
 * sets the sample rate and ramp lengths. A single filter then runs through process, while a group
 * needs beginChunk on each filter before processChunks, which sorts them by type and by whether
 * their controls move. Scalar, pair and quad code repeat the same arithmetic in the same order and
 * share the state in core, so a change to one has to be made in the others too.
 */
#include "modulation/Filter.h"

#include "modulation/FastAtan.h"
#include "modulation/ModulationMatrix.h"
#include "modulation/VoiceParameterListening.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 // GCC and Clang compile single functions for AVX, called only where the processor has it.
 #if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
  #define LUMIVANE_FILTER_WIDE_LANES 1
  #include <immintrin.h>
 #endif
#endif

namespace quarn
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // NaN needs its own test because std::clamp compares with it, finds both comparisons false and
    // hands it back. As a target it would then reach the smoothers and the filter state, where it
    // would stay.
    double limitUnit (double value) noexcept { return std::isnan (value) ? 0.0 : std::clamp (value, 0.0, 1.0); }
} // namespace

Filter::Filter()
{
    // The parameters' start values, so that a filter no parameter tree drives is fully open.
    setCutoffTarget (1.0);
    reset();
}

Filter::~Filter()
{
    // The listeners are taken off with the same tree and ids they were added with, before those
    // members are destroyed, so that no later parameter change reaches a dead filter.
    stopListeningToParameters (parameters, ids, *this);
}

void Filter::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap*, const juce::String& prefix)
{
    // The ids are kept as a member because handleParameterChange compares against them and the
    // destructor needs them to stop listening.
    ids = FilterParameters::makeIds (prefix);
    // Registration comes before listening, since a tree can only attach a listener to a parameter
    // it already holds.
    if (tree != nullptr)
        FilterParameters::registerParameters (*tree, prefix);

    // Multi 0, band-pass off, 24 dB off, cutoff fully open, no resonance; a voice without a
    // parameter tree starts from them too.
    listenToParameters (tree, FilterParameters::makeSpecs (prefix), ids, *this);
    // With a null tree the member keeps its earlier value, so the destructor works on the last
    // real tree.
    if (tree != nullptr)
        parameters = tree;
}

void Filter::parameterChanged (const juce::String& parameterID, float newValue)
{
    handleParameterChange (parameterID.toStdString(), newValue);
}

// Turns an id into a slot and stores the value for that slot; an id that matches none is ignored.
// Switches count as on from 0.5 upward, while the continuous values are limited to 0..1 by their
// setters.
void Filter::handleParameterChange (const std::string& id, float value)
{
    using namespace FilterParameters;
    // Slots are empty until init_parameters has run. Without the isNotEmpty test an empty id would
    // match the first slot and change the mode.
    const auto is = [&] (int slot) { return ids[(size_t) slot].isNotEmpty() && ids[(size_t) slot] == id.c_str(); };

    if (is (modeSlot))
        setMultiTarget (value);
    else if (is (bandPassSlot))
        setBandPass (value >= 0.5f);
    else if (is (fourPoleSlot))
        setFourPole (value >= 0.5f);
    else if (is (cutoffSlot))
        setCutoffTarget (value);
    else if (is (resonanceSlot))
        setResonanceTarget (value);
}

// Relaxed order is enough for these stores, because each target stands alone and no other data is
// published with it. The audio side sees the new value at its next takeTargets, never halfway
// through a chunk.
void Filter::setMultiTarget (double value) noexcept { multiTarget.store (limitUnit (value), std::memory_order_relaxed); }
void Filter::setCutoffTarget (double value) noexcept { cutoffTarget.store (limitUnit (value), std::memory_order_relaxed); }
void Filter::setResonanceTarget (double value) noexcept { resonanceTarget.store (limitUnit (value), std::memory_order_relaxed); }

void Filter::prepare (double newSampleRate, int blockSize)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates. The
    // filter then keeps its former rate, ramps and state.
    if (! (newSampleRate > 0.0))
        return;

    // Has to be set before the reset at the end, which derives the core's rate-dependent values
    // from it.
    sampleRate = newSampleRate;
    // updateControls holds the cutoff at or below this limit. The tangent in prewarp grows without
    // bound as the cutoff nears half the sample rate, so the limit has to follow the rate.
    highestCutoff = sampleRate * highestCutoffRatio;

    // One block's ramp (floor (seconds x rate) steps); every smoother starts at its target.
    const double seconds = std::max (blockSize, 0) / sampleRate;
    // The reset fixes the ramp length for later targets, and the second call puts the smoother on
    // its target at once, so playback does not begin with a glide. A block size of zero or less
    // gives a ramp of no steps, and later targets then take effect immediately.
    const auto settle = [&] (juce::SmoothedValue<double>& smoother, double target) {
        smoother.reset (sampleRate, seconds);
        smoother.setCurrentAndTargetValue (target);
    };

    settle (multiControl, multiTarget.load (std::memory_order_relaxed));
    settle (cutoffControl, cutoffTarget.load (std::memory_order_relaxed));
    settle (resonanceControl, resonanceTarget.load (std::memory_order_relaxed));
    // The modulation smoothers have no atomic behind them, so their own last target is read and
    // set again. It holds until takeTargets next reads the matrix.
    settle (multiModulation, multiModulation.getTargetValue());
    settle (cutoffModulation, cutoffModulation.getTargetValue());
    settle (resonanceModulation, resonanceModulation.getTargetValue());

    reset();
}

// Derives everything in the core that depends on the sample rate alone. The saturation scale falls
// with the square root of the rate: about 0.0220 at 44000 Hz and half of that at 176000 Hz, which
// doubles the level at which the first ladder stage bends.
void Filter::updateCoreRate()
{
    // Not a frequency in use, so the next prewarp finds a difference and computes the tangent
    // again. Without it, an unchanged cutoff would keep the gain worked out for the old rate.
    warpedCutoff = -1.0;
    core.sampleRate = sampleRate;
    core.reciprocal = 1.0 / sampleRate;
    core.saturation = 0.022045454545454545 * std::sqrt (44000.0 / sampleRate);
    core.inverseSaturation = 1.0 / core.saturation;
}

// Clears the filter memory and puts the core's controls at low-pass without resonance. Targets and
// smoothers are left alone, so the next chunk brings the real controls back in.
void Filter::reset()
{
    core.multi = 0.0;
    core.s1 = core.s2 = core.s3 = core.s4 = 0.0;
    core.dampingOffset = 1.0;
    core.feedback = 0.0;
    updateCoreRate();
}

void Filter::process (const float* input, float* output, int count) { run (input, output, count); }
void Filter::process (const double* input, double* output, int count) { run (input, output, count); }

// Moves the latest targets into the smoothers, which start a new ramp only when a target differs
// from the one they have. The band-pass switch is not smoothed and takes effect at once.
void Filter::takeTargets()
{
    multiControl.setTargetValue (multiTarget.load (std::memory_order_relaxed));
    cutoffControl.setTargetValue (cutoffTarget.load (std::memory_order_relaxed));
    resonanceControl.setTargetValue (resonanceTarget.load (std::memory_order_relaxed));
    core.bandPass = bandPassSwitch.load (std::memory_order_relaxed);

    // Without a matrix the modulation smoothers keep their last targets rather than going back to
    // zero.
    if (matrix != nullptr)
    {
        const auto& d = matrix->destinations;
        multiModulation.setTargetValue (d[Destinations::filterMulti]);
        cutoffModulation.setTargetValue (d[Destinations::filterCutoff]);
        resonanceModulation.setTargetValue (d[Destinations::filterResonance]);
    }
}

// Fixes for a whole chunk what the sample loops may take for granted: which controls move and
// which filter type runs. When newTargets is false the smoothers go on toward the targets they
// have, yet the four-pole switch is still read again.
void Filter::beginChunk (bool newTargets) noexcept
{
    if (newTargets)
        takeTargets();

    // A smoother at its target stays there through the chunk (targets change only here): with
    // none moving, every sample has the controls of the first, computed once; otherwise, after
    // the first sample, only the controls of moving smoothers are computed again.
    chunkParts = (multiControl.isSmoothing() || multiModulation.isSmoothing() ? multiPart : 0u)
               | (cutoffControl.isSmoothing() || cutoffModulation.isSmoothing() ? cutoffPart : 0u)
               | (resonanceControl.isSmoothing() || resonanceModulation.isSmoothing() ? resonancePart : 0u);
    chunkMoving = chunkParts != 0;
    // The first sample of a moving chunk needs every control, including those that stand still,
    // because nothing has been computed for this chunk yet.
    nextParts = allParts;
    if (! chunkMoving)
        updateControls (allParts);
    // Read once, so a switch made during the chunk waits for the next one. Both filter types use
    // core.s1 and core.s2, and nothing is cleared here: a change of type carries on from those two
    // values, while s3 and s4 stand still as long as the two-pole runs.
    chunkFourPole = fourPoleSwitch.load (std::memory_order_relaxed);
}

inline double Filter::step (double x) noexcept
{
    // The controls are advanced before the sample is computed, so the ramp's first step already
    // applies to the chunk's first sample.
    if (chunkMoving)
        stepControls();
    return chunkFourPole ? processLadderSample (x) : processTwoPoleSample (x);
}

template <typename Sample>
void Filter::run (const Sample* input, Sample* output, int count)
{
    // An empty or negative count still takes over new targets, but no smoother advances and the
    // filter state stays as it is.
    if (count <= 0)
    {
        takeTargets();
        return;
    }
    beginChunk();
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    if (chunkFourPole)
    {
        // A lone ladder is handed over as a list of one, so it runs in the same lane code as a
        // group. Moving controls need no separate path, because processLadders steps them for each
        // sample.
        Filter* self = this;
        processLadders (&self, &input, &output, 1, count);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        output[i] = (Sample) step ((double) input[i]);
}

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
namespace
{
    // Two 2-pole filters side by side in the two lanes of a register: the same operations in the
    // same order as one filter's step, so each lane gives that filter's samples bit for bit.
    // The output of each lane is scale x (a x X + b x Y), X lp or bp and Y hp or bp as the lane's
    // mode picks: for low-pass to high-pass scale is 1 (exact), so each mode's own expression.
    struct TwoPolePair
    {
        // In every register lane 0 belongs to the even-numbered filter and lane 1 to the odd one
        // after it. Only s1 and s2 change while a chunk runs.
        __m128d s1, s2, g, offset;
        __m128d a, b, scale, xIsLp, yIsHp;
    };

    // One lane's output mix (see above); the masks are all bits set or none.
    inline void laneMix (double m, bool bandPass, double& a, double& b, double& scale, double& xIsLp, double& yIsHp) noexcept
    {
        double allBits;
        const std::uint64_t ones = ~std::uint64_t (0);
        // A double with all bits set is a NaN if read as a number, so the masks may only go into
        // bitwise operations. memcpy sets the bits without breaking the aliasing rules.
        std::memcpy (&allBits, &ones, sizeof (allBits));
        // Band-pass mode is a path with two halves, low-pass to band-pass below 0.5 and band-pass
        // to high-pass from there on. At m = 0.25 both weights are 0.25 and scale is 2, which
        // gives half lp and half bp; at m = 0.75 the weights are the same, but they fall on bp and
        // hp.
        const bool lowBand = bandPass && m < 0.5;
        a = lowBand ? 0.5 - m : 1.0 - m;
        b = ! bandPass ? m : (lowBand ? m : m - 0.5);
        scale = bandPass ? 2.0 : 1.0;
        xIsLp = ! bandPass || lowBand ? allBits : 0.0;
        yIsHp = ! bandPass || ! lowBand ? allBits : 0.0;
    }

    inline void setOutputMix (TwoPolePair& q, const double* multi, const bool* bandPass) noexcept
    {
        double a[2], b[2], scale[2], xIsLp[2], yIsHp[2];
        for (int k = 0; k < 2; ++k)
            laneMix (multi[k], bandPass[k], a[k], b[k], scale[k], xIsLp[k], yIsHp[k]);
        // Index 0 of each array lands in lane 0, the order in which the states are loaded.
        q.a = _mm_loadu_pd (a);
        q.b = _mm_loadu_pd (b);
        q.scale = _mm_loadu_pd (scale);
        q.xIsLp = _mm_loadu_pd (xIsLp);
        q.yIsHp = _mm_loadu_pd (yIsHp);
    }

    // _mm_set_pd takes the high lane first, so in[1] stands before in[0] to put the first filter
    // in lane 0.
    inline __m128d loadPair (const float* const* in, int i) noexcept { return _mm_set_pd ((double) in[1][i], (double) in[0][i]); }
    inline __m128d loadPair (const double* const* in, int i) noexcept { return _mm_set_pd (in[1][i], in[0][i]); }

    inline void storePair (float* const* out, int i, __m128d v) noexcept
    {
        // The conversion leaves both floats in the lower half of the register. The shuffle brings
        // the second one to the bottom, the only element _mm_store_ss writes.
        const __m128 f = _mm_cvtpd_ps (v);
        _mm_store_ss (out[0] + i, f);
        _mm_store_ss (out[1] + i, _mm_shuffle_ps (f, f, 1));
    }
    inline void storePair (double* const* out, int i, __m128d v) noexcept
    {
        _mm_storel_pd (out[0] + i, v);
        _mm_storeh_pd (out[1] + i, v);
    }

    // One sample of one pair.
    template <bool bandPass, typename Sample>
    inline void stepPair (const TwoPolePair& q, __m128d& s1, __m128d& s2, const Sample* const* inputs, Sample* const* outputs, int i) noexcept
    {
        const __m128d one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), scale = _mm_set1_pd (0.0876);
        const __m128d c4 = _mm_set1_pd (0.0103592), c3 = _mm_set1_pd (0.00920833), c2 = _mm_set1_pd (0.185), c1 = _mm_set1_pd (0.05);

        // Both inputs are read before either output is written, so a filter may use one buffer for
        // input and output.
        const __m128d x = loadPair (inputs, i);
        const __m128d e = _mm_mul_pd (scale, s1);
        __m128d poly = _mm_add_pd (_mm_mul_pd (c4, e), c3);
        poly = _mm_add_pd (_mm_mul_pd (poly, e), c2);
        poly = _mm_add_pd (_mm_mul_pd (poly, e), c1);
        // One is added here and taken away again two operations later. The result is rounded on
        // the way, as in processTwoPoleSample, so leaving the two steps out would change the last
        // bits and the lanes would no longer match a filter that runs alone.
        poly = _mm_add_pd (_mm_mul_pd (poly, e), one);
        const __m128d damping = _mm_add_pd (_mm_sub_pd (poly, one), q.offset);
        const __m128d twoDamping = _mm_mul_pd (two, damping);
        const __m128d num = _mm_sub_pd (_mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (twoDamping, s1)), _mm_mul_pd (q.g, s1)), s2);
        const __m128d den = _mm_add_pd (_mm_mul_pd (_mm_add_pd (twoDamping, q.g), q.g), one);
        // Solving the loop for the high-pass first removes the dependence of the outputs on
        // themselves within one sample; band-pass and low-pass then follow from it. The damping is
        // taken from the old s1, so that no iteration is needed.
        const __m128d hp = _mm_div_pd (num, den);
        const __m128d ghp = _mm_mul_pd (q.g, hp);
        const __m128d bp = _mm_add_pd (ghp, s1);
        const __m128d gbp = _mm_mul_pd (q.g, bp);
        const __m128d lp = _mm_add_pd (gbp, s2);
        // Each integrator's new state is its output plus the same increment once more, the
        // trapezoidal rule. Both use values computed before this point, so neither state is
        // overwritten too early.
        s1 = _mm_add_pd (bp, ghp);
        s2 = _mm_add_pd (lp, gbp);

        __m128d out;
        if constexpr (bandPass)
        {
            // The masks choose per lane without a branch, so one register can hold filters in
            // different modes.
            const __m128d xv = _mm_or_pd (_mm_and_pd (q.xIsLp, lp), _mm_andnot_pd (q.xIsLp, bp));
            const __m128d yv = _mm_or_pd (_mm_and_pd (q.yIsHp, hp), _mm_andnot_pd (q.yIsHp, bp));
            out = _mm_mul_pd (q.scale, _mm_add_pd (_mm_mul_pd (q.a, xv), _mm_mul_pd (q.b, yv)));
        }
        else
        {
            // Used only when no lane has band-pass on: X is then lp, Y is hp and the scale is 1,
            // so selection and scaling drop out without changing a bit.
            out = _mm_add_pd (_mm_mul_pd (q.a, lp), _mm_mul_pd (q.b, hp));
        }
        storePair (outputs, i, out);
    }

    // Several pairs at once, sample by sample: their recursions overlap, and their states stay
    // in registers through the chunk. bandPass: some lane has band-pass on.
    template <bool bandPass, typename Sample, std::size_t... P>
    void runTwoPolePairs (TwoPolePair* pairs, const Sample* const* inputs, Sample* const* outputs, int count, std::index_sequence<P...>) noexcept
    {
        // The states are copied to local arrays for the loop and written back once after it. Until
        // then the pairs still hold the values from the start of the chunk.
        __m128d s1[] = { pairs[P].s1... };
        __m128d s2[] = { pairs[P].s2... };
        for (int i = 0; i < count; ++i)
            (stepPair<bandPass> (pairs[P], s1[P], s2[P], inputs + 2 * P, outputs + 2 * P, i), ...);
        ((pairs[P].s1 = s1[P]), ...);
        ((pairs[P].s2 = s2[P]), ...);
    }

    template <std::size_t P, typename Sample>
    void runTwoPolePairs (TwoPolePair* pairs, const Sample* const* inputs, Sample* const* outputs, int count, bool bandPass) noexcept
    {
        // One band-pass lane puts the whole group on the masked version. The other lanes still get
        // their own result, since their masks pick lp and hp and their scale is 1.
        if (bandPass)
            runTwoPolePairs<true> (pairs, inputs, outputs, count, std::make_index_sequence<P>());
        else
            runTwoPolePairs<false> (pairs, inputs, outputs, count, std::make_index_sequence<P>());
    }
} // namespace

#ifdef LUMIVANE_FILTER_WIDE_LANES
namespace
{
    // Four filters to a 256-bit register where the processor has AVX: the same operations per
    // lane as the pairs (no fused multiply-add), so the same samples, in half the instructions.
    std::atomic<bool> wideLanesAllowed { true };

    // Asked once when the library loads, so that the audio thread never meets a first-call guard.
    const bool processorHasAvx = [] {
        // Static initialisers can run before the compiler's processor table is filled, so it is
        // filled here before the query.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();

    bool hasWideLanes() noexcept { return processorHasAvx && wideLanesAllowed.load (std::memory_order_relaxed); }

    // A quad's state and settings as plain doubles, taken and given back outside the wide code.
    struct QuadLanes
    {
        // The second index is the lane. The arrays have no special alignment, which is why the
        // wide code reads and writes them with the unaligned instructions.
        double s1[4], s2[4], g[4], offset[4], a[4], b[4], scale[4], xIsLp[4], yIsHp[4];
        bool bandPass = false;
    };

 #define LUMIVANE_WIDE __attribute__ ((target ("avx")))

    struct TwoPoleQuad
    {
        __m256d g, offset, a, b, scale, xIsLp, yIsHp;
    };

    LUMIVANE_WIDE inline __m256d loadQuad (const float* const* in, int i) noexcept
    {
        // _mm_set_ps lists the highest element first, so the pointers run backwards to keep in[0]
        // in lane 0.
        return _mm256_cvtps_pd (_mm_set_ps (in[3][i], in[2][i], in[1][i], in[0][i]));
    }
    LUMIVANE_WIDE inline __m256d loadQuad (const double* const* in, int i) noexcept { return _mm256_set_pd (in[3][i], in[2][i], in[1][i], in[0][i]); }

    LUMIVANE_WIDE inline void storeQuad (float* const* out, int i, __m256d v) noexcept
    {
        const __m128 f = _mm256_cvtpd_ps (v);
        _mm_store_ss (out[0] + i, f);
        _mm_store_ss (out[1] + i, _mm_shuffle_ps (f, f, 1));
        _mm_store_ss (out[2] + i, _mm_shuffle_ps (f, f, 2));
        _mm_store_ss (out[3] + i, _mm_shuffle_ps (f, f, 3));
    }
    LUMIVANE_WIDE inline void storeQuad (double* const* out, int i, __m256d v) noexcept
    {
        // The low half holds lanes 0 and 1 and the extracted upper half lanes 2 and 3; each half
        // is then stored like a pair.
        const __m128d low = _mm256_castpd256_pd128 (v), high = _mm256_extractf128_pd (v, 1);
        _mm_storel_pd (out[0] + i, low);
        _mm_storeh_pd (out[1] + i, low);
        _mm_storel_pd (out[2] + i, high);
        _mm_storeh_pd (out[3] + i, high);
    }

    // The pairs' step, written again for 256-bit registers: a function compiled for AVX cannot
    // share its body with one that must run without it.
    template <bool bandPass, typename Sample>
    LUMIVANE_WIDE inline void stepQuad (const TwoPoleQuad& q, __m256d& s1, __m256d& s2, const Sample* const* inputs, Sample* const* outputs, int i) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), scale = _mm256_set1_pd (0.0876);
        const __m256d c4 = _mm256_set1_pd (0.0103592), c3 = _mm256_set1_pd (0.00920833), c2 = _mm256_set1_pd (0.185), c1 = _mm256_set1_pd (0.05);

        const __m256d x = loadQuad (inputs, i);
        const __m256d e = _mm256_mul_pd (scale, s1);
        __m256d poly = _mm256_add_pd (_mm256_mul_pd (c4, e), c3);
        poly = _mm256_add_pd (_mm256_mul_pd (poly, e), c2);
        poly = _mm256_add_pd (_mm256_mul_pd (poly, e), c1);
        poly = _mm256_add_pd (_mm256_mul_pd (poly, e), one);
        // The additions and subtractions keep the order of the pair version, including the one
        // that is added and removed, because regrouping them would change the rounding.
        const __m256d damping = _mm256_add_pd (_mm256_sub_pd (poly, one), q.offset);
        const __m256d twoDamping = _mm256_mul_pd (two, damping);
        const __m256d num = _mm256_sub_pd (_mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (twoDamping, s1)), _mm256_mul_pd (q.g, s1)), s2);
        const __m256d den = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (twoDamping, q.g), q.g), one);
        const __m256d hp = _mm256_div_pd (num, den);
        const __m256d ghp = _mm256_mul_pd (q.g, hp);
        const __m256d bp = _mm256_add_pd (ghp, s1);
        const __m256d gbp = _mm256_mul_pd (q.g, bp);
        const __m256d lp = _mm256_add_pd (gbp, s2);
        s1 = _mm256_add_pd (bp, ghp);
        s2 = _mm256_add_pd (lp, gbp);

        __m256d out;
        if constexpr (bandPass)
        {
            const __m256d xv = _mm256_or_pd (_mm256_and_pd (q.xIsLp, lp), _mm256_andnot_pd (q.xIsLp, bp));
            const __m256d yv = _mm256_or_pd (_mm256_and_pd (q.yIsHp, hp), _mm256_andnot_pd (q.yIsHp, bp));
            out = _mm256_mul_pd (q.scale, _mm256_add_pd (_mm256_mul_pd (q.a, xv), _mm256_mul_pd (q.b, yv)));
        }
        else
        {
            out = _mm256_add_pd (_mm256_mul_pd (q.a, lp), _mm256_mul_pd (q.b, hp));
        }
        storeQuad (outputs, i, out);
    }

    template <bool bandPass, typename Sample, std::size_t... P>
    LUMIVANE_WIDE void runTwoPoleQuads (QuadLanes* lanes, const Sample* const* inputs, Sample* const* outputs, int count, std::index_sequence<P...>) noexcept
    {
        // The settings are loaded once for the whole chunk. That is sound because processChunks
        // passes only two-pole filters whose controls stand still.
        const TwoPoleQuad quads[] = { TwoPoleQuad { _mm256_loadu_pd (lanes[P].g), _mm256_loadu_pd (lanes[P].offset), _mm256_loadu_pd (lanes[P].a),
                                                    _mm256_loadu_pd (lanes[P].b), _mm256_loadu_pd (lanes[P].scale), _mm256_loadu_pd (lanes[P].xIsLp),
                                                    _mm256_loadu_pd (lanes[P].yIsHp) }... };
        __m256d s1[] = { _mm256_loadu_pd (lanes[P].s1)... };
        __m256d s2[] = { _mm256_loadu_pd (lanes[P].s2)... };
        for (int i = 0; i < count; ++i)
            (stepQuad<bandPass> (quads[P], s1[P], s2[P], inputs + 4 * P, outputs + 4 * P, i), ...);
        (_mm256_storeu_pd (lanes[P].s1, s1[P]), ...);
        (_mm256_storeu_pd (lanes[P].s2, s2[P]), ...);
    }

    template <std::size_t P, typename Sample>
    void runTwoPoleQuads (QuadLanes* lanes, const Sample* const* inputs, Sample* const* outputs, int count) noexcept
    {
        // The test covers every quad in the call, so a single band-pass filter selects the masked
        // version for all of them.
        bool bandPass = false;
        for (std::size_t k = 0; k < P; ++k)
            bandPass = bandPass || lanes[k].bandPass;
        if (bandPass)
            runTwoPoleQuads<true> (lanes, inputs, outputs, count, std::make_index_sequence<P>());
        else
            runTwoPoleQuads<false> (lanes, inputs, outputs, count, std::make_index_sequence<P>());
    }
} // namespace

// The switch is shared by all filters in the process, not kept per filter. It can only hold the
// wide lanes back: allowing them on a processor without AVX changes nothing.
void Filter::allowWideLanes (bool allowed) noexcept { wideLanesAllowed.store (allowed, std::memory_order_relaxed); }

template <typename Sample>
void Filter::processTwoPoleQuads (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numQuads, int count) noexcept
{
    // Room for four quads, or sixteen filters, the most that processChunks passes at once.
    QuadLanes lanes[4];
    for (int q = 0; q < numQuads; ++q)
        for (int k = 0; k < 4; ++k)
        {
            auto& f = *filters[4 * q + k];
            auto& l = lanes[q];
            // Must come before warpedGain is read, since the gain may still belong to an earlier
            // cutoff.
            f.prewarp();
            l.s1[k] = f.core.s1;
            l.s2[k] = f.core.s2;
            l.g[k] = f.warpedGain;
            l.offset[k] = f.core.dampingOffset;
            laneMix (f.core.multi, f.core.bandPass, l.a[k], l.b[k], l.scale[k], l.xIsLp[k], l.yIsHp[k]);
            l.bandPass = l.bandPass || f.core.bandPass;
        }

    if (numQuads == 4)
        runTwoPoleQuads<4> (lanes, inputs, outputs, count);
    else if (numQuads == 3)
        runTwoPoleQuads<3> (lanes, inputs, outputs, count);
    else if (numQuads == 2)
        runTwoPoleQuads<2> (lanes, inputs, outputs, count);
    else if (numQuads == 1)
        runTwoPoleQuads<1> (lanes, inputs, outputs, count);

    for (int q = 0; q < numQuads; ++q)
        for (int k = 0; k < 4; ++k)
        {
            // Only the two integrator states go back to the filters; the gain, damping offset and
            // mix were inputs and have not changed.
            filters[4 * q + k]->core.s1 = lanes[q].s1[k];
            filters[4 * q + k]->core.s2 = lanes[q].s2[k];
        }
}
#else
void Filter::allowWideLanes (bool) noexcept {}
#endif

template <typename Sample>
void Filter::processTwoPolePairs (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numPairs, int count) noexcept
{
#ifdef LUMIVANE_FILTER_WIDE_LANES
    // Two pairs make a quad where the processor has the wide lanes.
    if (numPairs >= 2 && hasWideLanes())
    {
        // Seven pairs, for example, give three quads for the first twelve filters and leave one
        // pair for the code below. The pointers move on by four filters per quad, and after this
        // numPairs is 0 or 1.
        const int quads = numPairs / 2;
        processTwoPoleQuads (filters, inputs, outputs, quads, count);
        filters += 4 * quads;
        inputs += 4 * quads;
        outputs += 4 * quads;
        numPairs -= 2 * quads;
    }
#endif

    // The arrays hold eight pairs and nothing here checks numPairs, so a caller may not pass more
    // than sixteen filters.
    constexpr int most = 8;
    TwoPolePair pairs[most];
    bool bandPass[most];
    for (int p = 0; p < numPairs; ++p)
    {
        auto& a = *filters[2 * p];
        auto& b = *filters[2 * p + 1];
        a.prewarp();
        b.prewarp();
        // The second filter is named first because _mm_set_pd begins with the high lane. The
        // write-back below relies on the same order, with index 0 for the even filter.
        pairs[p].s1 = _mm_set_pd (b.core.s1, a.core.s1);
        pairs[p].s2 = _mm_set_pd (b.core.s2, a.core.s2);
        pairs[p].g = _mm_set_pd (b.warpedGain, a.warpedGain);
        pairs[p].offset = _mm_set_pd (b.core.dampingOffset, a.core.dampingOffset);
        const double multi[2] { a.core.multi, b.core.multi };
        const bool modes[2] { a.core.bandPass, b.core.bandPass };
        setOutputMix (pairs[p], multi, modes);
        // Kept per pair, so that a band-pass filter puts only its own group of up to four pairs on
        // the masked path.
        bandPass[p] = modes[0] || modes[1];
    }

    // Four pairs at a time while there are that many, then what is left in one go.
    int p = 0;
    for (; p + 4 <= numPairs; p += 4)
        runTwoPolePairs<4> (pairs + p, inputs + 2 * p, outputs + 2 * p, count, bandPass[p] || bandPass[p + 1] || bandPass[p + 2] || bandPass[p + 3]);
    if (numPairs - p == 3)
        runTwoPolePairs<3> (pairs + p, inputs + 2 * p, outputs + 2 * p, count, bandPass[p] || bandPass[p + 1] || bandPass[p + 2]);
    else if (numPairs - p == 2)
        runTwoPolePairs<2> (pairs + p, inputs + 2 * p, outputs + 2 * p, count, bandPass[p] || bandPass[p + 1]);
    else if (numPairs - p == 1)
        runTwoPolePairs<1> (pairs + p, inputs + 2 * p, outputs + 2 * p, count, bandPass[p]);

    // By now the pointers are past any filters that ran as quads, so this writes back only those
    // that ran as pairs.
    for (int k = 0; k < numPairs; ++k)
    {
        double s1[2], s2[2];
        _mm_storeu_pd (s1, pairs[k].s1);
        _mm_storeu_pd (s2, pairs[k].s2);
        filters[2 * k]->core.s1 = s1[0];
        filters[2 * k]->core.s2 = s2[0];
        filters[2 * k + 1]->core.s1 = s1[1];
        filters[2 * k + 1]->core.s2 = s2[1];
    }
}

namespace
{
    // Two ladders side by side in the lanes of a register: the same operations in the same order
    // as processLadderSample, so each lane gives that filter's samples bit for bit. A lone ladder
    // runs in lane 0 beside an idle lane (zero gain: it stays at zero).
    struct LadderPair
    {
        // Unlike the two-pole pairs, the settings here may be replaced between samples, while the
        // states stay in place until the chunk ends.
        __m128d s1, s2, s3, s4;
        __m128d gain, feedbackGain, inputScale, makeup, w1, w2, w3, w4;
        __m128d saturation, inverseSaturation;
    };

    template <typename Settings>
    inline void setLadderSettings (LadderPair& q, const Settings& a, const Settings& b) noexcept
    {
        // Saturation and its inverse are not set here, because they depend on the sample rate
        // alone and cannot change during a chunk.
        q.gain = _mm_set_pd (b.gain, a.gain);
        q.feedbackGain = _mm_set_pd (b.feedbackGain, a.feedbackGain);
        q.inputScale = _mm_set_pd (b.inputScale, a.inputScale);
        q.makeup = _mm_set_pd (b.makeup, a.makeup);
        q.w1 = _mm_set_pd (b.w1, a.w1);
        q.w2 = _mm_set_pd (b.w2, a.w2);
        q.w3 = _mm_set_pd (b.w3, a.w3);
        q.w4 = _mm_set_pd (b.w4, a.w4);
    }

    inline __m128d stepLadderPair (LadderPair& q, __m128d x) noexcept
    {
        const __m128d G = q.gain;
        // S is what the four old states alone contribute to the last stage, before division by 1 +
        // g: G^3 s1 + G^2 s2 + G s3 + s4. With it the feedback is solved for the current sample
        // instead of using the previous output.
        const __m128d S = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (G, q.s1), q.s2), G), q.s3), G), q.s4);
        const __m128d u = _mm_mul_pd (_mm_sub_pd (x, _mm_mul_pd (q.feedbackGain, S)), q.inputScale);

        const __m128d delta1 = _mm_mul_pd (_mm_sub_pd (u, q.s1), G);
        const __m128d y1 = _mm_add_pd (q.s1, delta1);
        const __m128d delta2 = _mm_mul_pd (_mm_sub_pd (y1, q.s2), G);
        const __m128d y2 = _mm_add_pd (q.s2, delta2);
        const __m128d delta3 = _mm_mul_pd (_mm_sub_pd (y2, q.s3), G);
        const __m128d y3 = _mm_add_pd (q.s3, delta3);
        const __m128d delta4 = _mm_mul_pd (_mm_sub_pd (y3, q.s4), G);
        const __m128d y4 = _mm_add_pd (q.s4, delta4);
        // y1 and delta1 were computed from the old s1, so it can be replaced here. Only the stored
        // state is bent; y1 goes on to the second stage and the output mix unchanged.
        q.s1 = _mm_mul_pd (fastatan::atan (_mm_mul_pd (_mm_add_pd (y1, delta1), q.saturation)), q.inverseSaturation);
        q.s2 = _mm_add_pd (y2, delta2);
        q.s3 = _mm_add_pd (y3, delta3);
        q.s4 = _mm_add_pd (y4, delta4);

        const __m128d tap = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (q.w4, y4), _mm_mul_pd (q.w3, y3)), _mm_mul_pd (q.w2, y2)), _mm_mul_pd (q.w1, y1));
        return _mm_mul_pd (q.makeup, tap);
    }

    template <typename Sample, typename Refresh>
    void runLadderPairs (LadderPair* pairs, int numPairs, const bool* moving, const bool* single, const Sample* const (*in)[2], Sample* const* outputs,
                         int count, const Refresh& refresh) noexcept
    {
        for (int i = 0; i < count; ++i)
            for (int p = 0; p < numPairs; ++p)
            {
                // New settings have to be in place before the sample is stepped. For pairs that
                // stand still, the settings loaded before the loop hold throughout.
                if (moving[p])
                    refresh (p);
                const __m128d y = stepLadderPair (pairs[p], _mm_set_pd ((double) in[p][1][i], (double) in[p][0][i]));
                // A single ladder has no second output buffer, so outputs[2 * p + 1] must not be
                // touched.
                if (single[p])
                    outputs[2 * p][i] = (Sample) _mm_cvtsd_f64 (y);
                else
                    storePair (outputs + 2 * p, i, y);
            }
    }

 #ifdef LUMIVANE_FILTER_WIDE_LANES
    // Four ladders to a 256-bit register where the processor has AVX: the same operations per lane
    // as the pairs, so the same samples, in half the instructions. Idle lanes have zero gain.
    struct LadderQuad
    {
        // Aligned loads need every array on a 32-byte boundary. Each array is 32 bytes long, so
        // those after s4 stay aligned too; a field of another size placed between them would move
        // the rest off the boundary and the loads could fault.
        alignas (32) double s1[4], s2[4], s3[4], s4[4];
        double gain[4], feedbackGain[4], inputScale[4], makeup[4], w1[4], w2[4], w3[4], w4[4], saturation[4], inverseSaturation[4];
    };

    template <typename Settings>
    void setLadderLane (LadderQuad& q, int lane, const Settings& c) noexcept
    {
        q.gain[lane] = c.gain;
        q.feedbackGain[lane] = c.feedbackGain;
        q.inputScale[lane] = c.inputScale;
        q.makeup[lane] = c.makeup;
        q.w1[lane] = c.w1;
        q.w2[lane] = c.w2;
        q.w3[lane] = c.w3;
        q.w4[lane] = c.w4;
    }

    LUMIVANE_WIDE inline __m256d stepLadderQuad (LadderQuad& q, __m256d x) noexcept
    {
        const __m256d G = _mm256_load_pd (q.gain);
        // The old states are read into registers first, so the stores further down cannot affect
        // the stages still to be computed.
        const __m256d s1 = _mm256_load_pd (q.s1), s2 = _mm256_load_pd (q.s2), s3 = _mm256_load_pd (q.s3), s4 = _mm256_load_pd (q.s4);
        const __m256d S = _mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (G, s1), s2), G), s3), G), s4);
        const __m256d u = _mm256_mul_pd (_mm256_sub_pd (x, _mm256_mul_pd (_mm256_load_pd (q.feedbackGain), S)), _mm256_load_pd (q.inputScale));

        const __m256d delta1 = _mm256_mul_pd (_mm256_sub_pd (u, s1), G);
        const __m256d y1 = _mm256_add_pd (s1, delta1);
        const __m256d delta2 = _mm256_mul_pd (_mm256_sub_pd (y1, s2), G);
        const __m256d y2 = _mm256_add_pd (s2, delta2);
        const __m256d delta3 = _mm256_mul_pd (_mm256_sub_pd (y2, s3), G);
        const __m256d y3 = _mm256_add_pd (s3, delta3);
        const __m256d delta4 = _mm256_mul_pd (_mm256_sub_pd (y3, s4), G);
        const __m256d y4 = _mm256_add_pd (s4, delta4);
        const __m256d saturated = fastatan::atan (_mm256_mul_pd (_mm256_add_pd (y1, delta1), _mm256_load_pd (q.saturation)));
        _mm256_store_pd (q.s1, _mm256_mul_pd (saturated, _mm256_load_pd (q.inverseSaturation)));
        _mm256_store_pd (q.s2, _mm256_add_pd (y2, delta2));
        _mm256_store_pd (q.s3, _mm256_add_pd (y3, delta3));
        _mm256_store_pd (q.s4, _mm256_add_pd (y4, delta4));

        // The taps are added from w4 to w1, as in the pair and scalar code. Another order would
        // round differently.
        const __m256d tap = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_load_pd (q.w4), y4), _mm256_mul_pd (_mm256_load_pd (q.w3), y3)),
                                                          _mm256_mul_pd (_mm256_load_pd (q.w2), y2)),
                                           _mm256_mul_pd (_mm256_load_pd (q.w1), y1));
        return _mm256_mul_pd (_mm256_load_pd (q.makeup), tap);
    }

    template <typename Sample, typename Refresh>
    LUMIVANE_WIDE void runLadderQuads (LadderQuad* quads, int numQuads, const bool* moving, const int* used, const Sample* const (*in)[4],
                                       Sample* const* outputs, int count, const Refresh& refresh) noexcept
    {
        for (int i = 0; i < count; ++i)
            for (int q = 0; q < numQuads; ++q)
            {
                if (moving[q])
                    refresh (q);
                const __m256d y = stepLadderQuad (quads[q], loadQuad (in[q], i));
                if (used[q] == 4)
                {
                    storeQuad (outputs + 4 * q, i, y);
                }
                else
                {
                    // A partly filled quad goes through a small array, so that only lanes with a
                    // filter reach an output; the pointers beyond used[q] may not exist.
                    alignas (32) double v[4];
                    _mm256_store_pd (v, y);
                    for (int k = 0; k < used[q]; ++k)
                        outputs[4 * q + k][i] = (Sample) v[k];
                }
            }
    }
 #endif
} // namespace

template <typename Sample>
void Filter::processLadders (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numFilters, int count) noexcept
{
    if (numFilters <= 0)
        return;
 #ifdef LUMIVANE_FILTER_WIDE_LANES
    if (hasWideLanes())
    {
        constexpr int most = 4;
        LadderQuad quads[most];
        Filter* lanes[most][4];
        const Sample* in[most][4];
        bool moving[most];
        int used[most];
        // Rounds up, so six ladders make two quads with four and two lanes in use. The cap matches
        // the arrays, and filters beyond the sixteenth would not be run.
        const int numQuads = std::min ((numFilters + 3) / 4, most);
        for (int q = 0; q < numQuads; ++q)
        {
            used[q] = std::min (4, numFilters - 4 * q);
            moving[q] = false;
            for (int k = 0; k < 4; ++k)
            {
                // An idle lane reads the first lane's input, stays at zero, and nothing is written from it.
                const bool idle = k >= used[q];
                in[q][k] = inputs[4 * q + (idle ? 0 : k)];
                Filter* f = idle ? nullptr : filters[4 * q + k];
                lanes[q][k] = f;
                // One moving filter makes the whole quad call refresh for every sample; refresh
                // then skips the lanes that stand still.
                moving[q] = moving[q] || (f != nullptr && f->chunkMoving);
                const Core idleCore;
                const Core& core = f != nullptr ? f->core : idleCore;
                auto& l = quads[q];
                l.s1[k] = core.s1;
                l.s2[k] = core.s2;
                l.s3[k] = core.s3;
                l.s4[k] = core.s4;
                l.saturation[k] = idle ? 0.0 : core.saturation;
                l.inverseSaturation[k] = idle ? 0.0 : core.inverseSaturation;
                // For a moving filter these settings still come from before the chunk. They are
                // never heard, because refresh replaces them ahead of the first sample.
                setLadderLane (l, k, idle ? LadderSettings {} : f->ladderSettings());
            }
        }

        // Each sample's controls, as one filter alone steps them.
        const auto refresh = [&lanes, &quads, &used] (int q) {
            for (int k = 0; k < used[q]; ++k)
                if (Filter* f = lanes[q][k]; f->chunkMoving)
                {
                    // Each moving filter steps exactly once per sample, before its settings are
                    // derived. Another call would make its ramps finish early.
                    f->stepControls();
                    setLadderLane (quads[q], k, f->ladderSettings());
                }
        };
        runLadderQuads (quads, numQuads, moving, used, in, outputs, count, refresh);

        for (int q = 0; q < numQuads; ++q)
            for (int k = 0; k < used[q]; ++k)
            {
                // Idle lanes have no filter and are left out by the loop's limit.
                auto& core = lanes[q][k]->core;
                core.s1 = quads[q].s1[k];
                core.s2 = quads[q].s2[k];
                core.s3 = quads[q].s3[k];
                core.s4 = quads[q].s4[k];
            }
        return;
    }
 #endif

    constexpr int most = 8;
    LadderPair pairs[most];
    Filter* lanes[most][2];
    const Sample* in[most][2];
    bool moving[most], single[most];
    const int numPairs = std::min ((numFilters + 1) / 2, most);
    for (int p = 0; p < numPairs; ++p)
    {
        Filter* a = filters[2 * p];
        // With an odd count the last pair has no second filter. The null pointer marks this for
        // the setup, the refresh and the write-back.
        Filter* b = 2 * p + 1 < numFilters ? filters[2 * p + 1] : nullptr;
        lanes[p][0] = a;
        lanes[p][1] = b;
        in[p][0] = inputs[2 * p];
        // An idle lane still reads a sample on each step, so it needs a valid pointer and borrows
        // its neighbour's input.
        in[p][1] = b != nullptr ? inputs[2 * p + 1] : inputs[2 * p];
        single[p] = b == nullptr;
        moving[p] = a->chunkMoving || (b != nullptr && b->chunkMoving);

        auto& q = pairs[p];
        const Core idle;
        const Core& cb = b != nullptr ? b->core : idle;
        q.s1 = _mm_set_pd (cb.s1, a->core.s1);
        q.s2 = _mm_set_pd (cb.s2, a->core.s2);
        q.s3 = _mm_set_pd (cb.s3, a->core.s3);
        q.s4 = _mm_set_pd (cb.s4, a->core.s4);
        q.saturation = _mm_set_pd (b != nullptr ? cb.saturation : 0.0, a->core.saturation);
        q.inverseSaturation = _mm_set_pd (b != nullptr ? cb.inverseSaturation : 0.0, a->core.inverseSaturation);
        setLadderSettings (q, a->ladderSettings(), b != nullptr ? b->ladderSettings() : LadderSettings {});
    }

    // Each sample's controls, as one filter alone steps them.
    const auto refresh = [&lanes, &pairs] (int p) {
        Filter* a = lanes[p][0];
        Filter* b = lanes[p][1];
        if (a->chunkMoving)
            a->stepControls();
        if (b != nullptr && b->chunkMoving)
            b->stepControls();
        // Both lanes are loaded again even if only one filter moves. For the one that stands
        // still, ladderSettings works from unchanged values and returns the same numbers.
        setLadderSettings (pairs[p], a->ladderSettings(), b != nullptr ? b->ladderSettings() : LadderSettings {});
    };
    runLadderPairs (pairs, numPairs, moving, single, in, outputs, count, refresh);

    for (int p = 0; p < numPairs; ++p)
    {
        double s[4][2];
        _mm_storeu_pd (s[0], pairs[p].s1);
        _mm_storeu_pd (s[1], pairs[p].s2);
        _mm_storeu_pd (s[2], pairs[p].s3);
        _mm_storeu_pd (s[3], pairs[p].s4);
        for (int lane = 0; lane < 2; ++lane)
            if (auto* f = lanes[p][lane])
            {
                f->core.s1 = s[0][lane];
                f->core.s2 = s[1][lane];
                f->core.s3 = s[2][lane];
                f->core.s4 = s[3][lane];
            }
    }
}
#endif

// Every filter must have had beginChunk for this chunk, since type and movement are read here, not
// decided. The groups run through all samples one after another, so no filter may take another's
// output as its input.
template <typename Sample>
void Filter::processChunks (Filter* const* filters, const Sample* const* inputs, Sample* const* outputs, int numFilters, int count)
{
    // The strict comparison leaves between one and sixteen filters for the code below. With 40
    // filters, two groups of sixteen run here and skip becomes 32, leaving eight; with 32, one
    // group runs here and sixteen are left.
    for (int first = 0; first + 16 < numFilters; first += 16)
        processChunks (filters + first, inputs + first, outputs + first, 16, count);
    const int skip = numFilters > 16 ? (numFilters - 1) / 16 * 16 : 0;
    filters += skip;
    inputs += skip;
    outputs += skip;
    numFilters -= skip;

    int rest = 0;
    Filter* others[16];
    const Sample* otherInputs[16];
    Sample* otherOutputs[16];

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    // Ladders and the 2-pole filters whose controls stand still go in pairs; the others one by one.
    Filter* paired[16];
    const Sample* pairedInputs[16];
    Sample* pairedOutputs[16];
    int numPaired = 0;
    Filter* ladders[16];
    const Sample* ladderInputs[16];
    Sample* ladderOutputs[16];
    int numLadders = 0;
    for (int k = 0; k < numFilters; ++k)
    {
        auto* f = filters[k];
        // The type is tested before movement, because the ladder code can step controls per sample
        // and the two-pole lanes cannot. A moving two-pole filter therefore has to run by itself.
        if (f->chunkFourPole)
        {
            ladders[numLadders] = f;
            ladderInputs[numLadders] = inputs[k];
            ladderOutputs[numLadders++] = outputs[k];
        }
        else if (! f->chunkMoving)
        {
            paired[numPaired] = f;
            pairedInputs[numPaired] = inputs[k];
            pairedOutputs[numPaired++] = outputs[k];
        }
        else
        {
            others[rest] = f;
            otherInputs[rest] = inputs[k];
            otherOutputs[rest++] = outputs[k];
        }
    }
    // The two-pole lanes take whole pairs only, so the last of an odd number joins the filters
    // that run singly. It gives the same samples there.
    if (numPaired % 2 == 1)
    {
        --numPaired;
        others[rest] = paired[numPaired];
        otherInputs[rest] = pairedInputs[numPaired];
        otherOutputs[rest++] = pairedOutputs[numPaired];
    }
    processTwoPolePairs (paired, pairedInputs, pairedOutputs, numPaired / 2, count);
    processLadders (ladders, ladderInputs, ladderOutputs, numLadders, count);
#else
    for (int k = 0; k < numFilters; ++k)
    {
        others[rest] = filters[k];
        otherInputs[rest] = inputs[k];
        otherOutputs[rest++] = outputs[k];
    }
#endif

    // Goes sample by sample across the filters rather than filter by filter. Each filter depends
    // only on its own past, so the order does not affect the result, and the processor can overlap
    // the separate recursions.
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < rest; ++k)
            otherOutputs[k][i] = (Sample) others[k]->step ((double) otherInputs[k][i]);
}

// The template's body is in this source file, so both sample types are instantiated here for
// callers elsewhere to link to.
template void Filter::processChunks<float> (Filter* const*, const float* const*, float* const*, int, int);
template void Filter::processChunks<double> (Filter* const*, const double* const*, double* const*, int, int);

// Turns the cutoff into the integrator gain g = tan (pi f / rate), and into g / (1 + g) for the
// ladder stages. At 1000 Hz and a rate of 44000 Hz these are about 0.0715 and 0.0667.
void Filter::prewarp() noexcept
{
    // The tangent is costly, so it is skipped while the cutoff stays exactly the same. A ramp of
    // multi or resonance alone does not trigger it. Callers can therefore call this freely before
    // they read the gains.
    if (cutoffFrequency == warpedCutoff)
        return;
    warpedCutoff = cutoffFrequency;
    warpedGain = std::tan (cutoffFrequency * core.reciprocal * pi);
    ladderDenominator = 1.0 + warpedGain;
    ladderGain = warpedGain / ladderDenominator;
}

// Advances both smoothers of each chosen part by one sample and computes what follows from them.
// It must run at most once per sample for a part, or the ramp would end too soon.
void Filter::updateControls (unsigned parts)
{
    if ((parts & multiPart) != 0)
    {
        // The limit applies to the sum, so a control of 0.8 with modulation of 0.5 gives 1, and
        // 0.2 with -0.5 gives 0.
        const double m = std::clamp (multiControl.getNextValue() + multiModulation.getNextValue(), 0.0, 1.0);
        core.multi = m;
        const double taps = 3.0 * m;
        // Splits the range into three stretches between neighbouring ladder taps. m = 0.4 gives
        // 1.2, hence index 1 and fraction 0.2; m = 1 gives index 3 with fraction 0, the default
        // case in ladderSettings.
        core.tapIndex = (std::int32_t) taps;
        core.tapFraction = taps - core.tapIndex;
    }
    if ((parts & cutoffPart) != 0)
    {
        const double c = std::clamp (cutoffControl.getNextValue() + cutoffModulation.getNextValue(), 0.0, 1.0);
        // Only the frequency is set here. The gains follow when prewarp is next called, so they
        // must not be read before that.
        cutoffFrequency = std::min ((double) FilterParameters::valueToHz ((float) c), highestCutoff);
    }
    if ((parts & resonancePart) != 0)
    {
        const double r = std::clamp (resonanceControl.getNextValue() + resonanceModulation.getNextValue(), 0.0, 1.0);
        // One resonance value serves both filter types: the two-pole loses damping, from 1 down to
        // 0, and the ladder gains feedback, from 0 up to 3.5. That stays below 4, where a linear
        // four-stage ladder starts to oscillate by itself.
        core.dampingOffset = 1.0 - r;
        core.feedback = 3.5 * r;
    }
}

double Filter::processTwoPoleSample (double x)
{
    auto& f = core;
    prewarp();
    const double g = warpedGain;

    // The damping grows with the band-pass level, which keeps full resonance bounded.
    const double e = 0.0876 * f.s1;
    // At full resonance the offset is 0 and only the polynomial damps. With s1 = 10, e is 0.876
    // and the damping comes to about 0.198; with s1 = 0 it is zero.
    const double damping = ((((0.0103592 * e + 0.00920833) * e + 0.185) * e + 0.05) * e + 1.0) - 1.0 + f.dampingOffset;

    const double hp = (x - 2.0 * damping * f.s1 - g * f.s1 - f.s2) / ((2.0 * damping + g) * g + 1.0);
    const double bp = g * hp + f.s1;
    const double lp = g * bp + f.s2;
    f.s1 = bp + g * hp;
    f.s2 = lp + g * bp;

    const double m = f.multi;
    // These three expressions are what laneMix encodes as weights, scale and masks, so a change
    // here has to be made there too. At m = 0.5 with band-pass on, the output is bp alone, scaled
    // to 1.
    if (! f.bandPass)
        return (1.0 - m) * lp + m * hp;
    if (m < 0.5)
        return 2.0 * ((0.5 - m) * lp + m * bp);
    return 2.0 * ((1.0 - m) * bp + (m - 0.5) * hp);
}

Filter::LadderSettings Filter::ladderSettings() noexcept
{
    // Brings ladderGain and ladderDenominator up to date with the cutoff before both are used
    // below.
    prewarp();
    LadderSettings s;
    const double G = ladderGain, k = core.feedback;
    s.gain = G;
    // u = (x - k S / (1 + g)) / (1 + k G^4), with the two divisions taken out of the recursion.
    s.feedbackGain = k / ladderDenominator;
    // With G = 0.5 and k = 3.5, G^4 is 0.0625 and the scale is 1 / 1.21875, about 0.82. It depends
    // on the controls only, so a chunk with steady controls needs this division just once.
    s.inputScale = 1.0 / (1.0 + k * (G * G * G * G));
    // Make up the gain the feedback takes away.
    s.makeup = 1.0 + 0.45 * k;

    // Fades between two neighbouring stages, from the fourth at multi 0 to the first at multi 1,
    // so the slope becomes gentler. Index 1 with fraction 0.2 gives 0.8 of stage three and 0.2 of
    // stage two.
    const double t = core.tapFraction;
    switch (core.tapIndex)
    {
        case 0: s.w4 = 1.0 - t; s.w3 = t; break;
        case 1: s.w3 = 1.0 - t; s.w2 = t; break;
        case 2: s.w2 = 1.0 - t; s.w1 = t; break;
        default: s.w1 = 1.0; break;
    }
    return s;
}

// One ladder sample where there are no vector lanes; the same operations as each lane of the
// pairs and quads.
double Filter::processLadderSample (double x)
{
    auto& f = core;
    const auto c = ladderSettings();
    const double G = c.gain;

    const double S = ((G * f.s1 + f.s2) * G + f.s3) * G + f.s4;
    const double u = (x - c.feedbackGain * S) * c.inputScale;

    // Stage 1 is the only saturating one.
    const double delta1 = (u - f.s1) * G;
    const double y1 = f.s1 + delta1;
    // Small values pass almost unchanged because the inverse scale restores a slope of 1. At 44000
    // Hz, 10 becomes about 9.84 and 100 about 51.9, and the state can never exceed about 71.3,
    // which bounds the ladder's resonance.
    f.s1 = fastatan::atan ((y1 + delta1) * f.saturation) * f.inverseSaturation;

    const double delta2 = (y1 - f.s2) * G;
    const double y2 = f.s2 + delta2;
    const double delta3 = (y2 - f.s3) * G;
    const double y3 = f.s3 + delta3;
    // Written only after both stages have used the old values. The new state is the stage's output
    // plus its increment, as in the two-pole integrators.
    f.s2 = y2 + delta2;
    f.s3 = y3 + delta3;

    const double delta4 = (y3 - f.s4) * G;
    const double y4 = f.s4 + delta4;
    f.s4 = y4 + delta4;

    // The brackets fix the order of the additions to that of the lanes, which keeps the rounding
    // the same.
    return c.makeup * (((c.w4 * y4 + c.w3 * y3) + c.w2 * y2) + c.w1 * y1);
}

} // namespace quarn
