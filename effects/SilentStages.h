#pragma once

#include "modulation/ModulationMatrix.h"

#include <array>
#include <cmath>
#include <cstring>

namespace quarn
{
// Idle stages of the rack. A stage whose input has been exact silence and whose own output has
// stayed below -120 dBFS for longer than it remembers (its longest delay, or the ring of its
// slowest filter: an echo or a swing back must not be lost) forgets its signal (the rest below
// that floor) and goes quiet: while its input stays silent it outputs exact silence without
// running its signal path, and only what moves with time regardless of the signal moves on.
// Input returns it to work at once. Nothing skips while a stage's controls still move or the
// modulation it reads changes.
//
// A stage provides canSkipSilence(), skipSilence (samples) and clearAudio().
class SilentStages
{
public:
    static constexpr int maxStages = 8;
    static constexpr double floor = 1.0e-6; // -120 dBFS

    // How long each stage's input and output must have been silent before it goes quiet.
    void prepare (double sampleRate, const std::array<double, maxStages>& memorySeconds) noexcept
    {
        for (size_t k = 0; k < (size_t) maxStages; ++k)
            memory[k] = (long long) std::ceil (memorySeconds[k] * sampleRate);
        wake();
        heard.fill (false); // prepared stages start clear
    }

    void setEnabled (bool shouldSkip) noexcept
    {
        enabled = shouldSkip;
        wake();
    }

    // Once per sub-block, before the stages (it also starts the sub-block): whether the effects' modulation (the destinations
    // they read, of the matrix they read) is what it was at the previous sub-block.
    void takeModulation (const ModulationMatrix* matrix) noexcept
    {
        constexpr int first = firstEffectDestination, count = numEffectDestinations;
        if (matrix == nullptr)
        {
            knownSilent = false;
            modulationSteady = lastMatrix == nullptr;
            lastMatrix = nullptr;
            return;
        }
        knownSilent = false;
        modulationSteady = matrix == lastMatrix && std::memcmp (matrix->destinations.data() + first, lastValues.data(), sizeof (double) * count) == 0;
        lastMatrix = matrix;
        std::memcpy (lastValues.data(), matrix->destinations.data() + first, sizeof (double) * count);
    }

    // Runs the stage in place over left (and right, when not null), or skips it.
    template <typename Stage, typename Sample, typename Process>
    void run (int index, Stage& stage, Sample* left, Sample* right, int count, Process&& process)
    {
        bool& isQuiet = quiet[(size_t) index];
        auto& silentFor = silence[(size_t) index];
        // A skipped stage leaves the buffer as it was: the next one need not look again.
        const bool silentInput = enabled && (knownSilent || isSilent (left, right, count));
        if (isQuiet && silentInput && modulationSteady && stage.canSkipSilence())
        {
            stage.skipSilence (count);
            knownSilent = true;
            return;
        }

        isQuiet = false;
        knownSilent = false;
        if (! silentInput)
            heard[(size_t) index] = true;
        process();

        if (! (silentInput && isBelowFloor (left, right, count)))
        {
            silentFor = 0;
            return;
        }
        silentFor += count;
        // A stage that has heard nothing since it was cleared remembers nothing.
        if (silentFor >= (heard[(size_t) index] ? memory[(size_t) index] : 0) && modulationSteady && stage.canSkipSilence())
        {
            stage.clearAudio();
            isQuiet = true;
            heard[(size_t) index] = false;
        }
    }

    bool isQuiet (int index) const noexcept { return quiet[(size_t) index]; }
    void wake() noexcept
    {
        quiet.fill (false);
        silence.fill (0);
        heard.fill (true);
    }

private:
    template <typename Sample>
    static bool isSilent (const Sample* left, const Sample* right, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (left[i] != Sample (0) || (right != nullptr && right[i] != Sample (0)))
                return false;
        return true;
    }

    template <typename Sample>
    static bool isBelowFloor (const Sample* left, const Sample* right, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (! (std::abs ((double) left[i]) < floor) || (right != nullptr && ! (std::abs ((double) right[i]) < floor)))
                return false;
        return true;
    }

    std::array<bool, maxStages> quiet {};
    std::array<long long, maxStages> silence {}, memory {};
    std::array<bool, maxStages> heard {}; // input that was not silent since the stage was cleared
    bool enabled = true;
    const ModulationMatrix* lastMatrix = nullptr;
    // The destinations the effects read: distortion mix to reverb width.
    static constexpr int firstEffectDestination = Destinations::distMix;
    static constexpr int numEffectDestinations = Destinations::reverbWidth - Destinations::distMix + 1;
    std::array<double, numEffectDestinations> lastValues {};
    bool modulationSteady = false;
    bool knownSilent = false; // of the buffer, since takeModulation
};
} // namespace quarn
