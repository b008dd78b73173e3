#include "sources/encoder/LoopPointFinder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int rate = 1000;   // frames per second of the synthetic patterns

// A waveform of period 16 with large steps everywhere; each listed frame is made flat (the next
// value repeats it), so the flat points are exactly the listed frames. Flat points whose frames
// lie a multiple of 16 apart have equal neighbourhoods.
std::vector<double> flatAt (const std::vector<int>& frames, size_t length)
{
    static const double pattern[16] = { 0.9, -0.7, 0.5, -0.3, 0.8, -0.9, 0.2, -0.6, 0.7, -0.4, 0.6, -0.8, 0.3, -0.5, 0.4, -0.2 };
    std::vector<double> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = pattern[i % 16];
    for (const int f : frames)
        x[(size_t) f + 1] = x[(size_t) f];
    return x;
}

// The finder with patterns' settings: loops of at least 0.5 s.
LoopPointFinder patternFinder()
{
    LoopPointFinder finder;
    finder.setMinLoopSeconds (0.5);
    return finder;
}

struct Search
{
    bool found = false;
    std::vector<FoundLoop> loops;
};

Search search (const LoopPointFinder& finder, const std::vector<double>& x, int startPercent = 0, int endPercent = 100,
               const std::vector<LoopBounds>& existing = {}, int channels = 1, bool sustain = false, int sampleRate = rate)
{
    Search s;
    s.found = finder.findLoops (x.data(), (int) x.size(), channels, sampleRate, s.loops, sustain, startPercent, endPercent, existing);
    return s;
}

// Runs a search on a juce::Thread that has been asked to stop.
struct StoppedSearch : juce::Thread
{
    StoppedSearch (const std::vector<double>& x) : juce::Thread ("FindLoopThread"), samples (x) {}
    void run() override
    {
        signalThreadShouldExit();
        const auto finder = patternFinder();
        result = finder.findLoops (samples.data(), (int) samples.size(), 1, rate, loops, false, 0, 100, {});
        finished = true;
    }
    const std::vector<double>& samples;
    std::vector<FoundLoop> loops;
    bool result = true;
    bool finished = false;
};
} // namespace

// What gives no loop, one table; an invalid window leaves the results alone.
TEST (LoopPointFinder, NothingToFind)
{
    const auto finder = patternFinder();
    const auto pattern = flatAt ({ 100, 900 }, 2000);
    const std::vector<double> silence (2000, 0.0), constant (2000, 0.25);
    struct Case
    {
        const char* what;
        const std::vector<double>* x;
        int startPercent, endPercent;
    };
    const Case cases[] = {
        { "equal percentages", &pattern, 30, 30 },
        { "end below start", &pattern, 50, 49 },
        { "silence", &silence, 0, 100 },
        { "a constant", &constant, 0, 100 },
        { "no pair long enough", &pattern, 0, 40 },
    };
    for (const auto& c : cases)
    {
        std::vector<FoundLoop> results { { 1, 2, 3.0 } };
        EXPECT_FALSE (finder.findLoops (c.x->data(), (int) c.x->size(), 1, rate, results, false, c.startPercent, c.endPercent, {})) << c.what;
        ASSERT_EQ (results.size(), 1u) << c.what;
        EXPECT_EQ (results[0].start, 1);
        EXPECT_EQ (results[0].end, 2);
    }
    EXPECT_FALSE (finder.findLoops (nullptr, 0, 1, rate, *std::make_unique<std::vector<FoundLoop>>(), false, 0, 100, {}));
}

// A loop between flat points at frames 100 and 900 starts at 100 and ends on the frame before
// the matching point; the nearest end that matches wins over a farther, better one.
TEST (LoopPointFinder, PairsFlatPoints)
{
    const auto finder = patternFinder();
    auto s = search (finder, flatAt ({ 100, 900 }, 2000));
    ASSERT_TRUE (s.found);
    ASSERT_EQ (s.loops.size(), 1u);
    EXPECT_EQ (s.loops[0].start, 100);
    EXPECT_EQ (s.loops[0].end, 899);
    EXPECT_EQ (s.loops[0].quality, 0.0);

    auto x = flatAt ({ 100, 900, 1700 }, 2500);
    for (int k = -2; k <= 2; ++k)
        x[(size_t) (900 + k)] += 1e-4;   // still within the limit (6 / 32767)
    s = search (finder, x);
    ASSERT_TRUE (s.found);
    EXPECT_EQ (s.loops[0].start, 100);
    EXPECT_EQ (s.loops[0].end, 899);
    EXPECT_NEAR (s.loops[0].quality, 1e-4, 1e-9);
}

// More candidates than maxCandidates are thinned evenly over the list: with one over, the last
// goes; with twice as many, every other stays.
TEST (LoopPointFinder, Thinning)
{
    auto finder = patternFinder();
    const auto oneOver = flatAt ({ 100, 150, 200, 250, 900 }, 2000);   // only 100 and 900 match
    finder.setMaxCandidates (5);
    EXPECT_TRUE (search (finder, oneOver).found);
    finder.setMaxCandidates (4);
    EXPECT_FALSE (search (finder, oneOver).found);

    const auto twice = flatAt ({ 100, 150, 900, 950 }, 2000);
    finder.setMaxCandidates (2);   // keeps 100 and 900
    const auto s = search (finder, twice);
    ASSERT_TRUE (s.found);
    EXPECT_EQ (s.loops[0].start, 100);
    EXPECT_EQ (s.loops[0].end, 899);
}

// Starts closer than minSpacingSeconds to the last loop found are not tried; further loops are
// those starting or ending inside one already chosen.
TEST (LoopPointFinder, SpacingAndSelection)
{
    auto finder = patternFinder();
    const auto x = flatAt ({ 100, 200, 900, 1000 }, 2000);
    auto s = search (finder, x);
    ASSERT_TRUE (s.found);
    EXPECT_EQ (s.loops.size(), 1u);

    finder.setMinSpacingSeconds (0.05);
    s = search (finder, x);
    ASSERT_EQ (s.loops.size(), 2u);
    EXPECT_EQ (s.loops[0].start, 100);
    EXPECT_EQ (s.loops[0].end, 899);
    EXPECT_EQ (s.loops[1].start, 200);
    EXPECT_EQ (s.loops[1].end, 999);

    finder.setLoopsToReturn (1);
    EXPECT_EQ (search (finder, x).loops.size(), 1u);

    // Exhaustive: every start is paired, and the spacing rule moves to the selection.
    finder.setLoopsToReturn (6);
    finder.setMinSpacingSeconds (0.3);
    finder.setExhaustive (true);
    s = search (finder, x);
    ASSERT_EQ (s.loops.size(), 1u);
    EXPECT_EQ (s.loops[0].start, 100);
}

// Existing loops are never repeated, and new ones are placed inside them.
TEST (LoopPointFinder, ExistingLoops)
{
    const auto finder = patternFinder();
    const auto x = flatAt ({ 100, 900, 1700 }, 2500);
    auto s = search (finder, x, 0, 100, { { 100, 1699 } });
    ASSERT_TRUE (s.found);
    ASSERT_EQ (s.loops.size(), 1u);
    EXPECT_EQ (s.loops[0].start, 900);
    EXPECT_EQ (s.loops[0].end, 1699);

    s = search (finder, x, 0, 100, { { 100, 899 } });   // the only loop inside is that one itself
    EXPECT_FALSE (s.found);
    EXPECT_TRUE (s.loops.empty());
}

// With two channels the flat points come from the channel that holds the peak, the comparison
// covers both, and loops are reported in frames.
TEST (LoopPointFinder, Channels)
{
    const auto loud = flatAt ({ 100, 900 }, 2000);
    std::vector<double> x;
    for (size_t i = 0; i < loud.size(); ++i)
    {
        x.push_back (0.5 * loud[(i + 3) % loud.size()]);
        x.push_back (loud[i] * 1.05);
    }
    const auto s = search (patternFinder(), x, 0, 100, {}, 2);
    ASSERT_TRUE (s.found);
    EXPECT_EQ (s.loops[0].start, 100);
    EXPECT_EQ (s.loops[0].end, 899);
}

// A stop request of the search's thread ends it with false; off a juce::Thread nothing stops it.
TEST (LoopPointFinder, StopRequest)
{
    const auto x = flatAt ({ 100, 900 }, 2000);
    StoppedSearch thread (x);
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (10000));
    EXPECT_TRUE (thread.finished);
    EXPECT_FALSE (thread.result);
    EXPECT_TRUE (search (patternFinder(), x).found);
}

// 6 s repeating a 0.37 s waveform, searched as the sample editor does (one loop, at least a
// quarter of the sample, between 20 % and 80 %): the loop spans whole periods and matches.
TEST (LoopPointFinder, RepeatingWaveform)
{
    const int sampleRate = 44100;
    const int period = 16317;   // 0.37 s
    std::vector<double> x ((size_t) (6 * sampleRate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = 2 * pi * (double) (i % (size_t) period) / period;
        x[i] = 0.5 * std::sin (t) + 0.3 * std::sin (2 * t + 1) + 0.15 * std::sin (3 * t + 2);
    }
    LoopPointFinder finder;
    finder.setLoopsToReturn (1);
    finder.setCandidateMultiple (10);
    finder.setMinLoopSeconds ((float) x.size() / (float) sampleRate * 0.25);
    const auto s = search (finder, x, 20, 80, {}, 1, false, sampleRate);
    ASSERT_TRUE (s.found);
    ASSERT_EQ (s.loops.size(), 1u);
    const auto& loop = s.loops[0];
    const int length = loop.end + 1 - loop.start;
    const int periods = (int) std::lround ((double) length / period);
    EXPECT_GE (periods, 1);
    EXPECT_LE (std::abs (length - periods * period), 1) << length;
    EXPECT_GE (loop.start, (int) (x.size() / 5));
    EXPECT_LT (loop.quality, 6.0 / 32767);
}

// The sustain window starts a quarter second after the attack and ends where the release begins.
TEST (LoopPointFinder, SustainWindow)
{
    const int sampleRate = 8000;
    std::vector<double> x ((size_t) (4 * sampleRate));
    const double attackEnd = 0.2, releaseStart = 3.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double envelope = t < attackEnd ? t / attackEnd : (t > releaseStart ? std::max (0.0, 1 - (t - releaseStart)) : 1.0);
        x[i] = envelope * std::sin (2 * pi * ((double) (i % 80) + 0.5) / 80);   // flat between two samples at the peaks
    }
    LoopPointFinder finder;
    finder.setLoopsToReturn (1);
    const auto s = search (finder, x, 0, 100, {}, 1, true, sampleRate);
    ASSERT_TRUE (s.found);
    EXPECT_GE (s.loops[0].start, (int) ((attackEnd + 0.25) * sampleRate));
    EXPECT_LE (s.loops[0].end, (int) (releaseStart * sampleRate) + sampleRate / 20);
    EXPECT_EQ ((s.loops[0].end + 1 - s.loops[0].start) % 80, 0);
}

// Windows reaching the ends of the array (and percentages beyond them) read nothing outside it:
// flat points whose neighbourhood would are passed over. The arrays here have no slack, so the
// address sanitizer sees any read past them.
TEST (LoopPointFinder, WindowsAtTheEnds)
{
    const auto finder = patternFinder();
    for (const auto& [start, end] : { std::pair { 0, 100 }, std::pair { -20, 150 }, std::pair { 0, 50 }, std::pair { 50, 100 } })
    {
        const size_t length = 2000;
        const auto pattern = flatAt ({ 0, 1, 100, 900, 1900, 1997, 1998 }, length);
        auto exact = std::make_unique<double[]> (length);
        std::copy (pattern.begin(), pattern.end(), exact.get());
        std::vector<FoundLoop> results;
        const bool found = finder.findLoops (exact.get(), (int) length, 1, rate, results, false, start, end, {});
        SCOPED_TRACE (testing::Message() << start << " - " << end);
        if (start <= 10 && end >= 50)
        {
            ASSERT_TRUE (found);
            EXPECT_EQ (results[0].start, 100);
        }
        for (const auto& loop : results)
        {
            EXPECT_GE (loop.start, 2);
            EXPECT_LE (loop.end, (int) length - 4);
        }
    }
}
