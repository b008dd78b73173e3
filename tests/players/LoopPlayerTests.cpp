/*
 * Tests the loop player by rendering blocks and reading its state from the samples. The loops have
 * a known shape: a ramp reveals the read position and a constant reveals the gain. A test prepares
 * the player, hands over a buffer with its sample rate, starts it and renders, and the position
 * carries on from one block to the next. Where gain would disturb the numbers, the level is set to
 * 0 dB before a prepare, which applies it without a ramp. Further tests cover the lifetime of a
 * replaced buffer and the decoding of files.
 */
#include "core/LoopPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Takes a plain function pointer, so only lambdas without captures can be passed.
std::shared_ptr<LoopPlayer::Buffer> makeLoop (int channels, int length, float (*value) (int channel, int index))
{
    auto buffer = std::make_shared<LoopPlayer::Buffer> (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer->setSample (c, i, value (c, i));
    return buffer;
}

juce::AudioBuffer<float> renderBlock (LoopPlayer& player, int channels, int numSamples)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    // A new AudioBuffer holds undefined samples. Without the clear, the checks for silence would
    // measure whatever was in memory.
    out.clear();
    player.render (out);
    return out;
}

// A player prepared for one output rate, plus the lock that stands in for the audio callback's
// lock when buffers are swapped.
struct Fixture
{
    explicit Fixture (double outputRate = 48000.0) { player.prepare (outputRate, 512); }

    // The buffer goes in before the start. The rate given here is the loop's own, and its ratio to
    // the output rate sets how far the position moves per sample.
    void play (std::shared_ptr<LoopPlayer::Buffer> buffer, double rate)
    {
        player.setLoopBuffer (std::move (buffer), rate, callbackLock);
        player.start();
    }

    juce::CriticalSection callbackLock;
    LoopPlayer player;
};

// MPEG-1 layer III frames whose side information and main data are all zero: digital silence.
juce::MemoryBlock silentMp3 (int frames, bool stereo)
{
    // The length is 144 × 128000 / 44100 = 417.96, rounded down to 417 because no padding byte is
    // used.
    constexpr int frameBytes = 417; // 128 kbit/s at 44.1 kHz, no padding
    juce::MemoryBlock data;
    for (int f = 0; f < frames; ++f)
    {
        // Zeroed afresh for each frame, so after the four header bytes everything stays zero.
        juce::uint8 frame[frameBytes] = {};
        frame[0] = 0xff;
        frame[1] = 0xfb;
        frame[2] = 0x90;
        frame[3] = stereo ? 0x00 : 0xc0;
        data.append (frame, frameBytes);
    }
    return data;
}
} // namespace

// The read position, seen from outside: a ramp loop (sample k holds k) played at a constant gain
// gives position × gain.
TEST (LoopPlayer, A44100HzLoopAt48000HzAdvances0_91875PerSample)
{
    // 44100 / 48000 = 0.91875. After 4800 samples the position is about 4410, far from the end at
    // 100000, so the wrap plays no part.
    Fixture f (48000.0);
    f.play (makeLoop (1, 100000, [] (int, int i) { return (float) i; }), 44100.0);

    const auto out = renderBlock (f.player, 1, 4800);
    // Dividing by the gain leaves the position itself. The tolerance allows for float samples,
    // which are about 0.0005 apart near 4400.
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (out.getSample (0, i) / LoopPlayer::defaultGain, 0.91875 * i, 2e-3) << i;
}

TEST (LoopPlayer, LevelRampsLinearlyOver50Milliseconds)
{
    struct Case
    {
        float decibels;
        float target;
    };
    // The -100 dB row expects exactly silence: the formula would give a gain of 0.00001, which the
    // tolerance of 1e-6 used below tells apart from 0. The -20 dB row is 10^(-20/20) = 0.1.
    const Case cases[] = { { 0.0f, 1.0f }, { -100.0f, 0.0f }, { -250.0f, 0.0f }, { -20.0f, 0.1f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        Fixture f (48000.0);
        // A loop of ones at the output rate makes each output sample equal to the gain applied to
        // it.
        f.play (makeLoop (1, 1000, [] (int, int) { return 1.0f; }), 48000.0);

        // The default level, steady: -6 dB.
        const auto before = renderBlock (f.player, 2, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (before.getSample (0, i), LoopPlayer::defaultGain);

        f.player.setLevelDb (c.decibels);
        // getGain gives the target at once, before any of the ramp has been rendered.
        EXPECT_NEAR (f.player.getGain(), c.target, 1e-6f);

        const auto out = renderBlock (f.player, 2, 3000);
        // 50 ms at 48000 Hz are 2400 samples, so each one moves the gain by 1/2400 of the
        // distance.
        const float step = (c.target - LoopPlayer::defaultGain) / 2400.0f;
        for (int i = 0; i < 3000; ++i)
        {
            // The first sample has already moved by one step, so sample i has made i + 1 steps,
            // and sample 2399 is the first to sit on the target.
            const float expected = i < 2399 ? LoopPlayer::defaultGain + step * (float) (i + 1) : c.target;
            ASSERT_NEAR (out.getSample (0, i), expected, 1e-4f) << i;
            ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << "one gain per frame";
        }
        EXPECT_EQ (out.getSample (0, 2399), f.player.getGain()) << "the ramp ends on its target after 2400 samples";
        // Together with the check before it, this pins the ramp's length to the sample: 2399 steps
        // are not yet enough.
        EXPECT_NE (out.getSample (0, 2398), f.player.getGain());
    }
}

TEST (LoopPlayer, LevelSetBeforePrepareAppliesWithoutARamp)
{
    LoopPlayer player;
    player.setLevelDb (0.0f);
    player.prepare (48000.0, 256);
    juce::CriticalSection lock;
    player.setLoopBuffer (makeLoop (1, 10, [] (int, int) { return 0.5f; }), 48000.0, lock);
    player.start();

    // 0.5 at full gain must come out exactly, from the first sample on. A ramp from the default
    // level would make the early samples smaller.
    const auto out = renderBlock (player, 1, 16);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f);
}

TEST (LoopPlayer, ChannelsMapFromTheLoopToTheOutput)
{
    struct Case
    {
        const char* name;
        int loopChannels, outputChannels;
    };
    const Case cases[] = { { "mono loop, stereo output", 1, 2 }, { "stereo loop, mono output", 2, 1 }, { "stereo loop, three outputs", 2, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f (44100.0);
        f.player.setLevelDb (0.0f);
        // Prepares a second time so that the new level holds at once. Otherwise the 50 ms ramp,
        // 2205 samples at this rate, would cover the whole block.
        f.player.prepare (44100.0, 512);
        // The channels differ by a factor, 0.01 and 0.02 per sample, so a mixed or swapped channel
        // shows up in the values.
        f.play (makeLoop (c.loopChannels, 50, [] (int channel, int i) { return (float) (channel + 1) * 0.01f * (float) i; }), 44100.0);

        const auto out = renderBlock (f.player, c.outputChannels, 120);
        for (int channel = 0; channel < c.outputChannels; ++channel)
        {
            // Outputs beyond the loop's channels repeat its last one: output 2 of a stereo loop
            // plays channel 1. A mono output takes channel 0 alone and not a mix of both.
            const int source = std::min (channel, c.loopChannels - 1);
            for (int i = 0; i < 120; ++i)
                ASSERT_FLOAT_EQ (out.getSample (channel, i), (float) (source + 1) * 0.01f * (float) (i % 50)) << channel << " " << i;
        }
    }
}

// The sample after the last one is the first: interpolation runs across the wrap, and a loop of
// one sample gives that sample times the gain.
TEST (LoopPlayer, TheLoopIsSeamless)
{
    {
        Fixture f (44100.0);
        f.player.setLevelDb (0.0f);
        f.player.prepare (44100.0, 512);
        // 22050 / 44100 moves the position by half a sample. The eighth output is at 3.5, between
        // the last sample 4 and the first sample 1, and so gives 2.5.
        f.play (makeLoop (1, 4, [] (int, int i) { return (float) (i + 1); }), 22050.0);

        const auto out = renderBlock (f.player, 1, 12);
        const float expected[] = { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 2.5f, 1.0f, 1.5f, 2.0f, 2.5f };
        for (int i = 0; i < 12; ++i)
            ASSERT_FLOAT_EQ (out.getSample (0, i), expected[i]) << i;
    }
    {
        // With one sample, both neighbours of any position are that sample, so the fractional step
        // of 0.91875 must not change the output.
        Fixture f (48000.0);
        f.play (makeLoop (1, 1, [] (int, int) { return 0.8f; }), 44100.0);
        const auto out = renderBlock (f.player, 2, 100);
        for (int i = 0; i < 100; ++i)
            ASSERT_FLOAT_EQ (out.getSample (0, i), 0.8f * LoopPlayer::defaultGain) << i;
    }
}

TEST (LoopPlayer, StartStopAndANewBufferRewind)
{
    Fixture f (44100.0);
    f.player.setLevelDb (0.0f);
    f.player.prepare (44100.0, 512);
    auto ramp = makeLoop (1, 1000, [] (int, int i) { return (float) i * 0.001f; });
    f.play (ramp, 44100.0);

    renderBlock (f.player, 1, 300);
    // 300 samples have been played, so the next one is sample 300 of the ramp, 0.3.
    EXPECT_FLOAT_EQ (renderBlock (f.player, 1, 1).getSample (0, 0), 0.3f);

    // Stopped: silent, and starting again plays from the beginning.
    f.player.stop();
    EXPECT_FALSE (f.player.isPlaying());
    EXPECT_EQ (renderBlock (f.player, 1, 64).getMagnitude (0, 64), 0.0f);
    f.player.start();
    // The second sample of the block is read because it must be sample 1, which shows both the
    // rewind and that playback moves on.
    EXPECT_FLOAT_EQ (renderBlock (f.player, 1, 2).getSample (0, 1), 0.001f);

    // Stop and start between two blocks still rewinds.
    renderBlock (f.player, 1, 100);
    // No block is rendered between the two calls, so the rewind cannot depend on the audio side
    // having seen the stopped state.
    f.player.stop();
    f.player.start();
    EXPECT_EQ (renderBlock (f.player, 1, 1).getSample (0, 0), 0.0f);

    // A new buffer while playing is heard from its beginning at once.
    renderBlock (f.player, 1, 100);
    // There is no call to start here: the player was playing and keeps playing. The new loop
    // begins at 1, so the value also tells it from the old ramp, which begins at 0.
    f.player.setLoopBuffer (makeLoop (1, 10, [] (int, int i) { return 1.0f + (float) i; }), 44100.0, f.callbackLock);
    EXPECT_FLOAT_EQ (renderBlock (f.player, 1, 1).getSample (0, 0), 1.0f);

    // A new buffer while stopped leaves the player stopped.
    f.player.stop();
    // The buffer is set directly and not through play, which would start the player.
    f.player.setLoopBuffer (ramp, 44100.0, f.callbackLock);
    EXPECT_FALSE (f.player.isPlaying());
    EXPECT_EQ (renderBlock (f.player, 1, 64).getMagnitude (0, 64), 0.0f);
}

TEST (LoopPlayer, NothingToPlayAddsNothingAndKeepsThePosition)
{
    Fixture f (44100.0);
    f.player.setLevelDb (0.0f);
    f.player.prepare (44100.0, 512);

    // No loop at all, then an empty loop.
    EXPECT_EQ (renderBlock (f.player, 2, 64).getMagnitude (0, 64), 0.0f);
    // A buffer with a channel but no samples has no position to read or wrap to, so the player
    // must treat it like no loop at all.
    f.play (std::make_shared<LoopPlayer::Buffer> (1, 0), 44100.0);
    EXPECT_EQ (renderBlock (f.player, 2, 64).getMagnitude (0, 64), 0.0f);

    // A zero-length block does not move the position; a block without channels does.
    f.play (makeLoop (1, 100, [] (int, int i) { return (float) i; }), 44100.0);
    renderBlock (f.player, 1, 0);
    EXPECT_EQ (renderBlock (f.player, 1, 1).getSample (0, 0), 0.0f);
    // The single sample rendered before left the position at 1. Ten more samples without a channel
    // move it to 11, so time passes even when there is nowhere to write.
    renderBlock (f.player, 0, 10);
    EXPECT_FLOAT_EQ (renderBlock (f.player, 1, 1).getSample (0, 0), 11.0f);
}

// The buffer handed over is shared: the player keeps it alive while the panel lets go, and the
// previous one is freed on the caller's thread after the callback lock has been released.
TEST (LoopPlayer, ThePreviousBufferIsFreedOutsideTheCallbackLock)
{
    Fixture f (44100.0);
    bool freed = false;
    bool lockWasFree = false;

    {
        // A raw allocation is needed so that the shared pointer can carry a custom deleter, which
        // records the moment of the release.
        auto* raw = new LoopPlayer::Buffer (1, 100);
        raw->clear();
        std::shared_ptr<LoopPlayer::Buffer> first (raw, [&] (LoopPlayer::Buffer* b) {
            // The lock is tried from a second thread because a CriticalSection is re-entrant: the
            // thread that holds it could enter it again, and the probe would succeed even with the
            // lock held.
            std::thread probe ([&] {
                lockWasFree = f.callbackLock.tryEnter();
                if (lockWasFree)
                    f.callbackLock.exit();
            });
            // The join makes the result visible to this thread before the test reads it.
            probe.join();
            freed = true;
            delete b;
        });
        // Passes a copy of the pointer. The local one goes at the end of this scope and leaves the
        // player's reference as the last.
        f.play (first, 44100.0);
    }
    EXPECT_FALSE (freed) << "the player holds the only reference now";

    // The release has to happen inside this call, since the flags are checked right after it and
    // no block is rendered in between.
    f.player.setLoopBuffer (makeLoop (1, 10, [] (int, int) { return 0.0f; }), 44100.0, f.callbackLock);
    EXPECT_TRUE (freed);
    EXPECT_TRUE (lockWasFree);
}

TEST (LoopPlayer, DecodesAnMp3LoopWhole)
{
    const juce::TemporaryFile temp (".mp3");
    // 60 frames of 1152 samples each make 69120 samples per channel.
    const auto mp3 = silentMp3 (60, true);
    ASSERT_TRUE (temp.getFile().replaceWithData (mp3.getData(), mp3.getSize()));

    const auto loop = LoopPlayer::decodeLoopFile (temp.getFile());
    ASSERT_TRUE (loop.has_value());
    ASSERT_NE (loop->buffer, nullptr);
    EXPECT_EQ (loop->sampleRate, 44100.0);
    EXPECT_EQ (loop->buffer->getNumChannels(), 2);
    // The length is bounded, not exact, so a decoder may drop some frames, but one that stops
    // early in the file still fails.
    EXPECT_GT (loop->buffer->getNumSamples(), 40 * 1152);
    EXPECT_LE (loop->buffer->getNumSamples(), 60 * 1152);
    EXPECT_EQ (loop->buffer->getMagnitude (0, loop->buffer->getNumSamples()), 0.0f);
}

TEST (LoopPlayer, FilesThatDoNotDecodeGiveNoLoop)
{
    // Serves twice: as the parent of a name that does not exist, and as a path that exists but is
    // a folder and not a file.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_FALSE (LoopPlayer::decodeLoopFile (folder.getChildFile ("lumivane-no-such-loop.mp3")).has_value());
    EXPECT_FALSE (LoopPlayer::decodeLoopFile (folder).has_value());

    const juce::TemporaryFile empty (".mp3");
    ASSERT_TRUE (empty.getFile().replaceWithText (""));
    EXPECT_FALSE (LoopPlayer::decodeLoopFile (empty.getFile()).has_value());

    const juce::TemporaryFile text (".mp3");
    // 500 repeats of 23 characters give 11500 bytes, enough for many frames of 417. Plain ASCII
    // never contains the byte 0xff with which a frame begins, so there is no frame to find.
    ASSERT_TRUE (text.getFile().replaceWithText (juce::String::repeatedString ("not an mp3 file at all ", 500)));
    EXPECT_FALSE (LoopPlayer::decodeLoopFile (text.getFile()).has_value());
}
