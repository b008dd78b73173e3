/*
 * Drives the Shimmer_processor with noise and checks its output, the write position of the
 * engine's recording and its ramps. Vuzo holds a processor with the given settings, and
 * ReferenceEngine holds a bare engine that gets the same input in the same blocks, so that fully
 * wet output can be compared sample for sample. The write position serves as a count of the frames
 * the engine has taken: it stands still in bypass, moves on by the call length otherwise and
 * returns to zero after suspend and resume. Tests that compare with the reference need both
 * engines to start from the same state.
 */
#include "EffectTestSupport.h"
#include "effects/GranularEngine.h"
#include "effects/Shimmer_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace fxtest;

namespace
{
struct Vuzo
{
    explicit Vuzo (std::initializer_list<std::pair<const char*, float>> settings, double rate = 48000.0, int block = 256)
    {
        setUp (*fx, "MFX_SHM", settings, rate, block);
    }

    std::unique_ptr<quarn::Shimmer_processor> fx = std::make_unique<quarn::Shimmer_processor>();
};

// An engine built and prepared the way the processor builds and prepares its own.
struct ReferenceEngine
{
    // The buffers hold 32-bit words while init takes their sizes in bytes, hence the division by
    // 4. They are declared before the engine, so they are destroyed after it and the pointers
    // given to init stay valid for its whole life.
    explicit ReferenceEngine (double rate)
        : large (quarn::Shimmer_processor::largeBufferBytes / 4), small (quarn::Shimmer_processor::smallBufferBytes / 4)
    {
        engine->init (large.data(), quarn::Shimmer_processor::largeBufferBytes, small.data(), quarn::Shimmer_processor::smallBufferBytes);
        engine->setMode (0);
        engine->setChannelCount (1);
        // The comparisons ask for equal floats, so the reference repeats the whole sequence, with
        // 44100 first and the wanted rate second, and not just the last call.
        engine->prepare (44100.0f);
        engine->prepare ((float) rate);
    }

    std::vector<std::uint32_t> large, small;
    std::unique_ptr<quarn::GranularEngine> engine = std::make_unique<quarn::GranularEngine>();
};
} // namespace

TEST (VuzoReverb, CallsLongerThanTheWorkArraysRunInPieces)
{
    Vuzo v ({ { " enable", 1.0f }, { " mix", 1.0f } });
    const int n = 5000;
    const auto l = noise (n, 1), r = noise (n, 2);
    std::vector<float> ol, orr;
    processStereo (*v.fx, l, r, ol, orr, n);
    // The processor was set up for blocks of 256 and gets 5000 frames in one call. A write head of
    // exactly 5000 shows that no frame was dropped or fed twice where the pieces meet.
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, n);

    std::vector<double> dl (l.begin(), l.end()), dm (dl.size());
    // The double mono path carries on in the same recording, from 5000 to 10000.
    v.fx->processMono (dl.data(), dm.data(), n);
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, 2 * n);

    double energy = 0.0;
    for (size_t i = 0; i < ol.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (ol[i]) && std::isfinite (orr[i]) && std::isfinite (dm[i])) << i;
        energy += (double) ol[i] * ol[i];
    }
    // Silence would pass the finite check too, so the output must also carry energy.
    EXPECT_GT (energy, 1.0);
}

TEST (VuzoReverb, BypassIsBitExactAndTheEngineResumesWhereItStopped)
{
    Vuzo v ({ { " mix", 0.7f } }); // "enable" is off by default
    const auto l = noise (3000, 3), r = noise (3000, 4);
    std::vector<float> ol, orr;
    processStereo (*v.fx, l, r, ol, orr, 300);
    EXPECT_EQ (ol, l);
    EXPECT_EQ (orr, r);
    std::vector<double> dl (l.begin(), l.end()), dm (dl.size());
    v.fx->processMono (dl.data(), dm.data(), (int) dl.size());
    EXPECT_EQ (dm, dl);
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, 0); // the engine did not run

    set (*v.fx, "MFX_SHM", " enable", 1.0f);
    processStereo (*v.fx, l, r, ol, orr, 300);
    EXPECT_NE (ol, l);
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, 3000);

    // Off again: one ramp of fade-out, then a plain copy with the engine standing still.
    set (*v.fx, "MFX_SHM", " enable", 0.0f);
    // The engine still runs for the first block of 256 while the level falls, which takes the
    // write head from 3000 to 3256. The other 2744 frames are plain copies.
    processStereo (*v.fx, l, r, ol, orr, 256);
    for (size_t i = 256; i < l.size(); ++i)
        ASSERT_EQ (ol[i], l[i]) << i;
    const int stopped = v.fx->getEngine().getRecording().writeHead;
    EXPECT_EQ (stopped, 3256);
    processStereo (*v.fx, l, r, ol, orr, 256);
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, stopped);

    set (*v.fx, "MFX_SHM", " enable", 1.0f);
    processStereo (*v.fx, l, r, ol, orr, 256);
    // The engine takes frames again from the first block and keeps its old recording: 3256 + 3000
    // = 6256.
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, stopped + 3000);
}

TEST (VuzoReverb, MixOneIsTheEngineAloneAndMixZeroTheDryInput)
{
    const auto l = noise (6000, 5), r = noise (6000, 6);

    Vuzo wet ({ { " enable", 1.0f }, { " mix", 1.0f }, { " texture", 0.9f }, { " spread", 0.5f } });
    ReferenceEngine reference (48000.0);
    reference.engine->controls.texture = 0.9f;
    reference.engine->controls.spread = 0.5f;

    std::vector<float> ol, orr;
    // Equality from sample 0 also means that an effect enabled during set-up starts at full level,
    // without a fade-in.
    processStereo (*wet.fx, l, r, ol, orr, 256);

    std::vector<float> frames (2 * l.size()), expected (2 * l.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        frames[2 * i] = l[i];
        frames[2 * i + 1] = r[i];
    }
    // 6000 is not a multiple of 256: after 23 full blocks the last one has 112 frames, and the
    // minimum keeps it inside the vectors.
    for (size_t start = 0; start < l.size(); start += 256)
        reference.engine->process (frames.data() + 2 * start, expected.data() + 2 * start, (int) std::min<size_t> (256, l.size() - start));
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (ol[i], expected[2 * i]) << i;
        ASSERT_EQ (orr[i], expected[2 * i + 1]) << i;
    }

    Vuzo dry ({ { " enable", 1.0f }, { " mix", 0.0f } });
    // Mix zero only has to come within 1e-7 of the input, whereas bypass must return it bit for
    // bit.
    processStereo (*dry.fx, l, r, ol, orr, 256);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (ol[i], l[i], 1e-7f) << i;
}

TEST (VuzoReverb, MonoFeedsBothEngineChannelsAndOutputsTheirMean)
{
    const auto x = noise (4000, 7);
    Vuzo v ({ { " enable", 1.0f }, { " mix", 1.0f } });
    const auto y = processMono (*v.fx, x, 500);

    ReferenceEngine reference (48000.0);
    std::vector<float> frames (2 * x.size()), out (2 * x.size());
    for (size_t i = 0; i < x.size(); ++i)
        frames[2 * i] = frames[2 * i + 1] = x[i];
    for (size_t start = 0; start < x.size(); start += 500)
        reference.engine->process (frames.data() + 2 * start, out.data() + 2 * start, 500);
    // The mean is written as sum times 0.5f in float, since the result must match to the last bit.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], (out[2 * i] + out[2 * i + 1]) * 0.5f) << i;
}

TEST (VuzoReverb, DestinationFiftyFiveAddsToTheMixAtOnce)
{
    Vuzo v ({ { " enable", 1.0f }, { " mix", 0.8f } });
    quarn::ModulationMatrix matrix;
    // 0.8 + 0.5 = 1.3 is limited to 1. A call of one sample is enough, so the offset is not
    // smoothed.
    matrix.destinations[55] = 0.5;
    v.fx->modulationSource = &matrix;
    float x = 0.1f, y = 0.0f;
    v.fx->processMono (&x, &y, 1);
    EXPECT_DOUBLE_EQ (v.fx->getEffectiveMix(), 1.0);

    // The offset applies to the mix setting and not to the last effective value: 0.8 - 0.3 = 0.5,
    // where starting from 1.0 would give 0.7.
    matrix.destinations[55] = -0.3;
    v.fx->processMono (&x, &y, 1);
    EXPECT_NEAR (v.fx->getEffectiveMix(), 0.5, 1e-6);
}

TEST (VuzoReverb, ResetClearsTheEngineAndRefreshKeepsTheEnableLevel)
{
    Vuzo v ({ { " enable", 1.0f }, { " mix", 1.0f } });
    const auto x = noise (2048, 8);
    processMono (*v.fx, x, 256);
    ASSERT_EQ (v.fx->getEngine().getRecording().writeHead, 2048);

    v.fx->suspend();
    v.fx->resume();
    EXPECT_EQ (v.fx->getEngine().getRecording().writeHead, 0);
    EXPECT_EQ (v.fx->getEngine().getPlayer().countActive(), 0);
    float in = 0.0f, out = 1.0f;
    // One sample after the resume the enable level is already 1 and at rest, so the effect does
    // not fade in again.
    v.fx->processMono (&in, &out, 1);
    EXPECT_EQ (v.fx->getEnableRamp().getCurrentValue(), 1.0);
    EXPECT_FALSE (v.fx->getEnableRamp().isSmoothing());
}

TEST (VuzoReverb, OutputDoesNotFollowTheHostBlockSize)
{
    const auto l = noise (20000, 9), r = noise (20000, 10);
    std::vector<std::vector<float>> lefts;
    for (const int block : { 64, 1024 })
    {
        // Each block size gets a new processor, so both runs start from the same state. The last
        // calls are short, 32 and 544 frames, and the outputs must still be identical.
        Vuzo v ({ { " enable", 1.0f }, { " mix", 0.6f } }, 48000.0, block);
        std::vector<float> ol, orr;
        processStereo (*v.fx, l, r, ol, orr, block);
        lefts.push_back (ol);
    }
    EXPECT_EQ (lefts[0], lefts[1]);
}
