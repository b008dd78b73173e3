#pragma once

#include "core/ParameterRegistration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarn
{
// Single-precision power and logarithm of base two, accurate to about 1e-4 relative: the filter's
// cutoff scale and its texts. Bits are moved with memcpy, never through pointer casts.
inline float fastPow2 (float p) noexcept
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float clipped = p < -126.0f ? -126.0f : p;
    const float z = clipped - (float) (std::int32_t) clipped + offset;
    const float t = clipped + 121.2740575f + 27.7280233f / (4.84252568f - z) - 1.49012907f * z;
    const auto bits = (std::uint32_t) ((float) (1 << 23) * t);
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

inline float fastLog2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const std::uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F000000u;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));
    return (float) bits * 1.1920928955078125e-7f - 124.22551499f - 1.498030302f * mantissa
         - 1.72587999f / (0.3520887068f + mantissa);
}

namespace FilterParameters
{
    inline constexpr int numIds = 5;
    enum IdSlot
    {
        modeSlot = 0,
        bandPassSlot,
        fourPoleSlot,
        cutoffSlot,
        resonanceSlot
    };

    // Octaves between the bottom (20 Hz) and the top (just under 20 kHz) of the cutoff range.
    inline constexpr float cutoffOctaves = 9.965782165527344f;
    inline constexpr float lowestCutoff = 20.0f;

    // Cutoff in hertz for a normalised value 0..1, and back.
    inline float valueToHz (float value) noexcept { return lowestCutoff * fastPow2 (cutoffOctaves * value); }
    float hzToValue (float hz) noexcept;

    // prefix + " mode", " bp", " 4pole", " cutoff", " res", in that order.
    std::array<juce::String, numIds> makeIds (const juce::String& prefix);

    // The five parameters in host order, with their defaults as start values.
    std::vector<ParameterSpec> makeSpecs (const juce::String& prefix);

    // Creates the five parameters unless the tree already has the cutoff id (the first voice's
    // filter creates them, the others only listen).
    void registerParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
} // namespace FilterParameters
} // namespace quarn
