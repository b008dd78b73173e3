// Ladders run four to a register where the processor has AVX and two to a register otherwise:
// both give the same samples, bit for bit, for any number of ladders, every output tap, standing
// and moving controls, and inputs loud enough to drive the saturating stage hard.
#include "modulation/Filter.h"
#include "modulation/ModulationMatrix.h"
#include "LfoFilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using quarn::Destinations;
using quarn::Filter;
using quarn::ModulationMatrix;

namespace
{
// A ladder: a 4-pole filter with its band-pass off.
struct Ladder : lfofilter_test::FilterRig
{
    Ladder (double multi, double cutoff, double resonance, double modulation)
        : FilterRig (true, false, multi, cutoff, resonance, modulation)
    {
    }
};

template <typename Sample>
std::vector<std::vector<Sample>> render (int numLadders, bool wide)
{
    Filter::allowWideLanes (wide);
    std::vector<std::unique_ptr<Ladder>> ladders;
    for (int k = 0; k < numLadders; ++k)
        ladders.push_back (std::make_unique<Ladder> ((k % 6) / 5.0, 0.3 + 0.04 * k, (k % 4) / 3.0, k % 3 == 1 ? 0.2 : 0.0));

    constexpr int chunk = 128;
    std::vector<std::vector<Sample>> out ((size_t) numLadders);
    std::vector<std::vector<Sample>> in ((size_t) numLadders, std::vector<Sample> (chunk)), part ((size_t) numLadders, std::vector<Sample> (chunk));
    for (int c = 0; c < 10; ++c)
    {
        // The cutoff and resonance move over chunks 3 and 4 for every other ladder.
        if (c == 3)
            for (int k = 0; k < numLadders; k += 2)
            {
                ladders[(size_t) k]->filter.setCutoffTarget (0.9 - 0.03 * k);
                ladders[(size_t) k]->filter.setResonanceTarget (0.5);
            }

        std::vector<Filter*> filters;
        std::vector<const Sample*> inputs;
        std::vector<Sample*> outputs;
        for (int k = 0; k < numLadders; ++k)
        {
            // A saw of growing level with spikes: the saturating stage sees every range.
            for (int i = 0; i < chunk; ++i)
            {
                const int n = i + chunk * c;
                in[(size_t) k][(size_t) i] = (Sample) ((0.5 + 8.0 * c) * (std::fmod (n * (0.003 + 0.001 * k), 2.0) - 1.0) + (n % 97 == 0 ? 400.0 : 0.0));
            }
            ladders[(size_t) k]->filter.beginChunk();
            filters.push_back (&ladders[(size_t) k]->filter);
            inputs.push_back (in[(size_t) k].data());
            outputs.push_back (part[(size_t) k].data());
        }
        Filter::processChunks (filters.data(), inputs.data(), outputs.data(), numLadders, chunk);
        for (int k = 0; k < numLadders; ++k)
            out[(size_t) k].insert (out[(size_t) k].end(), part[(size_t) k].begin(), part[(size_t) k].end());
    }
    Filter::allowWideLanes (true);
    return out;
}

template <typename Sample>
void expectSameInBothWidths()
{
    for (const int numLadders : { 1, 2, 3, 5, 7, 16 })
    {
        const auto wide = render<Sample> (numLadders, true), pairs = render<Sample> (numLadders, false);
        for (int k = 0; k < numLadders; ++k)
        {
            ASSERT_EQ (std::memcmp (wide[(size_t) k].data(), pairs[(size_t) k].data(), wide[(size_t) k].size() * sizeof (Sample)), 0)
                << numLadders << " ladders, ladder " << k;
            for (const auto v : wide[(size_t) k])
                ASSERT_TRUE (std::isfinite (v)) << numLadders << " ladders, ladder " << k;
        }
    }
}
} // namespace

TEST (LadderLanes, FourToARegisterAsTwo)
{
    expectSameInBothWidths<float>();
    expectSameInBothWidths<double>();
}
