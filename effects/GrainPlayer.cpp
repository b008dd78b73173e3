/*
 * Plays overlapping grains cut from a ring recording of 16-bit samples and mixes them into
 * interleaved stereo. For each block, play first walks the frames to decide where grains start,
 * and Grain::start fixes a grain's length, speed, pan, read position and window from the controls.
 * Each active grain is then added to the cleared output, carrying its phases from block to block
 * until its envelope runs out and its slot becomes free. Finally the mix is scaled by a smoothed
 * gain that falls as more grains overlap. GrainTables holds the shared lookup curves.
 */
#include "effects/GrainPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define LUMIVANE_GRAIN_SSE2 1
#endif

namespace quarn
{
namespace
{
    // Each pair of entries describes one window shape. A slope base of 1 stays 1 after the power
    // in start, while 1.3 grows to over a thousand, which gives an almost rectangular window. The
    // peaks stay strictly between 0 and 2 because shapeEnvelope divides by the peak and by 2 minus
    // the peak.
    constexpr std::array<float, 5> windowSlopes { 1.3f, 1.0f, 1.0f, 1.0f, 1.0f };
    constexpr std::array<float, 5> windowPeaks { 1.0f, 1.998f, 0.002f, 1.0f, 1.0f };

    int wrapIndex (long long index, int size) noexcept
    {
        // The remainder takes the sign of the index, so a negative one needs a turn added: -3 in a
        // ring of 1000 becomes 997. The size must be above 0, which play checks before it starts
        // or renders a grain.
        long long r = index % size;
        if (r < 0)
            r += size;
        return (int) r;
    }

    float ratioFor (const GrainTables& tables, float semitones) noexcept
    {
        // The offset makes the value positive, so the cast rounds down for negative pitches too.
        // For 7.5 semitones, a is 135.5: entry 135 gives 7 semitones and fraction 128 the
        // remaining half, and their product is about 1.542. Pitches beyond the table are held at
        // its ends.
        const float a = semitones + 128.0f;
        const int whole = std::clamp ((int) a, 0, 255);
        const int fraction = std::clamp ((int) ((a - (float) (int) a) * 256.0f), 0, 255);
        return tables.semitones[(size_t) whole] * tables.fine[(size_t) fraction];
    }
} // namespace

//==============================================================================
GrainTables::GrainTables()
{
    constexpr double pi = 3.141592653589793;
    // Exponential from 512 to 16384 samples, so equal steps of the control multiply the length
    // equally; the middle entry is 2896.
    for (int k = 0; k <= 256; ++k)
        sizes[(size_t) k] = (float) std::floor (512.0 * std::pow (32.0, (double) k / 256.0));
    sizes[257] = sizes[256];

    for (int k = 0; k < 256; ++k)
    {
        // Whole semitones from -128 to 127; the fine table splits one semitone into 256 steps, as
        // 12 times 256 is 3072.
        semitones[(size_t) k] = (float) std::pow (2.0, (double) (k - 128) / 12.0);
        fine[(size_t) k] = (float) std::pow (2.0, (double) k / 3072.0);
    }

    // A full turn is 1024 entries, so an offset of 256 turns the sine into the cosine. The pan in
    // start reads as far as entry 513.
    for (int k = 0; k < (int) sine.size(); ++k)
        sine[(size_t) k] = (float) std::sin (2.0 * pi * k / 1024.0);
}

const GrainTables& GrainTables::get()
{
    static const GrainTables tables;
    return tables;
}

//==============================================================================
float Grain::start (Grain& grain, const GranularControls& c, int predelay, int size, int now, int quality, GrainRandom& random) noexcept
{
    const auto& tables = GrainTables::get();

    // Length.
    const float x = std::clamp (c.size, 0.0f, 1.0f) * 256.0f;
    const int i = (int) x;
    const float t = x - (float) i;
    // A size of 0.5 gives x = 128 and 2896 samples. At full size there is nothing to interpolate
    // towards, so the last entry is used directly.
    float length = i >= 256 ? tables.sizes[256] : tables.sizes[(size_t) i] + (tables.sizes[(size_t) i + 1] - tables.sizes[(size_t) i]) * t;

    // Transposition.
    const float ratio = ratioFor (tables, c.pitch);
    // The negated pitch gives roughly 1 / ratio without a division. An octave up in a ring of
    // 48000 samples limits the length to 6000 frames, which read 12000 samples, a quarter of the
    // ring.
    const float inverse = ratioFor (tables, -c.pitch);

    // Pan: u = 1 is full left, u = 0 full right.
    const float r = random.next();
    const float u = std::clamp (0.5f + (r - 0.5f) * c.spread, 0.0f, 1.0f);
    // The gains are a sine and cosine of the same angle, so their squares add up to 1 at every
    // position. With no spread u is 0.5 and both gains are about 0.707.
    const int pi = std::min ((int) (256.0f * u), 256);
    const float pt = 256.0f * u - (float) pi;
    grain.leftGain = tables.sine[(size_t) pi] + (tables.sine[(size_t) pi + 1] - tables.sine[(size_t) pi]) * pt;
    grain.rightGain = tables.sine[(size_t) pi + 256] + (tables.sine[(size_t) pi + 257] - tables.sine[(size_t) pi + 256]) * pt;

    // A transposed-up grain reads at most a quarter of the recording.
    if (ratio > 1.0f)
        length = std::min (length, 0.25f * (float) size * inverse);

    // With ratio 1, a length of 4800 and a ring of 48000, positions 0, 0.5 and 1 give delays of
    // 4800, 24000 and 43200. Position 0 leaves just the span the grain reads behind the write
    // head. Position 1 stays one grain length short of the full ring, so a head advancing one
    // sample per frame does not reach the start before the grain is over.
    const int delay = (int) (c.position * ((float) size - ratio * length - length) + ratio * length);
    grain.startIndex = wrapIndex ((long long) now - delay, size);

    // Fixed point with 16 fraction bits: a ratio of 1.5 becomes 98304.
    const auto step = (std::int32_t) (ratio * 65536.0f);
    // The lower limit of 2 also keeps the envelope increment below from dividing by zero.
    const int evenLength = std::max (2, (int) length & ~1);

    grain.reverse = c.reverse;
    // A reversed grain covers the same span from its far end, counting down towards the start
    // index.
    grain.phase = grain.reverse ? (std::int32_t) evenLength * step : 0;
    grain.increment = grain.reverse ? -step : step;

    grain.predelay = predelay;
    grain.envelopePhase = 0.0f;
    // The envelope phase runs from 0 to 2 over the grain, whatever its length.
    grain.envelopeIncrement = 2.0f / (float) evenLength;

    // Window.
    const float k = std::clamp (c.windowFactor, 0.0f, 1.0f) * 3.0f;
    const int w = std::min ((int) k, 3);
    const float wt = k - (float) w;
    float slopeBase = windowSlopes[(size_t) w + 1], peak = windowPeaks[(size_t) w + 1];
    // The blend reaches the next shape at 10/11 of the way and holds it for the rest, hence the
    // factor 1.1. A window factor of 0.5 gives k = 1.5, so the peak moves 0.55 of the way from
    // 1.998 to 0.002 and lands near 0.9.
    if (wt < 0.9090909f)
    {
        slopeBase = windowSlopes[(size_t) w] + (windowSlopes[(size_t) w + 1] - windowSlopes[(size_t) w]) * wt * 1.1f;
        peak = windowPeaks[(size_t) w] + (windowPeaks[(size_t) w + 1] - windowPeaks[(size_t) w]) * wt * 1.1f;
    }
    grain.slope = std::pow (slopeBase, 27.0f);
    grain.peak = peak;

    grain.active = true;
    grain.quality = quality;
    return length;
}

namespace
{
    // The window level for each envelope phase in place: the rising side up to the peak, the
    // falling side after it, at most 1.
    void shapeEnvelope (float* phases, int count, float peak, float slope) noexcept
    {
        int i = 0;
#if LUMIVANE_GRAIN_SSE2
        const __m128 p = _mm_set1_ps (peak), s = _mm_set1_ps (slope), two = _mm_set1_ps (2.0f), one = _mm_set1_ps (1.0f);
        const __m128 fall = _mm_sub_ps (two, p);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 e = _mm_loadu_ps (phases + i);
            const __m128 rising = _mm_div_ps (_mm_mul_ps (e, s), p);
            const __m128 falling = _mm_div_ps (_mm_mul_ps (_mm_sub_ps (two, e), s), fall);
            // Both sides are computed for all four phases, and the mask then picks one per lane.
            const __m128 up = _mm_cmple_ps (e, p);
            const __m128 v = _mm_or_ps (_mm_and_ps (up, rising), _mm_andnot_ps (up, falling));
            _mm_storeu_ps (phases + i, _mm_min_ps (one, v)); // std::min (v, 1): v unless 1 < v
        }
#endif
        // Handles the last few phases, or all of them without SSE2. With peak 0.5 and slope 1,
        // phase 0.25 gives 0.5 on the rising side and phase 1.25 gives 0.5 on the falling side.
        for (; i < count; ++i)
        {
            const float e = phases[i];
            const float v = e <= peak ? e * slope / peak : (2.0f - e) * slope / (2.0f - peak);
            phases[i] = std::min (v, 1.0f);
        }
    }
} // namespace

// Adds the grain to frames, so the caller clears them first; envelope is scratch space for n
// values. The whole envelope is worked out before any sample is read, which leaves the sample
// loops with a fixed end.
template <int Quality>
void Grain::render (Grain& grain, const GrainBuffer& recording, float* frames, float* envelope, int n) noexcept
{
    if (! grain.active)
        return;

    int first = 0;
    if (grain.predelay > 0)
    {
        // A grain started at frame 40 of a 64-frame block leaves frames 0 to 39 alone and plays
        // from 40. Later blocks find the delay used up and play from frame 0.
        first = std::min (n, grain.predelay);
        grain.predelay -= first;
    }

    // The envelope's phase before each frame's step; the frame whose step reaches 2 ends the
    // grain and is not played.
    int end = n;
    bool ends = false;
    float e = grain.envelopePhase;
    for (int i = first; i < n; ++i)
    {
        envelope[i] = e;
        e += grain.envelopeIncrement;
        // With an even length of 4 the increment is 0.5 and the phases are 0, 0.5, 1 and 1.5. The
        // step from 1.5 reaches 2, so three frames are played.
        if (e >= 2.0f)
        {
            end = i;
            ends = true;
            break;
        }
    }
    grain.envelopePhase = e;
    shapeEnvelope (envelope + first, end - first, grain.peak, grain.slope);

    const int size = recording.size;
    const std::int16_t* x = recording.samples;

    int i = first;
#if LUMIVANE_GRAIN_SSE2
    if constexpr (Quality == 1)
    {
        // Four frames at a time while every read lies inside the ring; the steps per frame are
        // those below. Both neighbours of a read come in one 32-bit load.
        const __m128i steps = _mm_set_epi32 (3 * grain.increment, 2 * grain.increment, grain.increment, 0);
        const __m128i start = _mm_set1_epi32 (grain.startIndex), fractionMask = _mm_set1_epi32 (0xffff);
        const __m128 toFraction = _mm_set1_ps (1.0f / 65536.0f), full = _mm_set1_ps (32768.0f);
        const __m128 leftGain = _mm_set1_ps (grain.leftGain), rightGain = _mm_set1_ps (grain.rightGain);
        alignas (16) std::int32_t at[4];

        for (; i + 4 <= end; i += 4)
        {
            const __m128i phases = _mm_add_epi32 (_mm_set1_epi32 (grain.phase), steps);
            const __m128i index = _mm_add_epi32 (start, _mm_srai_epi32 (phases, 16));
            _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
            // As unsigned, a negative index becomes huge, so one comparison covers both ends of
            // the ring. On leaving, the phase still belongs to frame i, and the scalar loop
            // carries on from there with wrapping.
            if ((unsigned) at[0] >= (unsigned) size || (unsigned) at[1] >= (unsigned) size || (unsigned) at[2] >= (unsigned) size
                || (unsigned) at[3] >= (unsigned) size)
                break;

            std::uint32_t pairs[4];
            // Copied bytewise because the pair may start at an odd sample, where a 32-bit pointer
            // would be misaligned. At the last ring index the second sample comes from the guard.
            for (int k = 0; k < 4; ++k)
                std::memcpy (&pairs[k], x + at[k], sizeof (std::uint32_t));
            const __m128i both = _mm_set_epi32 ((int) pairs[3], (int) pairs[2], (int) pairs[1], (int) pairs[0]);
            // The low half holds the sample at the index and the high half its successor. Shifting
            // left and then arithmetically right restores the sign of the low one.
            const __m128 a = _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_slli_epi32 (both, 16), 16));
            const __m128 b = _mm_cvtepi32_ps (_mm_srai_epi32 (both, 16));
            const __m128 f = _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (phases, fractionMask)), toFraction);

            const __m128 s = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), f));
            const __m128 v = _mm_mul_ps (_mm_div_ps (s, full), _mm_loadu_ps (envelope + i));
            const __m128 l = _mm_mul_ps (v, leftGain), r = _mm_mul_ps (v, rightGain);
            float* const out = frames + 2 * i;
            // Interleaving puts left and right of the first two frames into one vector and those
            // of the last two into the next.
            _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), _mm_unpacklo_ps (l, r)));
            _mm_storeu_ps (out + 4, _mm_add_ps (_mm_loadu_ps (out + 4), _mm_unpackhi_ps (l, r)));
            grain.phase += 4 * grain.increment;
        }
    }
#endif

    for (; i < end; ++i)
    {
        const float level = envelope[i];

        // Every read stays inside the ring and its guard, whichever way the grain runs and
        // however late its envelope ends.
        int index = grain.startIndex + (grain.phase >> 16);
        if ((unsigned) index >= (unsigned) size)
            index = wrapIndex (index, size);
        const float f = (float) (grain.phase & 0xffff) * (1.0f / 65536.0f);

        float s;
        if constexpr (Quality == 1)
        {
            const float a = (float) x[index];
            s = a + ((float) x[index + 1] - a) * f;
        }
        else
        {
            // Reads up to three samples past the index, so the guard must hold at least three
            // samples, repeating the ring's start if the wrap is to be seamless. The curve passes
            // through x0 at f = 0 and x1 at f = 1, so this quality sounds one sample later in the
            // recording than the linear one.
            const float xm = (float) x[index], x0 = (float) x[index + 1], x1 = (float) x[index + 2], x2 = (float) x[index + 3];
            const float c = (x1 - xm) * 0.5f;
            const float v = x0 - x1;
            const float w = c + v;
            const float a = w + v + (x2 - x0) * 0.5f;
            const float b = w + a;
            s = ((a * f - b) * f + c) * f + x0;
        }

        const float v = s / 32768.0f * level;
        frames[2 * i] += v * grain.leftGain;
        frames[2 * i + 1] += v * grain.rightGain;
        grain.phase += grain.increment;
    }

    // The slot is offered again at the next play call, since the free list was built before
    // rendering.
    if (ends)
        grain.active = false;
}

void Grain::renderLinear (Grain& grain, const GrainBuffer& recording, float* frames, float* envelope, int n) noexcept
{
    render<1> (grain, recording, frames, envelope, n);
}

void Grain::renderHermite (Grain& grain, const GrainBuffer& recording, float* frames, float* envelope, int n) noexcept
{
    render<2> (grain, recording, frames, envelope, n);
}

//==============================================================================
GrainPlayer::GrainPlayer()
{
    GrainTables::get(); // built here, never on the audio thread
    init (1, 32);
}

void GrainPlayer::init (int channels, int maximum) noexcept
{
    maximumGrains = std::clamp (maximum, 0, slots);
    // With 32 grains the threshold is 24.
    highQualityThreshold = maximumGrains * 3 / 4;
    channelCount = channels;
    for (auto& grain : grains)
    {
        grain.active = false;
        grain.envelopePhase = 2.0f;
    }
    averageActive = 0.0f;
    outputGain = 1.0f;
    // Stands in as the previous grain until one has started, because both schedules derive their
    // timing from it.
    lastGrainSize = 1024.0f;
    triggerClock = 0;
    triggerPending = false;
}

int GrainPlayer::countActive() const noexcept
{
    int active = 0;
    for (int i = 0; i < maximumGrains; ++i)
        active += grains[(size_t) i].active ? 1 : 0;
    return active;
}

float GrainPlayer::fastInverseSqrt (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits = 0x5f3759dfu - (bits >> 1);
    float y;
    std::memcpy (&y, &bits, sizeof y);
    // One Newton step refines the estimate taken from the float's bits; 4 gives about 0.499. The
    // argument must be positive, and play passes values above 1.
    return y * (1.5f - 0.5f * x * y * y);
}

void GrainPlayer::play (const GrainBuffer& recording, const GranularControls& controls, float* frames, int n) noexcept
{
    // Frames beyond maxFrames are neither cleared nor rendered, so longer blocks have to be split
    // by the caller.
    n = std::clamp (n, 0, maxFrames);
    const GranularControls c = controls; // this block's copy

    const float o2 = c.overlap * c.overlap;
    // The fourth power keeps low overlaps sparse: 0.5 with 32 grains asks for 2 at a time. After a
    // grain of 1024 samples the regular schedule then starts one every 512 frames.
    const float target = (float) maximumGrains * o2 * o2;
    const float lastSize = lastGrainSize;

    float probability = -1.0f;
    if (! c.regularSchedule)
    {
        // Per frame, so on average the target number of grains starts within one grain length.
        probability = lastSize > 0.0f ? target / lastSize : 0.0f;
        // The regular test below runs in both modes; the low count holds it back until a random
        // start sets it to 0.
        countdown = -1000.0f;
    }

    int freeCount = 0;
    for (int i = 0; i < maximumGrains; ++i)
        if (! grains[(size_t) i].active)
            freeList[(size_t) freeCount++] = i;

    const bool canStart = recording.samples != nullptr && recording.size > 0;

    for (int j = 0; j < n; ++j)
    {
        countdown += 1.0f;
        const float r = random.next();

        if (c.trigger)
        {
            // The trigger asks for a grain at clock 0 and again each triggerPeriod frames while
            // held. Releasing it stops the clock without resetting it.
            if (triggerClock == 0)
                triggerPending = true;
            if (++triggerClock >= triggerPeriod)
                triggerClock = 0;
        }
        else
        {
            triggerPending = false;
        }

        // A pending trigger survives this skip and fires on the first later frame with a free
        // slot, provided the trigger is still held.
        if (freeCount == 0 || ! canStart)
            continue;

        const bool regularDue = target > 0.0f && countdown >= lastSize / target;
        if (! (regularDue || triggerPending || (r < probability && averageActive < target)))
            continue;

        // Every grain plays in the direction of the reverse switch (off in this system).
        const int slot = freeList[(size_t) freeCount - 1];
        // Counted before this grain takes its slot: with 32 slots, up to 7 busy ones still allow
        // the Hermite reading, and beyond that the cheaper linear one is used. The grain keeps its
        // quality until it ends.
        const int quality = freeCount > highQualityThreshold ? 2 : 1;
        --freeCount;

        // The block's n samples count as already recorded, so frame j lies n - j behind the write
        // head. This may be negative; start wraps it.
        lastGrainSize = Grain::start (grains[(size_t) slot], c, j, recording.size, recording.writeHead - n + j, quality, random);
        countdown = 0.0f;
        triggerPending = false;
        ++startedGrains;
    }

    std::fill (frames, frames + 2 * n, 0.0f);

    if (canStart)
        for (int i = 0; i < maximumGrains; ++i)
        {
            auto& grain = grains[(size_t) i];
            if (grain.quality == 2)
                Grain::renderHermite (grain, recording, frames, envelopeScratch.data(), n);
            else
                Grain::renderLinear (grain, recording, frames, envelopeScratch.data(), n);
        }

    // Normalisation by the smoothed count of overlapping grains.
    const float active = (float) (maximumGrains - freeCount);
    // Rises fast and falls slowly, once per block: from 0 towards 10 grains it reaches 9, from 10
    // towards 0 it drops to 8.
    averageActive += (active - averageActive) * (active > averageActive ? 0.9f : 0.2f);

    // An average of 5 gives a gain of about one half. At 2 the root is 1 as well, so the two cases
    // join with barely a step.
    float gain = averageActive <= 2.0f ? 1.0f : fastInverseSqrt (averageActive - 1.0f);
    // Makeup gain for the sloped windows: it reaches its full amount at a window factor of 0.5 and
    // then multiplies the gain by 1 + overlap.
    const float w = std::clamp (1.0f + 2.0f * c.windowFactor, 1.0f, 2.0f);
    if (n > 0)
        gain *= 1.0f + (w - 1.0f) * c.overlap;

    for (int j = 0; j < n; ++j)
    {
        // The target changes once per block, so the gain closes 1 percent of the distance per
        // frame, about 63 percent after 100 frames, to avoid audible steps.
        outputGain += (gain - outputGain) * 0.01f;
        frames[2 * j] *= outputGain;
        frames[2 * j + 1] *= outputGain;
    }
}
} // namespace quarn
