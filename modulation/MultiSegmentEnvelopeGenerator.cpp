/*
 * Steps through a bound list of curve segments, turning a phase from 0 to 1 into levels between a
 * segment's start and end. Every entry into a segment goes through begin, which cleans the values,
 * chooses straight, flat or curved output and sets the step per sample. getNextSample and
 * getNextSamples emit and advance, then enterNextSegment moves on and wraps at the end of the
 * list. Phase shapes the level while counter decides completion, so the two must advance together.
 * Until a list is bound, the output is 0.
 */
#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace quarn
{
namespace
{
    // The framework's default float tolerance: absolute at the smallest normal, relative at epsilon.
    bool nearlyEqual (float a, float b) noexcept
    {
        // Infinity minus itself is NaN and would fail the tolerance test, so non-finite values are
        // compared directly.
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const float diff = std::abs (a - b);
        return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
    }

    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

    // Counters stop here, so a very long segment cannot overflow them.
    constexpr std::int32_t counterLimit = std::numeric_limits<std::int32_t>::max() - 1;
} // namespace

MultiSegmentEnvelopeGenerator::MultiSegmentEnvelopeGenerator()
{
    curveTable.reserve ((size_t) curveTableSize);
}

// Copying a vector need not copy its spare capacity, so the reserve is repeated; otherwise the
// copy could allocate at its first curved segment.
MultiSegmentEnvelopeGenerator::MultiSegmentEnvelopeGenerator (const MultiSegmentEnvelopeGenerator& other)
{
    curveTable.reserve ((size_t) curveTableSize);
    *this = other;
}

// Copies the list pointer, not the list: both generators read the same segments until one is bound
// elsewhere. The position is copied too, so the copy continues from the same sample.
MultiSegmentEnvelopeGenerator& MultiSegmentEnvelopeGenerator::operator= (const MultiSegmentEnvelopeGenerator& other)
{
    if (this == &other)
        return *this;
    lookup = other.lookup;
    startLevel = other.startLevel;
    endLevel = other.endLevel;
    flat = other.flat;
    linear = other.linear;
    counter = other.counter;
    length = other.length;
    phase = other.phase;
    increment = other.increment;
    curveTable.reserve ((size_t) curveTableSize);
    curveTable.assign (other.curveTable.begin(), other.curveTable.end());
    tableFrom = other.tableFrom;
    tableTo = other.tableTo;
    segments = other.segments;
    segmentIndex = other.segmentIndex;
    return *this;
}

// Straight segments get exactly 0, which begin tests with ==. So 0.00005 gives 0, 80 gives 50 and
// -80 gives -50.
float MultiSegmentEnvelopeGenerator::effectiveCurvature (float c) noexcept
{
    if (! std::isfinite (c) || std::abs (c) < minCurvature)
        return 0.0f;
    return std::clamp (c, -maxCurvature, maxCurvature);
}

// Signs are not checked: a negative length is valid and means a hold.
bool MultiSegmentEnvelopeGenerator::isPlayable (const SegmentList& list) noexcept
{
    if (list.empty())
        return false;
    return std::all_of (list.begin(), list.end(), [] (const SegmentDescriptor& s) {
        return std::isfinite (s.initialValue) && std::isfinite (s.finalValue) && std::isfinite (s.curvature)
            && std::isfinite (s.lengthSamples);
    });
}

void MultiSegmentEnvelopeGenerator::begin (float initialValue, float finalValue, float curvature, float lengthSamples, bool fresh) noexcept
{
    // Values from files reach this point; whatever they hold, the output stays finite.
    initialValue = finiteOr (initialValue, 0.0f);
    finalValue = finiteOr (finalValue, 0.0f);
    lengthSamples = finiteOr (lengthSamples, 0.0f);
    curvature = effectiveCurvature (curvature);

    // Tests the old length, so it must run before length is overwritten. A hold's negative length
    // is always reached, so leaving one starts at 0. Otherwise phase survives: at 0.25, a new
    // length of 200 puts counter at 50, while a new length of 0 or less leaves counter alone.
    if (fresh || (float) counter >= length)
    {
        counter = 0;
        phase = 0.0;
    }
    else if (lengthSamples > 0.0f)
    {
        // Re-timed while running: keep the position within the segment, so the rest of it plays
        // over the rest of the new length and it never runs past its end level.
        counter = (std::int32_t) std::min (std::round (phase * (double) lengthSamples), (double) counterLimit);
    }

    startLevel = initialValue;
    endLevel = finalValue;
    flat = nearlyEqual (finalValue, initialValue);
    length = lengthSamples;
    linear = (curvature == 0.0f);

    // Building costs 256 exponentials, so it is skipped when the table already has this bend or
    // the segment won't read it.
    if (! linear && ! flat && ! (curveTable.size() == (size_t) curveTableSize && tableFrom == -curvature && tableTo == curvature))
        buildCurveTable (-curvature, curvature);

    // Lengths up to FLT_MIN count as zero, which keeps the reciprocal finite.
    increment = nearlyEqual (length, 0.0f) ? 0.0 : (double) (1.0f / length);
}

// Affects only the segment being played, not the list; the next segment is again read from the
// list.
void MultiSegmentEnvelopeGenerator::startSegment (float initialValue, float finalValue, float curvature, float lengthSamples)
{
    begin (initialValue, finalValue, curvature, lengthSamples, false);
}

// Picks up edits made to the bound list in place. segmentIndex is not checked here, so a list that
// was shortened must be bound again first.
void MultiSegmentEnvelopeGenerator::startCurrentSegment()
{
    if (segments == nullptr)
        return;
    const auto& s = (*segments)[(size_t) segmentIndex];
    begin (s.initialValue, s.finalValue, s.curvature, s.lengthSamples, false);
}

// Replaces only the start level: the segment still takes its full length to reach its own final
// value.
void MultiSegmentEnvelopeGenerator::restartSegmentFrom (float level)
{
    if (segments == nullptr)
        return;
    const auto& s = (*segments)[(size_t) segmentIndex];
    begin (level, s.finalValue, s.curvature, s.lengthSamples, true);
}

void MultiSegmentEnvelopeGenerator::setSegments (const SegmentList* list, int index)
{
    if (list == nullptr || list->empty())
    {
        segments = nullptr;
        segmentIndex = 0;
        counter = 0;
        phase = 0.0;
        increment = 0.0;
        length = 0.0f;
        startLevel = endLevel = 0.0f;
        flat = true;
        linear = true;
        return;
    }

    // Clamps to the nearest end: index 9 in a list of four selects 3.
    index = std::clamp (index, 0, (int) list->size() - 1);
    // Lists are compared by address, so a different list with equal contents starts afresh.
    const bool sameSegment = (list == segments && index == segmentIndex);
    segments = list;
    segmentIndex = index;
    const auto& s = (*segments)[(size_t) segmentIndex];
    begin (s.initialValue, s.finalValue, s.curvature, s.lengthSamples, ! sameSegment);
}

void MultiSegmentEnvelopeGenerator::jumpToSegment (int index)
{
    if (segments == nullptr)
        return;
    index = std::clamp (index, 0, (int) segments->size() - 1);
    if (index == segmentIndex && length >= 0.0f)
        return;

    // This sample serves only to read the current level. It may also complete the segment and
    // enter the next one, which the two lines after it override.
    float level = 0.0f;
    getNextSample (level);
    segmentIndex = index;
    restartSegmentFrom (level);
}

// Unlike jumpToSegment, this restarts a segment that is already running and consumes no sample.
void MultiSegmentEnvelopeGenerator::startSegmentFrom (int index, float level)
{
    if (segments == nullptr)
        return;
    segmentIndex = std::clamp (index, 0, (int) segments->size() - 1);
    restartSegmentFrom (level);
}

// Needs a built table; begin ensures one for segments that are neither linear nor flat.
float MultiSegmentEnvelopeGenerator::curveAt (float t) const noexcept
{
    const int n = (int) curveTable.size();
    if (t < 0.0f)
        return curveTable[0];
    if (t >= 1.0f)
        return curveTable[(size_t) n - 1];
    // Scaling by the entry count, 256, puts any t from 255/256 up on the last entry, where the min
    // below stops the upper neighbour from leaving the table.
    const float x = t * (float) n;
    const int i = (int) x;
    const float f = x - (float) i;
    return curveTable[(size_t) i] * (1.0f - f) + curveTable[(size_t) std::min (i + 1, n - 1)] * f;
}

// Starts from the descriptor's own initial value, not the level just reached, so unequal
// neighbours make a step. Any fraction of a sample past the end is dropped.
bool MultiSegmentEnvelopeGenerator::enterNextSegment() noexcept
{
    ++segmentIndex;
    const bool wrapped = segmentIndex >= (int) segments->size();
    if (wrapped)
        segmentIndex = 0;

    const auto& s = (*segments)[(size_t) segmentIndex];
    begin (s.initialValue, s.finalValue, s.curvature, s.lengthSamples, true);
    return wrapped;
}

bool MultiSegmentEnvelopeGenerator::getNextSample (float& out) noexcept
{
    if (segments == nullptr)
    {
        out = 0.0f;
        return false;
    }

    // A hold advances neither phase nor counter, so only a call from outside ends it.
    if (length < 0.0f)
    {
        out = startLevel;
        return false;
    }

    const float t = (float) phase;
    if (linear)
        out = startLevel + (endLevel - startLevel) * std::min (t, 1.0f);
    else if (flat)
        out = startLevel;
    else
        out = startLevel + (endLevel - startLevel) * curveAt (t);

    phase += increment;
    if (counter < counterLimit)
        ++counter;

    // Tested after emitting, so even a zero-length segment gives one sample. A length of 2.5
    // completes with its third.
    if ((float) counter < length)
        return false;
    return enterNextSegment();
}

// Gives at least one sample whenever n is positive, so a caller looping over the rest of a block
// always progresses.
int MultiSegmentEnvelopeGenerator::getNextSamples (float* out, int n, bool& wrapped) noexcept
{
    wrapped = false;
    if (n <= 0)
        return 0;
    if (segments == nullptr || length < 0.0f)
    {
        std::fill (out, out + n, segments == nullptr ? 0.0f : startLevel);
        return n;
    }

    // The loop of getNextSample with the segment's constants held in registers.
    const float from = startLevel, span = endLevel - startLevel, end = length;
    const double step = increment;
    double p = phase;
    std::int32_t c = counter;
    int k = 0;
    bool complete = false;

    // Below 2^24 the counter converts to float exactly: the segment completes with the sample
    // that takes it to the length rounded up, found without comparing at every sample.
    constexpr std::int32_t exactCounts = 1 << 24;
    if (end < (float) exactCounts && c < exactCounts)
    {
        // At length 100.5 and counter 98 this is 101 - 98 = 3 samples. Re-timing can round counter
        // up to the length itself, giving 0, yet getNextSample would still emit one. The cap of n
        // + 1 is enough to show that the segment outlasts the block.
        const double toEnd = std::ceil ((double) end) - (double) c;
        const int samples = toEnd < 1.0 ? 1 : (int) std::min (toEnd, (double) n + 1.0);
        complete = samples <= n;
        k = complete ? samples : n;
        // Phase is summed step by step, not multiplied out, to round exactly as getNextSample
        // does. Flat segments advance it too, since re-timing reads it.
        if (linear)
            for (int j = 0; j < k; ++j)
            {
                out[j] = from + span * std::min ((float) p, 1.0f);
                p += step;
            }
        else if (flat)
            for (int j = 0; j < k; ++j)
            {
                out[j] = from;
                p += step;
            }
        else
            for (int j = 0; j < k; ++j)
            {
                out[j] = from + span * curveAt ((float) p);
                p += step;
            }
        c += k;
    }
    else
    {
        const auto advance = [&]() noexcept {
            p += step;
            if (c < counterLimit)
                ++c;
            complete = ! ((float) c < end);
        };
        // From 2^24 on, counter can round when converted to float, so completion is tested at each
        // sample with the same comparison as getNextSample.
        while (k < n && ! complete)
        {
            const float t = (float) p;
            out[k++] = linear ? from + span * std::min (t, 1.0f) : flat ? from : from + span * curveAt (t);
            advance();
        }
    }

    // Must be stored before enterNextSegment, which resets both for the new segment.
    phase = p;
    counter = c;
    if (complete)
        wrapped = enterNextSegment();
    return k;
}

void MultiSegmentEnvelopeGenerator::buildCurveTable (float from, float to) noexcept
{
    // Stays within the reserved capacity, so nothing is allocated. The bounds are stored as passed
    // because begin compares them with its own values.
    curveTable.resize ((size_t) curveTableSize, 0.0f);
    tableFrom = from;
    tableTo = to;

    from = std::isfinite (from) ? std::clamp (from, -maxCurvature, maxCurvature) : 0.0f;
    to = std::isfinite (to) ? std::clamp (to, -maxCurvature, maxCurvature) : 0.0f;

    // Normalises exp(-x) to run from 0 at from to 1 at to. A curvature of 1 gives about 0.73
    // halfway, a fast start; -1 gives about 0.27, a slow one.
    const float a = std::exp (-from);
    const float b = std::exp (-to);
    const float scale = 1.0f / (a - b);
    const float step = (to - from) / (float) (curveTableSize - 1);

    if (! std::isfinite (scale) || std::abs (to - from) < 2.0f * minCurvature)
    {
        // No usable bend: a straight ramp.
        for (int i = 0; i < curveTableSize; ++i)
            curveTable[(size_t) i] = (float) i / (float) (curveTableSize - 1);
        return;
    }

    float x = from;
    for (int i = 0; i < curveTableSize; ++i)
    {
        // Rounding in the summed x can push the ends slightly past 0 or 1.
        curveTable[(size_t) i] = std::clamp ((a - std::exp (-x)) * scale, 0.0f, 1.0f);
        x += step;
    }
}

bool MultiSegmentEnvelopeGenerator::fitSegmentLengths (SegmentList& list, int total)
{
    if (! isPlayable (list))
        return false;

    // A single segment takes the whole total, even if its own length was 0 or negative.
    if (list.size() == 1)
    {
        list.front().lengthSamples = (float) total;
        return true;
    }

    // The sum goes through the integer at every step, as the lengths are whole samples.
    constexpr float intLimit = 2.0e9f;
    int sum = 0;
    for (const auto& s : list)
    {
        // Checked before the cast, because converting a float outside the int range is undefined.
        const float next = (float) sum + s.lengthSamples;
        if (! (std::abs (next) < intLimit))
            return false;
        sum = (int) next;
    }

    if (sum <= 0)
        return false;

    // Already fitted: the single-precision scaling could take a sample off a whole length, so a
    // list saved and loaded again would drift.
    if (sum == total && std::all_of (list.begin(), list.end(), [] (const SegmentDescriptor& s) { return s.lengthSamples == std::trunc (s.lengthSamples); }))
        return true;

    // 64 bits wide, as several lengths near the 2e9 clamp would overflow an int.
    std::int64_t running = 0;
    for (size_t i = 0; i + 1 < list.size(); ++i)
    {
        // Lengths 1, 2, 1 fitted to 10 scale to 2.5 and 5, truncated to 2 and 5; the last segment
        // then takes 10 - 7 = 3.
        const float scaled = std::clamp (list[i].lengthSamples / (float) sum * (float) total, -intLimit, intLimit);
        const int l = (int) scaled;
        list[i].lengthSamples = (float) l;
        running += l;
    }
    list.back().lengthSamples = (float) ((std::int64_t) total - running);
    return true;
}
} // namespace quarn
