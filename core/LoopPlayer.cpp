/*
 * Decodes a loop file into memory and mixes it into the output at the output rate, wrapping at the
 * end without a gap. The message thread leaves requests in atomics for playing, rewinding and
 * level, and render picks them up once per block. Position, ramp and the seen rewind count belong
 * to the rendering side. The buffer and its rate are exchanged under the callback lock instead, so
 * render relies on its caller holding that lock.
 */
#include "core/LoopPlayer.h"

#include "core/Mp3AudioFormat.h"

#include <cmath>
#include <limits>

std::optional<LoopPlayer::DecodedLoop> LoopPlayer::decodeLoopFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;

    Mp3AudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return std::nullopt;

    const double rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    const int channels = juce::jmin ((int) reader->numChannels, 2);

    // The limit is measured at the file's own rate: 44100 Hz allows 79380000 frames. The int test
    // protects the cast used for the buffer size.
    if (! std::isfinite (rate) || rate <= 0.0 || channels <= 0 || length <= 0 || (double) length > rate * maxLoopSeconds
        || length > std::numeric_limits<int>::max())
        return std::nullopt;

    auto buffer = std::make_shared<Buffer> (channels, (int) length);
    if (! reader->read (buffer.get(), 0, (int) length, 0, true, channels > 1))
        return std::nullopt;

    return DecodedLoop { std::move (buffer), rate };
}

LoopPlayer::LoopPlayer()
{
    gain.setCurrentAndTargetValue (defaultGain);
}

void LoopPlayer::prepare (double outputSampleRate, int)
{
    sampleRate = outputSampleRate;
    // The ramp is counted in samples, 2400 at 48000 Hz. The current level is then set directly, so
    // playback does not fade in after a prepare.
    gain.reset ((int) std::floor (outputSampleRate * 0.05));
    gain.setCurrentAndTargetValue (targetGain.load (std::memory_order_relaxed));
}

void LoopPlayer::setLoopBuffer (std::shared_ptr<Buffer> buffer, double bufferSampleRate, const juce::CriticalSection& callbackLock)
{
    {
        const juce::ScopedLock guard (callbackLock);
        // After the swap the parameter holds the old loop, which keeps it alive until the lock is
        // gone.
        loopBuffer.swap (buffer);
        loopSampleRate = bufferSampleRate;
        position = 0.0;
    }

    buffer.reset(); // the previous loop, outside the lock
}

void LoopPlayer::releaseBuffer() { loopBuffer.reset(); }

void LoopPlayer::start()
{
    rewindRequests.fetch_add (1, std::memory_order_release);
    playing.store (true, std::memory_order_release);
}

void LoopPlayer::stop()
{
    // Cleared before the rewind is requested; the other way round, a block in between could use up
    // the rewind and play on from the start.
    playing.store (false, std::memory_order_release);
    rewindRequests.fetch_add (1, std::memory_order_release);
}

void LoopPlayer::setLevelDb (float decibels)
{
    // Decibels become a factor, so -6 gives about 0.501. NaN fails the comparison and gives
    // silence.
    const float target = decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;

    if (juce::approximatelyEqual (target, targetGain.load (std::memory_order_relaxed)))
        return;

    targetGain.store (target, std::memory_order_relaxed);
}

void LoopPlayer::render (Buffer& output)
{
    // A start seen here has its rewind visible too: start publishes the rewind first.
    const bool isPlayingNow = playing.load (std::memory_order_acquire);
    const auto rewinds = rewindRequests.load (std::memory_order_acquire);
    // Handled before the early return, so a stopped player rewinds too. Several requests between
    // two blocks collapse into one rewind.
    if (rewinds != rewindsSeen)
    {
        rewindsSeen = rewinds;
        position = 0.0;
    }

    const int numSamples = output.getNumSamples();
    const int length = loopBuffer != nullptr ? loopBuffer->getNumSamples() : 0;
    const int loopChannels = loopBuffer != nullptr ? loopBuffer->getNumChannels() : 0;

    if (! isPlayingNow || length == 0 || loopChannels == 0 || numSamples <= 0)
        return;

    gain.setTargetValue (targetGain.load (std::memory_order_relaxed));

    // Loop frames advanced per output sample: a 44100 Hz loop at 48000 Hz output steps by 0.91875.
    const double ratio = loopSampleRate / sampleRate;
    if (! std::isfinite (ratio) || ratio <= 0.0)
        return;

    const int numChannels = output.getNumChannels();
    const auto len = (double) length;

    // With no channels to fill, the position still advances, so the loop keeps its place in time.
    if (numChannels == 0)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            while (position >= len)
                position -= len;
            position += ratio;
        }
        return;
    }

    float* const* out = output.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // A loop rather than a single subtraction, because a step can exceed the length of a very
        // short buffer. It runs before indexing, which keeps k inside the buffer.
        while (position >= len)
            position -= len;

        const int k = (int) position;
        // The last frame blends into the first: with 4 frames and position 3.25, the result is
        // three quarters of frame 3 and one quarter of frame 0.
        const int k1 = k + 1 < length ? k + 1 : 0;
        const auto frac = (float) (position - (double) k);
        const float g = gain.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            // Extra output channels repeat the loop's last channel, so a mono loop reaches them
            // all.
            const float* s = loopBuffer->getReadPointer (juce::jmin (c, loopChannels - 1));
            out[c][i] += (s[k] + (s[k1] - s[k]) * frac) * g;
        }

        position += ratio;
    }
}
