#include "sources/encoder/LoopPointFinder.h"
#include "sources/encoder/VectorClones.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Ends the search when its worker thread is asked to stop; off a juce::Thread nothing stops it.
struct StopRequest
{
    juce::Thread* thread = juce::Thread::getCurrentThread();
    bool operator()() const { return thread != nullptr && thread->threadShouldExit(); }
};

double largestMagnitude (const double* x, int64_t from, int64_t to)
{
    double m = 0;
    for (int64_t i = from; i < to; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

// The first index in [from, to) whose first neighbourhood value leaves (u - first)^2 within bound,
// or to. A pair that fails there fails the whole comparison, whose sum already exceeds the bound
// after that first term; the blocks are scanned whole so that the comparisons run side by side.
LUMIVANE_VECTOR_CLONES size_t firstWithin (const double* first, size_t from, size_t to, double u, double bound)
{
    size_t i = from;
#if defined(__GNUC__) || defined(__clang__)
    typedef long long MaskLanes __attribute__ ((vector_size (4 * sizeof (long long))));
    constexpr size_t block = 16;
    using VedudIzura::DoubleLanes;
    const DoubleLanes us { u, u, u, u }, bounds { bound, bound, bound, bound };
    for (; i + block <= to; i += block)
    {
        MaskLanes outside = { -1, -1, -1, -1 };
        for (size_t k = 0; k < block; k += 4)
        {
            DoubleLanes f;
            std::memcpy (&f, first + i + k, sizeof f);
            const DoubleLanes d = us - f;
            outside &= (d * d > bounds);
        }
        if (! (outside[0] & outside[1] & outside[2] & outside[3]))
            break;
    }
#endif
    for (; i < to; ++i)
    {
        const double d = u - first[i];
        if (! (d * d > bound))
            return i;
    }
    return to;
}
} // namespace

LoopPointFinder::LoopPointFinder (double slope, double minLoop, double minSpacing, double quality,
                                  uint64_t candidates, uint64_t loops, uint64_t multiple)
    : slopeRatio (slope), minLoopSeconds (minLoop), minSpacingSeconds (minSpacing), qualityLimit (quality),
      maxCandidates (candidates), loopsToReturn (loops), candidateMultiple (multiple)
{
}

bool LoopPointFinder::findLoops (const double* x, int valueCount, int channels, int sampleRate,
                                 std::vector<FoundLoop>& results, bool findSustain, int startPercent, int endPercent,
                                 const std::vector<LoopBounds>& existingLoops) const
{
    const StopRequest stop;
    const int64_t count = x != nullptr ? std::max (valueCount, 0) : 0;
    const int64_t s = channels;
    if (s < 1)
        return false;

    // 1. The peak and the channel that first reaches it.
    double peak = 0;
    int64_t p = 0;
    for (int64_t frame = 0; frame < count; frame += s)
        for (int64_t c = 0; c < s && frame + c < count; ++c)
            if (std::abs (x[frame + c]) > peak)
            {
                peak = std::abs (x[frame + c]);
                p = c;
            }

    // 2. The sustain section: after the attack, before the release.
    int64_t windowStart = 0, windowEnd = 0;
    bool haveWindow = false;
    const int64_t block = int64_t (sampleRate / 20) * s;
    if (findSustain && block >= 1)
    {
        int64_t attackEnd = 0;
        double previous = 0;
        for (int64_t pos = 0; pos < count - block; pos += block)
        {
            if (stop())
                return false;
            const double m = largestMagnitude (x, pos, pos + block);
            if (! (m > previous))
            {
                attackEnd = pos + block;
                break;
            }
            previous = m;
        }
        attackEnd -= attackEnd % s;
        const int64_t sustainStart = attackEnd + (int64_t (sampleRate) * s) / 4;

        int64_t releaseStart = 0;
        double later = 0;
        for (int64_t c = count;; c -= block)
        {
            if (stop())
                return false;
            if (c - block <= 0)
            {
                releaseStart = 0;
                break;
            }
            const double m = largestMagnitude (x, c - block + 1, std::min (c + 1, count));
            if (! (m < peak / 4 || m > later))
            {
                releaseStart = c;
                break;
            }
            later = m;
        }
        releaseStart -= releaseStart % s;

        if (sustainStart <= releaseStart)
        {
            windowStart = sustainStart;
            windowEnd = releaseStart;
            haveWindow = true;
        }
    }

    // 3. The percent window, held inside the array.
    if (! haveWindow)
    {
        if (endPercent < startPercent)
            return false;
        windowStart = std::clamp<int64_t> (int64_t (double (count) * (startPercent / 100.0)), 0, count);
        windowEnd = std::clamp<int64_t> (int64_t (double (count) * (endPercent / 100.0)), 0, count);
    }

    // 4. and 5. Flat points of the peak channel: steps well below the window's largest.
    double largestStep = 0;
    for (int64_t i = windowStart + p; i < windowEnd - s; i += s)
    {
        if (stop())
            return false;
        largestStep = std::max (largestStep, std::abs (x[i + s] - x[i]));
    }
    std::vector<int64_t> candidates;
    const double flat = largestStep * slopeRatio;
    for (int64_t i = windowStart + p; i < windowEnd - s; i += s)
    {
        if (stop())
            return false;
        if (std::abs (x[i + s] - x[i]) < flat)
            candidates.push_back (i);
    }

    // 6. Thinning, evenly over the list.
    if (candidates.size() > maxCandidates)
    {
        const double stride = double (candidates.size()) / double (maxCandidates);
        std::vector<int64_t> kept;
        kept.reserve (size_t (maxCandidates));
        for (uint64_t k = 0; k < maxCandidates; ++k)
        {
            if (stop())
                return false;
            kept.push_back (candidates[size_t (double (k) * stride)]);
        }
        candidates.swap (kept);
    }

    // 7. Pairing: each start takes the nearest later point long enough away whose neighbourhood
    // (two frames before to two after) matches its own.
    const double spacing = minSpacingSeconds * sampleRate * double (s);
    const double spacingFrames = minSpacingSeconds * sampleRate;
    const double minLength = minLoopSeconds * sampleRate * double (s);
    const double limit = qualityLimit / 32767.0 * double (s);
    const int64_t span = 5 * s;
    const double sumBound = limit * limit * double (span) * (1 + 1e-9);   // only to end hopeless sums early
    const uint64_t wanted = loopsToReturn * candidateMultiple;

    // Each point's first neighbourhood value side by side, and the points whose neighbourhood
    // ends inside the sample (a prefix: the list ascends).
    std::vector<double> first (candidates.size(), 0.0);
    size_t ending = 0;
    for (size_t c = 0; c < candidates.size(); ++c)
    {
        const int64_t b = candidates[c] - p;
        if (b - 2 * s >= 0 && b - 2 * s < count)
            first[c] = x[b - 2 * s];
        if (b + 3 * s <= count)
            ending = c + 1;
    }
    constexpr size_t stopInterval = 1 << 14;   // pairs between two looks at the stop request

    std::vector<FoundLoop> found;
    for (size_t ci = 0; ci + 1 < candidates.size(); ++ci)
    {
        if (stop())
            return false;
        const int64_t a = candidates[ci] - p;
        if (! exhaustive && ! found.empty() && double (a - int64_t (found.back().start) * s) < spacing)
            continue;
        if (a - 2 * s < 0)
            continue;   // the neighbourhood would reach outside the sample

        // Points closer than the shortest loop are passed over anyway.
        auto cj = size_t (std::lower_bound (candidates.begin() + std::ptrdiff_t (ci) + 1, candidates.end(), a,
                                            [&] (int64_t c, int64_t start) { return double (c - p - start) < minLength; })
                          - candidates.begin());
        while (cj < ending)
        {
            if (stop())
                return false;
            const size_t to = std::min (ending, cj + stopInterval);
            cj = firstWithin (first.data(), cj, to, x[a - 2 * s], sumBound);
            if (cj == to)
                continue;
            const int64_t b = candidates[cj++] - p;
            const double* u = x + (a - 2 * s);
            const double* v = x + (b - 2 * s);
            double sum = 0;
            int64_t k = 0;
            for (; k < span && sum <= sumBound; ++k)
                sum += (u[k] - v[k]) * (u[k] - v[k]);
            if (k < span)
                continue;
            const double rms = std::sqrt (sum / double (span));
            if (! (rms < limit))
                continue;

            const auto start = int32_t (a / s);
            const auto end = int32_t (b / s - 1);
            const bool known = std::any_of (existingLoops.begin(), existingLoops.end(), [&] (const LoopBounds& e) {
                return (e.start == start && e.end == end) || std::abs (double (e.start) - double (start)) < spacingFrames;
            });
            if (! known)
                found.push_back ({ start, end, rms });
            break;
        }
        if (! exhaustive && wanted > 0 && found.size() >= wanted)
            break;
    }

    // 8. Best first (a selection sort: equal entries may change places).
    for (size_t i = 0; i < found.size(); ++i)
    {
        if (stop())
            return false;
        size_t best = i;
        for (size_t j = i + 1; j < found.size(); ++j)
            if (found[j].quality < found[best].quality)
                best = j;
        std::swap (found[i], found[best]);
    }

    // 9.
    if (found.empty())
        return false;

    // 10. Selection: the best, then loops that start or end inside one already chosen.
    std::vector<FoundLoop> chosen;
    std::vector<char> taken (found.size(), 0);
    if (existingLoops.empty())
    {
        chosen.push_back (found.front());
        taken.front() = 1;
    }
    else
    {
        for (const auto& e : existingLoops)
            chosen.push_back ({ e.start, e.end, 0.0 });
    }

    const size_t target = existingLoops.size() + size_t (loopsToReturn);
    while (chosen.size() < target)
    {
        bool took = false;
        for (size_t i = 0; i < found.size() && ! took; ++i)
        {
            if (stop())
                return false;
            if (taken[i])
                continue;
            const FoundLoop& loop = found[i];
            if (exhaustive && std::any_of (chosen.begin(), chosen.end(), [&] (const FoundLoop& r) {
                    return std::abs (double (r.start) - double (loop.start)) <= spacingFrames;
                }))
                continue;
            const bool inside = std::any_of (chosen.begin(), chosen.end(), [&] (const FoundLoop& r) {
                return (loop.start > r.start && loop.start < r.end) || (loop.end > r.start && loop.end < r.end);
            });
            if (inside)
            {
                chosen.push_back (loop);
                taken[i] = 1;
                took = true;
            }
        }
        if (! took)
            break;
    }

    // 11. Only the new loops go back.
    chosen.erase (chosen.begin(), chosen.begin() + std::ptrdiff_t (existingLoops.size()));
    results.insert (results.end(), chosen.begin(), chosen.end());
    return ! chosen.empty();
}
