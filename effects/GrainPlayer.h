#pragma once

#include "effects/GranularTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarn
{
// The grain player's linear congruential generator. Each engine keeps its own, so engines on
// different threads never share a state.
struct GrainRandom
{
    std::uint32_t state = 33;

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) state * (1.0 / 4294967296.0));
    }
};

// The player's lookup tables, built once before any engine runs.
struct GrainTables
{
    std::array<float, 258> sizes {};    // G: 512 .. 16384 over 257 entries
    std::array<float, 256> semitones {}; // P: 2^((k - 128) / 12)
    std::array<float, 256> fine {};      // Q: 2^(k / 3072)
    std::array<float, 514> sine {};      // S: sin (2 pi k / 1024), k = 0..512 (and one guard)

    static const GrainTables& get();

private:
    GrainTables();
};

struct Grain
{
    int startIndex = 0;
    std::int32_t phase = 0;     // 16.16 read offset from the start index
    std::int32_t increment = 0; // 16.16, negative for a reversed grain
    int predelay = 0;
    float slope = 0.0f;
    float peak = 1.0f;
    float envelopePhase = 2.0f;
    float envelopeIncrement = 0.0f;
    float leftGain = 0.0f, rightGain = 0.0f;
    bool active = false;
    bool reverse = false;
    int quality = 1; // 1 linear, 2 Hermite

    // Returns the grain's length in samples after the transposition limit.
    static float start (Grain& grain, const GranularControls& controls, int predelay, int size, int now, int quality,
                        GrainRandom& random) noexcept;

    static void renderLinear (Grain& grain, const GrainBuffer& recording, float* frames, float* envelope, int n) noexcept;
    static void renderHermite (Grain& grain, const GrainBuffer& recording, float* frames, float* envelope, int n) noexcept;

private:
    template <int Quality>
    static void render (Grain& grain, const GrainBuffer& recording, float* frames, float* envelope, int n) noexcept;
};

class GrainPlayer
{
public:
    static constexpr int slots = 40;
    static constexpr int maxFrames = 4096;

    // A grain is triggered on a fixed period of the stream, not once per call: the grain rate
    // must not follow the host's block size or the MIDI splits of the render. 512 samples is
    // the block the standalone program starts with.
    static constexpr int triggerPeriod = 512;

    GrainPlayer();

    void init (int channels, int maximumGrains) noexcept;

    // n frames (0..4096), interleaved stereo, overwritten. The recording's write head has
    // already moved past the block's n samples.
    void play (const GrainBuffer& recording, const GranularControls& controls, float* frames, int n) noexcept;

    int getMaximumGrains() const noexcept { return maximumGrains; }
    int getHighQualityThreshold() const noexcept { return highQualityThreshold; }
    float getAverageActive() const noexcept { return averageActive; }
    float getOutputGain() const noexcept { return outputGain; }
    float getLastGrainSize() const noexcept { return lastGrainSize; }
    int countActive() const noexcept;
    std::uint64_t getStartedGrains() const noexcept { return startedGrains; }
    const Grain& getGrain (int index) const noexcept { return grains[(std::size_t) index]; }

    static float fastInverseSqrt (float x) noexcept;

    GrainRandom random;

private:
    int maximumGrains = 32;
    int highQualityThreshold = 24;
    int channelCount = 1;
    float averageActive = 0.0f;
    float outputGain = 1.0f;
    float lastGrainSize = 1024.0f;
    float countdown = 0.0f;
    int triggerClock = 0;
    bool triggerPending = false;
    std::uint64_t startedGrains = 0;
    std::array<Grain, slots> grains {};
    std::array<int, slots> freeList {};
    std::array<float, maxFrames> envelopeScratch {};
};
} // namespace quarn
