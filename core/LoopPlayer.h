#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// Plays a decoded loop endlessly beside the synthesiser, resampled from its own rate to the
// output rate, with a level that ramps over 50 ms.
class LoopPlayer
{
public:
    using Buffer = juce::AudioBuffer<float>;

    // A loop file decoded whole into one or two channels.
    struct DecodedLoop
    {
        std::shared_ptr<Buffer> buffer;
        double sampleRate = 0.0;
    };

    // Message thread: decodes an ".mp3" loop. Nothing when the file is missing, does not decode
    // or is longer than `maxLoopSeconds`.
    static constexpr double maxLoopSeconds = 30.0 * 60.0;
    static std::optional<DecodedLoop> decodeLoopFile (const juce::File& file);

    LoopPlayer();

    // Not while processing. The block size is not used.
    void prepare (double outputSampleRate, int blockSize = 0);

    // Message thread. Swaps the buffer in under the processor's callback lock and rewinds; the
    // previous buffer's reference is dropped after the lock is released, so a loop nobody else
    // holds is freed on the caller's thread and never inside the callback.
    void setLoopBuffer (std::shared_ptr<Buffer> buffer, double bufferSampleRate, const juce::CriticalSection& callbackLock);

    // At destruction, when processing has stopped.
    void releaseBuffer();

    // Message thread; the audio thread picks them up at its next block. Both rewind.
    void start();
    void stop();
    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }

    // Any thread: the level's target, 0 at or below -100 dB.
    void setLevelDb (float decibels);
    float getGain() const noexcept { return targetGain.load (std::memory_order_relaxed); }

    // Audio thread: adds the loop into every channel of `output`.
    void render (Buffer& output);

    static constexpr float defaultGain = 0.5011872f; // -6 dB

private:
    std::shared_ptr<Buffer> loopBuffer;
    double loopSampleRate = 44100.0;
    double sampleRate = 44100.0;
    double position = 0.0;
    std::atomic<bool> playing { false };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { defaultGain };

    // Hand-over from the message thread: a rewind counter (start and stop) and the level.
    std::atomic<uint32_t> rewindRequests { 0 };
    uint32_t rewindsSeen = 0;
    std::atomic<float> targetGain { defaultGain };
};
