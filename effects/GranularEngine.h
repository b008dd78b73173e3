#pragma once

#include "effects/GrainPlayer.h"
#include "effects/GranularDiffuser.h"
#include "effects/GranularTypes.h"

#include <array>
#include <cstddef>

namespace quarn
{
// Records its input as 16-bit samples and replays it as a cloud of grains, then diffuses,
// blends with the input and adds its own small reverb. All storage is the owner's two work
// buffers and the engine itself; nothing allocates after construction.
class GranularEngine
{
public:
    static constexpr int maxFrames = 4096;

    // The engine steps in pieces that never cross a multiple of this many frames of the
    // stream, so scheduling, slot reuse and the grain gain follow the sound and not the sizes
    // of the calls.
    static constexpr int gridFrames = 32;

    GranularEngine();

    void init (void* largeBuffer, std::size_t largeBytes, void* smallBuffer, std::size_t smallBytes) noexcept;

    void setMode (int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }
    void setChannelCount (int count) noexcept;
    int getChannelCount() const noexcept { return channelCount; }

    // The engine's own rate; a change takes effect at the next reset unless one is pending.
    void prepare (float sampleRate) noexcept;
    void reset() noexcept;

    // 0 <= n <= 4096 interleaved stereo frames; input and output may be the same array but
    // must not be the engine's own copies.
    void process (const float* input, float* output, int n) noexcept;

    GranularControls controls;

    bool isResetPending() const noexcept { return resetPending; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getBlendLevel() const noexcept { return blendLevel; }
    const GrainBuffer& getRecording (int channel = 0) const noexcept { return recordings[(size_t) channel]; }
    const GrainPlayer& getPlayer() const noexcept { return player; }
    const GranularDiffuser& getDiffuser() const noexcept { return diffuser; }
    const GranularReverb& getReverb() const noexcept { return reverb; }

    // The blend's wet and dry gains at x in 0..1 (squares summing to 0.5).
    static float wetGain (float x) noexcept;
    static float dryGain (float x) noexcept;

private:
    void processPiece (const float* input, float* output, int n) noexcept;
    void processBlock (int n) noexcept;

    int mode = 0;
    int previousMode = 6;
    int channelCount = 2;
    bool resetPending = true;
    float blendLevel = 0.0f;
    float sampleRate = 44100.0f;
    int gridPhase = 0;

    std::byte* large = nullptr;
    std::size_t largeSize = 0;
    std::byte* small = nullptr;
    std::size_t smallSize = 0;

    GrainPlayer player;
    GranularDiffuser diffuser;
    GranularReverb reverb;
    std::array<GrainBuffer, 2> recordings {};
    std::array<float, 2 * maxFrames> inputCopy {};
    std::array<float, 2 * maxFrames> working {};
};
} // namespace quarn
