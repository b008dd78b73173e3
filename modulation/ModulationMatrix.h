#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <vector>

namespace quarn
{
class MidiControllerMap;

// Source rows of the matrix (slot 23 is the spare row unmapped controllers write).
namespace Sources
{
    enum
    {
        lfo1 = 0, lfo2, lfo3, lfo4,
        eg1 = 4, eg2, eg3, eg4,
        random = 8,
        midiNote = 9,
        velocity = 10,
        releaseVelocity = 11,
        channelPressure = 12,
        aftertouch = 13,
        modWheel = 14,
        breath = 15,
        expression = 16,
        slide = 17,
        cc1 = 18, cc2, cc3, cc4,
        pitchBend = 22,
        spare = 23
    };
}

// Destinations: 1..28 are read by the LFOs and envelopes inside a tick (pass 0), 29..62 by the
// voice, its filter and the effects (pass 1).
namespace Destinations
{
    enum
    {
        none = 0,
        lfo1Rate = 1,
        eg1Attack = 13, eg1Decay = 14, eg1Sustain = 15, eg1Release = 16,
        morphVectorX = 29,
        morphVectorY = 30,
        pitch = 31,
        sourceAVol = 32,
        sourceDVol = 33,
        sourceBVol = 34,
        sourceCVol = 35,
        filterCutoff = 36,
        filterResonance = 37,
        filterDrive = 38,
        vcaLevel = 39,
        vcaPan = 40
    };
}

// Interim form of the voices' modulation matrix until the modulation core lands: source values,
// destination accumulators and the route table with its spin lock. Routes add source x intensity
// into their destination (x 12 into Pitch, apart from the Pitch Bend row, which is in semitones
// already), with one exception: the routes into "VCA Lev" multiply, so the default rows make the
// voice's level EG1 x velocity. No transform curve is applied yet; the curves are stored.
class ModulationMatrix
{
public:
    static constexpr int numSources = 24;
    static constexpr int numDestinations = 63;
    static constexpr int firstLateDestination = 29;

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

    ModulationMatrix()
    {
        makeDefaultSources (sourceTable);
        rebuildRoutes();
        resetSources();
    }

    static void makeDefaultSources (SourceTable& table)
    {
        table = {};
        const MultiSegmentEnvelopeGenerator::SegmentList identity { { 0.0f, 1.0f, 0.0f, 1.0f } };
        // The spare row takes no curve: nothing routes it, and documents do not carry it.
        for (int row = 0; row < Sources::spare; ++row)
            table[(size_t) row].segments = identity;

        const auto route = [] (int destination, double intensity) { return ModRoute { destination, intensity, true, true }; };
        table[Sources::eg1].routes = { route (Destinations::vcaLevel, 1.0) };
        table[Sources::velocity].routes = { route (Destinations::vcaLevel, 1.0) };
        table[Sources::pitchBend].routes = { route (Destinations::pitch, 1.0) };
        table[Sources::channelPressure].routes = { route (Destinations::morphVectorY, 1.0) };
        table[Sources::modWheel].routes = { route (Destinations::morphVectorY, 1.0) };
        table[Sources::slide].routes = { route (Destinations::morphVectorY, 1.0) };
    }

    // The matrix's parameters arrive with the modulation core.
    void init_parameters (juce::AudioProcessorValueTreeState*, MidiControllerMap*, const juce::String&) {}

    void prepare (double newSampleRate, int newBlockSize)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        resetSources();
    }

    void resetSources()
    {
        for (int i = 0; i <= Sources::cc4; ++i)
            sources[(size_t) i] = 0.0;
        sources[Sources::pitchBend] = 8192.0;
        destinations.fill (0.0);
    }

    void restartRandom() { randomHold = 0; }
    void setTempo (double bpm) { tempo = bpm; }

    // One tick: pass 0 serves the LFOs and envelopes, pass 1 the voice.
    void process (int pass)
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        destinations.fill (0.0);

        if (pass == 0 && --randomHold <= 0)
        {
            randomHold = (int) (sampleRate / 10.0);
            sources[Sources::random] = random.nextDouble() * 2.0 - 1.0;
        }

        double vca = 1.0;
        bool vcaRouted = false;

        for (int i = 0; i < numRoutes; ++i)
        {
            const auto& r = activeRoutes[(size_t) i];
            if ((pass == 0) == (r.destination >= firstLateDestination))
                continue;

            const double value = sources[(size_t) r.source];
            if (r.destination == Destinations::vcaLevel)
            {
                vca *= value * r.intensity;
                vcaRouted = true;
                continue;
            }

            const double scale = (r.destination == Destinations::pitch && r.source != Sources::pitchBend) ? 12.0 : 1.0;
            auto& d = destinations[(size_t) r.destination];
            d += value * r.intensity * scale;
            if (r.destination != Destinations::pitch)
                d = std::isnan (d) ? 0.0 : juce::jlimit (-1.0, 1.0, d);
        }

        if (pass == 1)
            destinations[Destinations::vcaLevel] = vcaRouted ? (std::isnan (vca) ? 0.0 : juce::jlimit (-1.0, 1.0, vca)) : 0.0;
    }

    void setSources (const SourceTable& table)
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        sourceTable = table;
        rebuildRoutes();
    }

    SourceTable getSources() const
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        return sourceTable;
    }

    void setTransformCurve (int row, const MultiSegmentEnvelopeGenerator::SegmentList& segments)
    {
        if (row < 0 || row >= numSources)
            return;
        const juce::SpinLock::ScopedLockType guard (lock);
        sourceTable[(size_t) row].segments = segments;
    }

    MultiSegmentEnvelopeGenerator::SegmentList getTransformCurve (int row) const
    {
        if (row < 0 || row >= numSources)
            return {};
        const juce::SpinLock::ScopedLockType guard (lock);
        return sourceTable[(size_t) row].segments;
    }

    std::array<double, numSources> sources {};
    std::array<double, numDestinations> destinations {};

private:
    struct FlatRoute
    {
        int source = 0;
        int destination = 0;
        double intensity = 0.0;
    };

    static constexpr int maxRoutes = 256;

    // Called under the lock; the tick walks this flat copy.
    void rebuildRoutes()
    {
        numRoutes = 0;
        for (int s = 0; s < numSources; ++s)
            for (const auto& r : sourceTable[(size_t) s].routes)
                if (r.enabled && r.destination > 0 && r.destination < numDestinations && numRoutes < maxRoutes)
                    activeRoutes[(size_t) numRoutes++] = { s, r.destination, r.intensity };
    }

    mutable juce::SpinLock lock;
    SourceTable sourceTable {};
    std::array<FlatRoute, maxRoutes> activeRoutes {};
    int numRoutes = 0;
    juce::Random random { 1 };
    int randomHold = 0;
    double sampleRate = 44100.0;
    int blockSize = 0;
    double tempo = 120.0;
};
} // namespace quarn
