#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <array>
#include <vector>

namespace quarn
{
// Interim form: the voices' modulation matrix holds its source values and destination
// accumulators; routing, transform curves and parameters arrive with the modulation core.
class ModulationMatrix
{
public:
    static constexpr int numSources = 24;
    static constexpr int numDestinations = 63;

    struct ModRoute
    {
        int destination = -1;
        double intensity = 0.0;
        bool enabled = false;
        bool editable = true;
    };

    struct ModSource
    {
        std::vector<ModRoute> routes;
        std::vector<MultiSegmentEnvelopeGenerator::SegmentDescriptor> segments;
    };

    using SourceTable = std::array<ModSource, numSources>;

    ModulationMatrix() { resetSources(); }

    static void makeDefaultSources (SourceTable& table) { table = {}; }

    void prepare (double newSampleRate, int newBlockSize)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        resetSources();
    }

    void resetSources()
    {
        sources.fill (0.0);
        sources[pitchBendSource] = 8192.0;
        destinations.fill (0.0);
    }

    void setSources (const SourceTable& table) { sourceTable = table; }
    SourceTable getSources() const { return sourceTable; }

    std::array<double, numSources> sources {};
    std::array<double, numDestinations> destinations {};

private:
    static constexpr int pitchBendSource = 22;

    SourceTable sourceTable {};
    double sampleRate = 44100.0;
    int blockSize = 0;
};
} // namespace quarn
