#include "core/SamplePreviewPlayer.h"
#include "core/AnalysisSample.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>

namespace
{
constexpr PreviewInterpolation allModes[] = { PreviewInterpolation::Linear, PreviewInterpolation::Hermite6, PreviewInterpolation::Optimal2x };

const char* nameOf (PreviewInterpolation mode)
{
    switch (mode)
    {
        case PreviewInterpolation::Linear: return "Linear";
        case PreviewInterpolation::Hermite6: return "Hermite6";
        case PreviewInterpolation::Optimal2x: return "Optimal2x";
    }
    return "?";
}

quarn::AnalysisSample makeSample (int length, float rate, const std::function<float (int)>& value)
{
    quarn::AnalysisSample sample;
    sample.sampleRate = rate;
    sample.buffer.setSize (1, length);
    for (int i = 0; i < length; ++i)
        sample.buffer.setSample (0, i, value (i));
    sample.startPosition = 0;
    sample.endPosition = length - 1;
    sample.loopStart = 0;
    sample.loopEnd = length - 1;
    sample.loopType = 0;
    return sample;
}

// Renders `total` mono samples in blocks of `block`, from a cleared buffer.
std::vector<float> renderMono (SamplePreviewPlayer& player, int total, int block)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, block);
    while ((int) out.size() < total)
    {
        const int n = std::min (block, total - (int) out.size());
        buffer.setSize (1, n, false, false, true);
        buffer.clear();
        player.render (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

struct Player
{
    explicit Player (PreviewInterpolation mode, double rate = 44100.0, int block = 512)
    {
        player.prepare (rate, block);
        player.setInterpolation (mode);
    }
    SamplePreviewPlayer player;
};
} // namespace

// In the default mode at equal rates each output sample sits on one source sample, a little
// under it: the optimal interpolator does not pass exactly through its points.
TEST (SamplePreviewPlayer, ConstantOneAtEqualRatesComesOutAs0_99998InTheDefaultMode)
{
    auto sample = makeSample (8000, 44100.0f, [] (int) { return 1.0f; });
    sample.startPosition = 100;
    sample.endPosition = 7000;

    SamplePreviewPlayer player;
    EXPECT_EQ (player.getInterpolation(), PreviewInterpolation::Optimal2x);
    player.prepare (44100.0, 512);
    player.setSource (&sample);

    const auto out = renderMono (player, 6800, 512);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.99998f, 1e-5f) << i;
}

TEST (SamplePreviewPlayer, EveryModeTracksTheSourceAtEqualRates)
{
    auto sample = makeSample (4000, 48000.0f, [] (int i) { return 0.8f * std::sin ((float) i * 0.05f); });
    sample.startPosition = 50;
    sample.endPosition = 3900;

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (nameOf (mode));
        Player p (mode, 48000.0, 256);
        p.player.setSource (&sample);
        const auto out = renderMono (p.player, 3800, 256);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], sample.buffer.getSample (0, 50 + (int) i), 1e-3f) << i;
    }
}

// Half the output rate: the position advances 1.0 per output sample in the 2x stream, so the end
// marker is reached after twice the played length; afterwards the preview stays silent.
TEST (SamplePreviewPlayer, HalfRateSampleReachesItsEndMarkerAfterTwiceItsLength)
{
    auto sample = makeSample (3000, 22050.0f, [] (int) { return 1.0f; });
    sample.startPosition = 200;
    sample.endPosition = 1200;

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (nameOf (mode));
        Player p (mode, 44100.0, 333);
        p.player.setSource (&sample);
        const auto out = renderMono (p.player, 6000, 333);

        const int length = 2 * (sample.endPosition - sample.startPosition);
        for (int i = 0; i <= length; ++i)
            ASSERT_GT (out[(size_t) i], 0.9f) << i;
        for (int i = length + 1; i < 6000; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    }
}

// The loop is seamless in every mode: a sine of whole periods keeps its shape across the jump
// from the loop end back to the loop start, loop after loop. What lies after the loop end is
// silence, so any read that misses the fold shows.
TEST (SamplePreviewPlayer, ForwardLoopPlaysTheLoopRegionEndlessly)
{
    constexpr double twoPi = 6.283185307179586;
    auto sample = makeSample (4000, 44100.0f, [] (int i) { return i <= 1999 ? 0.5f * (float) std::cos (twoPi * i / 100.0) : 0.0f; });
    sample.startPosition = 500;
    sample.endPosition = 3999;
    sample.loopStart = 1000;
    sample.loopEnd = 1999;
    sample.loopType = 1;

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (nameOf (mode));
        Player p (mode, 44100.0, 512);
        p.player.setSource (&sample);
        const auto out = renderMono (p.player, 6000, 512);

        for (int i = 0; i < 6000; ++i)
        {
            int index = 500 + i;
            if (index > 1999)
                index = 1000 + (index - 1000) % 1000;
            ASSERT_NEAR (out[(size_t) i], sample.buffer.getSample (0, index), 2e-3f) << i;
        }
    }
}

// Inside the loop, windows that straddle the loop end read s[1999] followed by s[1000]: the
// looped preview equals a one-shot preview of the loop written out, as long as no jump drops a
// fraction (at equal rates in the 2x mode never; at half rate up to the first jump). After the
// loop end the sample holds silence, so a window that missed the fold would show.
TEST (SamplePreviewPlayer, WindowsThatStraddleTheLoopEndReadTheLoopStart)
{
    const auto value = [] (int i) { return 0.6f * std::sin ((float) i * 0.37f) + 0.2f * std::cos ((float) i * 0.013f); };
    auto looped = makeSample (3000, 44100.0f, [&] (int i) { return i <= 1999 ? value (i) : 0.0f; });
    looped.startPosition = 1990;
    looped.endPosition = 2999;
    looped.loopStart = 1000;
    looped.loopEnd = 1999;
    looped.loopType = 1;

    auto unrolled = makeSample (12000, 44100.0f, [&] (int i) { return value (i <= 1999 ? i : 1000 + (i - 1000) % 1000); });
    unrolled.startPosition = 1990;
    unrolled.endPosition = 11999;

    struct Case
    {
        PreviewInterpolation mode;
        float rate;
        int comparable;
    };
    const Case cases[] = {
        { PreviewInterpolation::Optimal2x, 44100.0f, 9000 },
        { PreviewInterpolation::Optimal2x, 22050.0f, 19 },
        { PreviewInterpolation::Hermite6, 22050.0f, 19 },
        { PreviewInterpolation::Linear, 22050.0f, 19 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (nameOf (c.mode)) + " at " + std::to_string (c.rate));
        looped.sampleRate = unrolled.sampleRate = c.rate;

        Player a (c.mode), b (c.mode);
        a.player.setSource (&looped);
        b.player.setSource (&unrolled);
        const auto fromLoop = renderMono (a.player, c.comparable, 512);
        const auto fromUnrolled = renderMono (b.player, c.comparable, 512);
        for (int i = 0; i < c.comparable; ++i)
            ASSERT_EQ (fromLoop[(size_t) i], fromUnrolled[(size_t) i]) << i;
    }
}

TEST (SamplePreviewPlayer, LoopModeZeroRunsThroughTheLoopPointsToTheEnd)
{
    auto sample = makeSample (2000, 44100.0f, [] (int i) { return 0.1f + (float) i / 4000.0f; });
    sample.startPosition = 10;
    sample.endPosition = 1500;
    sample.loopStart = 200;
    sample.loopEnd = 300;
    sample.loopType = 0;

    Player p (PreviewInterpolation::Hermite6, 44100.0, 512);
    p.player.setSource (&sample);
    const auto out = renderMono (p.player, 2000, 512);
    for (int i = 0; i <= 1490; ++i)
        ASSERT_NEAR (out[(size_t) i], sample.buffer.getSample (0, 10 + i), 1e-6f) << i;
    for (int i = 1491; i < 2000; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
}

// A loop the editor could not have meant (empty, reversed or reaching outside the buffer) is
// no loop: the render returns at once and the sample plays to its end marker.
TEST (SamplePreviewPlayer, LoopsThatAreEmptyOrOutsideTheBufferPlayAsNoLoop)
{
    struct Case
    {
        const char* name;
        int loopStart, loopEnd;
    };
    const Case cases[] = {
        { "end before start", 1500, 100 },
        { "end one before start", 800, 799 },
        { "end past the buffer", 100, 5000 },
        { "negative start", -20, 500 },
    };

    for (const auto mode : allModes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (nameOf (mode)) + ", " + c.name);
            auto sample = makeSample (2000, 44100.0f, [] (int) { return 1.0f; });
            sample.startPosition = 50;
            sample.endPosition = 1049;
            sample.loopStart = c.loopStart;
            sample.loopEnd = c.loopEnd;
            sample.loopType = 1;

            Player p (mode, 44100.0, 1024);
            p.player.setSource (&sample);

            auto rendered = std::async (std::launch::async, [&] { return renderMono (p.player, 2048, 1024); });
            if (rendered.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
            {
                ADD_FAILURE() << "render did not return";
                std::_Exit (1);
            }

            const auto out = rendered.get();
            for (int i = 0; i < 1000; ++i)
                ASSERT_NEAR (out[(size_t) i], 1.0f, 1e-3f) << i;
            for (int i = 1000; i < 2048; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << i;
        }
}

// A block longer than the prepared size is rendered in prepared-size pieces, giving exactly what
// the same samples give in prepared-size blocks.
TEST (SamplePreviewPlayer, BlocksLongerThanPreparedAreRenderedWhole)
{
    auto sample = makeSample (20000, 32000.0f, [] (int i) { return std::sin ((float) i * 0.01f) * 0.7f; });
    sample.startPosition = 30;
    sample.endPosition = 19000;
    sample.loopStart = 3000;
    sample.loopEnd = 9000;
    sample.loopType = 1;

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (nameOf (mode));
        Player longBlocks (mode, 44100.0, 64);
        longBlocks.player.setSource (&sample);
        Player shortBlocks (mode, 44100.0, 64);
        shortBlocks.player.setSource (&sample);

        const auto whole = renderMono (longBlocks.player, 5000, 2500); // twice 2500 into a 64-sample buffer
        const auto pieces = renderMono (shortBlocks.player, 5000, 64);
        ASSERT_EQ (whole, pieces);
    }
}

TEST (SamplePreviewPlayer, StereoGetsTheSamePreviewOnBothChannelsMonoOnChannelZero)
{
    auto sample = makeSample (1000, 44100.0f, [] (int i) { return (float) (i % 7) * 0.1f; });
    sample.startPosition = 20;
    sample.endPosition = 900;

    SamplePreviewPlayer reference;
    reference.prepare (44100.0, 256);
    reference.setInterpolation (PreviewInterpolation::Linear);
    reference.setSource (&sample);
    const auto expected = renderMono (reference, 256, 256);

    for (const int channels : { 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        SamplePreviewPlayer player;
        player.prepare (44100.0, 256);
        player.setInterpolation (PreviewInterpolation::Linear);
        player.setSource (&sample);

        juce::AudioBuffer<float> buffer (channels, 256);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f + (float) c, 256);
        player.render (buffer);

        for (int i = 0; i < 256; ++i)
        {
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), 0.25f + expected[(size_t) i]) << "channel 0 is added to";
            if (channels == 2)
            {
                ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "channel 1 is replaced";
            }
            if (channels == 3)
            {
                ASSERT_EQ (buffer.getSample (1, i), 1.25f);
                ASSERT_EQ (buffer.getSample (2, i), 2.25f);
            }
        }
    }
}

TEST (SamplePreviewPlayer, NoSourceRendersNothing)
{
    auto sample = makeSample (1000, 44100.0f, [] (int) { return 1.0f; });
    SamplePreviewPlayer player;
    player.prepare (44100.0, 128);
    EXPECT_FALSE (player.hasSource());

    player.setSource (&sample);
    EXPECT_TRUE (player.hasSource());
    player.setSource (nullptr);
    EXPECT_FALSE (player.hasSource());

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    player.render (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

// A zero start marker reads silence before s[0]: the first output of the 2x interpolator sees the
// half-band filter's left half on zeros, the Hermite window two zeros (which it does not need at x = 0).
TEST (SamplePreviewPlayer, ReadsBeforeTheBufferAreSilence)
{
    auto sample = makeSample (200, 44100.0f, [] (int) { return 1.0f; });
    sample.startPosition = 0;
    sample.endPosition = 199;

    Player hermite (PreviewInterpolation::Hermite6);
    hermite.player.setSource (&sample);
    EXPECT_FLOAT_EQ (renderMono (hermite.player, 1, 1)[0], 1.0f);

    Player optimal (PreviewInterpolation::Optimal2x);
    optimal.player.setSource (&sample);
    const auto first = renderMono (optimal.player, 40, 40);
    EXPECT_LT (first[0], 0.99f) << "the window reaches into the zeros before s[0]";
    EXPECT_NEAR (first[30], 0.99998f, 1e-5f);
}

// An edited sample previewed again from the same start marker plays its new data at once.
TEST (SamplePreviewPlayer, SetSourceForgetsPairsComputedFromTheOldData)
{
    auto sample = makeSample (5000, 44100.0f, [] (int) { return 1.0f; });
    sample.startPosition = 1000;
    sample.endPosition = 4000;

    Player p (PreviewInterpolation::Optimal2x);
    p.player.setSource (&sample);
    renderMono (p.player, 3, 3);
    p.player.setSource (nullptr);

    // The second preview starts inside the pairs cached by the first.
    sample.buffer.applyGain (0.5f);
    sample.startPosition = 1004;
    p.player.setSource (&sample);
    const auto out = renderMono (p.player, 16, 16);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.5f * 0.99998f, 1e-5f) << i;
}

// The editor moves its markers while the preview plays: what plays is what was set, and the
// position the editor's play cursor follows counts in the (doubled) stream.
TEST (SamplePreviewPlayer, MarkersMovedWhilePlayingTakeEffectAtTheNextStartAndThePositionIsPublished)
{
    auto sample = makeSample (4000, 44100.0f, [] (int) { return 1.0f; });
    sample.startPosition = 100;
    sample.endPosition = 600;

    for (const auto mode : allModes)
    {
        SCOPED_TRACE (nameOf (mode));
        const double f = mode == PreviewInterpolation::Optimal2x ? 2.0 : 1.0;
        Player p (mode, 44100.0, 100);
        p.player.setSource (&sample);
        EXPECT_EQ (p.player.getSource(), &sample);
        EXPECT_DOUBLE_EQ (p.player.getPlayPosition(), f * 100);

        sample.endPosition = 3999;
        sample.sampleRate = 11025.0f;
        const auto out = renderMono (p.player, 1000, 100);
        EXPECT_DOUBLE_EQ (p.player.getPlayPosition(), f * 600 + f) << "held past the end it started with, at its rate";
        EXPECT_GT (out[450], 0.9f);
        EXPECT_EQ (out[550], 0.0f);

        p.player.setSource (&sample);
        const auto again = renderMono (p.player, 1000, 100);
        EXPECT_GT (again[950], 0.9f) << "the new end";
        EXPECT_DOUBLE_EQ (p.player.getPlayPosition(), f * 100 + f * 250);
        sample.sampleRate = 44100.0f;
        sample.endPosition = 600;
    }
}
