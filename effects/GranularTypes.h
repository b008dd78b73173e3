#pragma once

#include <cstdint>

namespace quarn
{
// The granular engine's controls. The owner writes the first nine and the four switches; the
// engine derives the last three at the start of every block.
struct GranularControls
{
    float position = 0.0f;
    float size = 0.5f;
    float pitch = 0.0f; // semitones, -48..48; made whole by the engine each block
    float density = 0.99f;
    float texture = 0.7f;
    float blend = 0.5f;
    float spread = 0.0f;
    float feedback = 0.0f;
    float reverb = 0.5f;

    bool freeze = false;
    bool trigger = true;
    bool gate = true;
    bool reverse = false;

    float overlap = 0.0f;
    float windowFactor = 0.0f;
    bool regularSchedule = false;
};

// One recorded channel: 16-bit samples in a ring of N with a copy of its first 8 samples past
// the end, so that a read may reach 3 samples beyond any index below N without wrapping.
struct GrainBuffer
{
    static constexpr int guard = 8;

    std::int16_t* samples = nullptr;
    int size = 0;      // N
    int writeHead = 0; // 0..N-1

    // Lays the ring over `bytes` of storage and zeroes it.
    void assign (void* storage, int bytes) noexcept;

    // count samples, `stride` floats apart.
    void write (const float* source, int count, int stride) noexcept;

    float sampleAt (int index) const noexcept { return (float) samples[index] / 32768.0f; }
};
} // namespace quarn
