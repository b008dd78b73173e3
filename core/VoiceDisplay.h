#pragma once

#include <array>
#include <atomic>

namespace quarn
{
class VoiceManager;

// What the editor shows of the sounding voices, copied by the audio thread at the end of a block.
struct VoiceDisplaySnapshot
{
    static constexpr int maxVoices = 16;
    static constexpr int ringSize = 2048;

    // The sounding voices (any envelope running), in voice order.
    int numVoices = 0;
    std::array<int, maxVoices> voiceIndex {};
    // Each voice's share of the four morph sources, in source order.
    std::array<std::array<float, 4>, maxVoices> weights {};
    // Each voice's morph position, 0..1, y = 1 at the top.
    std::array<float, maxVoices> morphX {}, morphY {};
    // The first sounding voice's display ring, in storage order; 0 samples when it holds none.
    int ringLength = 0;
    std::array<float, ringSize> ring {};
};

// Hands snapshots from the audio thread to the message thread without a lock: three snapshots
// rotate, the audio thread writing one, the message thread reading another, the third waiting.
// The message thread asks for a snapshot; the audio thread makes one at the end of its next block,
// so what the panels show lags the voices by at most a block. Nothing allocates after construction.
class VoiceDisplayExchange
{
public:
    // Message thread.
    void request() noexcept { requested.store (true, std::memory_order_relaxed); }

    // Audio thread, at the end of a block: when asked, copies what the voices show now.
    void publish (VoiceManager& voices) noexcept;

    // Message thread: the newest snapshot published (empty before the first).
    const VoiceDisplaySnapshot& latest() noexcept;

private:
    static constexpr int freshFlag = 4;

    std::array<VoiceDisplaySnapshot, 3> snapshots {};
    std::atomic<int> waiting { 1 };
    int writing = 0; // audio thread's
    int reading = 2; // message thread's
    std::atomic<bool> requested { false };
};
} // namespace quarn
