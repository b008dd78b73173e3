// The voices' filters run together, sample by sample (the steady 2-pole ones two at a time):
// every filter gives what it gives alone, bit for bit, whatever its path, settings and motion.
#include "modulation/Filter.h"
#include "modulation/ModulationMatrix.h"
#include "LfoFilterTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using quarn::Destinations;
using quarn::Filter;
using quarn::ModulationMatrix;

namespace
{
using Voice = lfofilter_test::FilterRig;
} // namespace

// Steady 2-pole filters run four to a register where the processor has AVX, else in pairs: both
// are run here.
class FilterChunks : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { Filter::allowWideLanes (GetParam()); }
    void TearDown() override { Filter::allowWideLanes (true); }
};

INSTANTIATE_TEST_SUITE_P (Lanes, FilterChunks, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Pairs"; });

template <typename Sample>
void runTogetherAndAlone()
{
    // Steady 2-pole filters of every output mode (odd in number, so one goes alone; more than
    // four pairs, so they run in groups), one whose cutoff moves, and ladders.
    const struct
    {
        bool fourPole, bandPass;
        double multi, cutoff, resonance, modulation;
    } settings[] = {
        { false, false, 0.0, 0.5, 0.0, 0.0 },  { false, false, 0.7, 0.8, 0.9, 0.0 }, { false, false, 1.0, 0.95, 0.7, 0.0 },
        { false, false, 0.1, 0.3, 0.4, 0.0 },  { false, true, 0.2, 0.6, 0.5, 0.0 },  { false, true, 0.8, 0.4, 1.0, 0.0 },
        { false, false, 0.3, 0.5, 0.2, 0.3 },  { true, false, 0.0, 0.5, 0.9, 0.0 },  { true, false, 0.6, 0.7, 0.3, -0.2 },
        { false, true, 0.5, 0.3, 0.0, 0.0 },   { false, true, 0.45, 0.7, 0.8, 0.0 }, { false, true, 0.55, 0.2, 0.1, 0.0 },
        { false, false, 0.9, 0.6, 0.6, 0.0 },
    };

    std::vector<std::unique_ptr<Voice>> together, alone;
    for (const auto& s : settings)
    {
        together.push_back (std::make_unique<Voice> (s.fourPole, s.bandPass, s.multi, s.cutoff, s.resonance, s.modulation));
        alone.push_back (std::make_unique<Voice> (s.fourPole, s.bandPass, s.multi, s.cutoff, s.resonance, s.modulation));
    }
    const int n = (int) together.size();

    std::vector<std::vector<Sample>> inputs ((size_t) n, std::vector<Sample> (256)), a ((size_t) n, std::vector<Sample> (256)),
        b ((size_t) n, std::vector<Sample> (256));
    for (int chunk = 0; chunk < 12; ++chunk)
    {
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < 256; ++i)
                inputs[(size_t) k][(size_t) i] = (Sample) (0.5 * std::sin (0.01 * (k + 1) * (i + 256 * chunk)) + ((i * 7 + k) % 13 == 0 ? 0.3 : 0.0));

        // Band-pass goes off for all (every steady group then mixes low-pass to high-pass only),
        // then the cutoff parameter moves: its ramp runs over the next chunks.
        if (chunk == 3)
            for (int k = 0; k < n; ++k)
            {
                together[(size_t) k]->filter.setBandPass (false);
                alone[(size_t) k]->filter.setBandPass (false);
            }
        if (chunk == 5)
            for (int k = 0; k < n; ++k)
            {
                together[(size_t) k]->filter.setCutoffTarget (0.2 + 0.05 * k);
                alone[(size_t) k]->filter.setCutoffTarget (0.2 + 0.05 * k);
            }

        std::vector<Filter*> filters;
        std::vector<const Sample*> in;
        std::vector<Sample*> out;
        for (int k = 0; k < n; ++k)
        {
            together[(size_t) k]->filter.beginChunk();
            filters.push_back (&together[(size_t) k]->filter);
            in.push_back (inputs[(size_t) k].data());
            out.push_back (a[(size_t) k].data());
            alone[(size_t) k]->filter.process (inputs[(size_t) k].data(), b[(size_t) k].data(), 256);
        }
        Filter::processChunks (filters.data(), in.data(), out.data(), n, 256);

        for (int k = 0; k < n; ++k)
            ASSERT_EQ (std::memcmp (a[(size_t) k].data(), b[(size_t) k].data(), 256 * sizeof (Sample)), 0) << "filter " << k << " chunk " << chunk;
    }
}

TEST_P (FilterChunks, TogetherAsAlone)
{
    runTogetherAndAlone<float>();
    runTogetherAndAlone<double>();
}
