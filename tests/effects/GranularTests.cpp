/*
 * Tests the granular parts from the inside out: the tables and the start of a grain, reading and
 * writing the recording, the diffuser, the reverb with its oscillator, and last the whole engine.
 * Expected values come from closed formulas, from a plain double-precision allpass, or from a
 * second run of the same code with other call sizes. The engine tests share a fixture that owns
 * the memory the engine works in, with frames passed as interleaved stereo. Several tests read the
 * storage directly, because guard samples and a silent but running reverb do not show in the
 * output.
 */
#include "EffectTestSupport.h"
#include "effects/GrainPlayer.h"
#include "effects/GranularDiffuser.h"
#include "effects/GranularEngine.h"
#include "effects/Shimmer_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace fxtest;
using quarn::Grain;
using quarn::GrainBuffer;
using quarn::GranularControls;
using quarn::GranularEngine;

namespace
{
constexpr int recordingSize = 59384; // one channel over the Vuzo reverb's large buffer

// Starts a throwaway grain with a new random generator and hands back the length that start
// returns. The write head sits at 1000 of 59384 samples.
float grainLength (float size, float pitch, float position = 0.0f)
{
    GranularControls c;
    c.size = size;
    c.pitch = pitch;
    c.position = position;
    Grain grain;
    quarn::GrainRandom random;
    return Grain::start (grain, c, 0, recordingSize, 1000, 1, random);
}

// An engine laid out like the Vuzo reverb's, on buffers of its own.
struct Engine
{
    // The sizes are in bytes and the vectors hold 32-bit words, hence the division by 4. The
    // engine already exists when this body runs, because its member initialiser comes first.
    Engine()
        : large ((size_t) quarn::Shimmer_processor::largeBufferBytes / 4), small ((size_t) quarn::Shimmer_processor::smallBufferBytes / 4)
    {
        engine->init (large.data(), quarn::Shimmer_processor::largeBufferBytes, small.data(), quarn::Shimmer_processor::smallBufferBytes);
        engine->setMode (0);
        engine->setChannelCount (1);
        engine->prepare (44100.0f);
    }

    // Interleaved stereo in calls of `block` frames.
    std::vector<float> run (const std::vector<float>& frames, int block)
    {
        std::vector<float> out (frames.size());
        const int total = (int) frames.size() / 2;
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            engine->process (frames.data() + 2 * start, out.data() + 2 * start, n);
        }
        return out;
    }

    // Declared before the engine, so they are destroyed after it and the pointers given to init
    // stay valid for its whole life.
    std::vector<std::uint32_t> large, small;
    std::unique_ptr<GranularEngine> engine = std::make_unique<GranularEngine>();
};

std::vector<float> interleave (const std::vector<float>& l, const std::vector<float>& r)
{
    // The right channel must be at least as long as the left, which sets the length.
    std::vector<float> v (2 * l.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        v[2 * i] = l[i];
        v[2 * i + 1] = r[i];
    }
    return v;
}

// The reference allpass: v[n] = x[n] + c v[n - D], y[n] = v[n - D] - c v[n].
std::vector<double> allpass (const std::vector<double>& x, int delay, double c)
{
    // With c = 0.625, an impulse gives y[0] = -0.625. At n = D, v is 0.625 and y is 1 - 0.625 *
    // 0.625 = 0.609375. Before sample D the delayed value counts as 0, as in a cleared ring.
    std::vector<double> v (x.size()), y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double past = n >= (size_t) delay ? v[n - (size_t) delay] : 0.0;
        v[n] = x[n] + c * past;
        y[n] = past - c * v[n];
    }
    return y;
}
} // namespace

TEST (GrainPlayer, GrainLengthsFollowTheSizeTableAndTheTranspositionLimit)
{
    const auto& tables = quarn::GrainTables::get();
    // The entries follow 512 * 2^(5i / 256) with the fraction dropped: entry 1 is 518.98 and
    // becomes 518, entry 128 is 2896.3 and becomes 2896. Entry 256 is the end point, so the table
    // needs 257 entries.
    EXPECT_EQ (tables.sizes[0], 512.0f);
    EXPECT_EQ (tables.sizes[1], 518.0f);
    EXPECT_EQ (tables.sizes[128], 2896.0f);
    EXPECT_EQ (tables.sizes[255], 16163.0f);
    EXPECT_EQ (tables.sizes[256], 16384.0f);
    EXPECT_FLOAT_EQ (tables.semitones[140], 2.0f);

    struct Case
    {
        float size, pitch, length;
    };
    // An octave up, the largest size is cut to 7423, which is 59384 / 8. Read at double speed,
    // such a grain crosses 14846 samples, a quarter of the recording. An octave down keeps the
    // full 16384.
    const Case cases[] = { { 0.0f, 0.0f, 512.0f }, { 0.5f, 0.0f, 2896.0f }, { 1.0f, 0.0f, 16384.0f },
                           { 1.0f, 12.0f, 7423.0f }, { 1.0f, -12.0f, 16384.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (grainLength (c.size, c.pitch), c.length, 0.01f) << c.size << " " << c.pitch;
}

TEST (GrainPlayer, GrainStartPanAndWindow)
{
    quarn::GrainRandom random;
    GranularControls c;
    c.spread = 0.0f;
    c.windowFactor = 0.0f;
    Grain grain;
    Grain::start (grain, c, 7, recordingSize, 100, 2, random);
    // Without spread the grain sits in the middle, and 0.7071 on each side gives squares that add
    // up to 1.
    EXPECT_NEAR (grain.leftGain, 0.7071f, 1e-4f);
    EXPECT_NEAR (grain.rightGain, 0.7071f, 1e-4f);
    EXPECT_NEAR (grain.slope, std::pow (1.3f, 27.0f), 0.01f);
    EXPECT_FLOAT_EQ (grain.peak, 1.0f);
    EXPECT_EQ (grain.predelay, 7);
    // The step is fixed point with 16 fraction bits, so 65536 advances one sample per output
    // sample.
    EXPECT_EQ (grain.increment, 65536);
    EXPECT_TRUE (grain.active);

    // Position 0 and pitch 0: the grain reads the len samples recorded before its start.
    EXPECT_EQ (grain.startIndex, (100 - 2896 + recordingSize) % recordingSize);

    // Full spread reaches both sides; the gains keep equal power.
    c.spread = 1.0f;
    // Both start at the opposite extreme, so the first draw replaces them. The generator is shared
    // by all 2000 grains, since a new one each time would repeat the same pan.
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        Grain::start (grain, c, 0, recordingSize, 100, 1, random);
        ASSERT_NEAR (grain.leftGain * grain.leftGain + grain.rightGain * grain.rightGain, 1.0f, 1e-3f);
        lowest = std::min (lowest, grain.leftGain);
        highest = std::max (highest, grain.leftGain);
    }
    EXPECT_LT (lowest, 0.02f);
    EXPECT_GT (highest, 0.999f);

    EXPECT_NEAR (quarn::GrainPlayer::fastInverseSqrt (4.0f), 0.5f, 1e-3f);
}

TEST (GrainPlayer, EveryReadStaysInsideTheRecordingEvenReversed)
{
    // The recording's storage is exactly N + 8 samples, so any stray read is out of bounds.
    std::vector<std::int16_t> storage ((size_t) (1000 + GrainBuffer::guard), 1000);
    GrainBuffer recording;
    recording.samples = storage.data();
    recording.size = 1000;
    // With the head this close to the start, a grain that begins more than three samples back has
    // to wrap round the end of the recording.
    recording.writeHead = 3;

    std::vector<float> frames (2 * 4096), envelope (4096);
    for (const bool reverse : { false, true })
        for (const float pitch : { -48.0f, 0.0f, 7.0f, 48.0f })
        {
            quarn::GrainRandom random;
            GranularControls c;
            c.size = 1.0f;
            c.pitch = pitch;
            c.reverse = reverse;
            c.position = 0.5f;
            Grain grain;
            Grain::start (grain, c, 0, recording.size, recording.writeHead, 2, random);
            // Both renderers carry on the same grain in turn, so each must leave its position and
            // state fit for the other. Eight rounds allow 65536 samples, and the grain has to
            // finish within them.
            for (int block = 0; block < 8 && grain.active; ++block)
            {
                Grain::renderHermite (grain, recording, frames.data(), envelope.data(), 4096);
                Grain::renderLinear (grain, recording, frames.data(), envelope.data(), 4096);
            }
            EXPECT_FALSE (grain.active) << pitch << " " << reverse;
        }
    for (const float v : frames)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (GranularEngine, RecordingScalesClipsAndMirrorsItsFirstSamples)
{
    std::vector<std::int16_t> storage (108);
    GrainBuffer b;
    // The size is given in bytes. Of the 108 samples, the last 8 are the guard, which leaves 100
    // for the recording.
    b.assign (storage.data(), (int) storage.size() * 2);
    ASSERT_EQ (b.size, 100);

    // Near the start the slow path scales by 32768 and fills the guard copy.
    const float first[] = { 1.0f, -1.0f, 2.0f, -3.0f, 0.5f };
    b.write (first, 5, 1);
    // Scaled by 32768, 1.0 would be one above the 16-bit maximum and is clipped to 32767, while
    // -1.0 fits exactly and 0.5 gives 16384.
    EXPECT_EQ (storage[0], 32767);
    EXPECT_EQ (storage[1], -32768);
    EXPECT_EQ (storage[2], 32767);
    EXPECT_EQ (storage[3], -32768);
    EXPECT_EQ (storage[4], 16384);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (storage[(size_t) (100 + i)], storage[(size_t) i]);

    // Past index 8 without a wrap, the fast path scales by 32767.
    std::vector<float> skip (10, 0.0f);
    // Moves the head from 5 to 15, past the guarded start, so that the next write takes the other
    // path. There -1.0 becomes -32767, which tells the two scales apart.
    b.write (skip.data(), 10, 1);
    const float later[] = { 1.0f, -1.0f };
    b.write (later, 2, 1);
    EXPECT_EQ (storage[15], 32767);
    EXPECT_EQ (storage[16], -32767);

    // A write that wraps refreshes the guard copy.
    std::vector<float> rest (2 * 100, 0.25f);
    // The last argument is the step between source samples, so 100 samples are taken from 200
    // values. A full turn brings the head back to 17.
    b.write (rest.data(), 100, 2);
    EXPECT_EQ (b.writeHead, 17);
    for (int i = 0; i < GrainBuffer::guard; ++i)
        EXPECT_EQ (storage[(size_t) (100 + i)], storage[(size_t) i]) << i;
}

TEST (GranularDiffuser, ImpulseResponseIsTheChainOfFourAllpasses)
{
    std::vector<float> ring (quarn::GranularDiffuser::ringSize);
    quarn::GranularDiffuser diffuser;
    diffuser.setRing (ring.data());
    // The ring is owned by the test and must be attached before it can be cleared. Old content
    // would show up in the response as echoes.
    diffuser.clear();
    diffuser.amount = 1.0f;

    const int n = 4000;
    std::vector<float> frames (2 * n, 0.0f);
    frames[0] = 1.0f;
    frames[1] = 1.0f;
    diffuser.process (frames.data(), n);

    std::vector<double> left (n, 0.0), right (n, 0.0);
    left[0] = right[0] = 1.0;
    // Each pass feeds the result of one allpass into the next. The two sides use different delays,
    // so both channels are checked against a chain of their own.
    for (const int d : { 125, 179, 268, 443 })
        left = allpass (left, d, 0.625);
    for (const int d : { 150, 204, 244, 404 })
        right = allpass (right, d, 0.625);

    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR (frames[(size_t) (2 * i)], left[(size_t) i], 1e-6) << i;
        ASSERT_NEAR (frames[(size_t) (2 * i + 1)], right[(size_t) i], 1e-6) << i;
    }
    // The shortest delay on the left is 125, so after the direct sample nothing may sound before
    // that index. An earlier non-zero value would mean a wrong tap.
    for (int i = 1; i < 125; ++i)
        ASSERT_EQ (frames[(size_t) (2 * i)], 0.0f) << i;
    EXPECT_NE (frames[2 * 125], 0.0f);

    // Amount 0 passes the frames while the ring keeps running.
    diffuser.amount = 0.0f;
    const auto x = interleave (noise (300, 1), noise (300, 2));
    auto y = x;
    diffuser.process (y.data(), 300);
    EXPECT_EQ (y, x);
}

TEST (GranularReverb, TankClipsAtEightAndZeroAmountPassesTheFrames)
{
    using quarn::GranularReverb;
    // Samples are stored as 16-bit values at 4096 per unit. The range is therefore -8 to 7.99976,
    // and 1.5 is stored as 6144 and comes back exactly.
    EXPECT_FLOAT_EQ (GranularReverb::load (GranularReverb::store (100.0f)), 32767.0f / 4096.0f);
    EXPECT_FLOAT_EQ (GranularReverb::load (GranularReverb::store (-100.0f)), -8.0f);
    EXPECT_FLOAT_EQ (GranularReverb::load (GranularReverb::store (1.5f)), 1.5f);

    // The fill value is not zero, so the count after init proves that init clears the whole ring.
    std::vector<std::int16_t> ring (GranularReverb::ringSize, 77);
    GranularReverb reverb;
    reverb.init (ring.data(), 44100.0f);
    EXPECT_EQ (std::count (ring.begin(), ring.end(), 0), (long) ring.size());
    EXPECT_FLOAT_EQ (reverb.diffusion, 0.625f);
    EXPECT_FLOAT_EQ (reverb.damping, 0.7f);

    reverb.amount = 0.0f;
    reverb.decay = 0.35f;
    const auto x = interleave (noise (5000, 3), noise (5000, 4));
    auto y = x;
    reverb.process (y.data(), 5000);
    EXPECT_EQ (y, x);
    // With amount 0 the output shows nothing of the tank, so the ring itself is inspected to see
    // that it still takes in the signal.
    EXPECT_GT (std::count_if (ring.begin(), ring.end(), [] (std::int16_t v) { return v != 0; }), 1000);

    // Driven hard, nothing leaves the tank beyond twice its clip level.
    reverb.amount = 1.0f;
    reverb.decay = 0.99f;
    std::vector<float> loud (2 * 20000, 50.0f);
    reverb.process (loud.data(), 20000);
    for (const float v : loud)
        ASSERT_LE (std::abs (v), 16.0f);
}

// The parabolic coefficient makes both a little slower than nominal (0.5 and 0.3 Hz).
TEST (GranularReverb, LfoPeriodsAt44100Hz)
{
    const std::pair<float, double> cases[] = { { 0.5f, 2.23 }, { 0.3f, 3.66 } };
    for (const auto& [frequency, seconds] : cases)
    {
        quarn::RecurrenceOscillator lfo;
        lfo.start (frequency, 44100.0f);

        // Time between the first and the fourth upward crossing of the middle, over three cycles.
        std::vector<int> crossings;
        float previous = lfo.value();
        // One step stands for 32 samples. The slower case needs about 5040 steps per cycle, so
        // four crossings fit well within the limit of 100000.
        for (int step = 1; step < 100000 && crossings.size() < 4; ++step)
        {
            lfo.step();
            const float v = lfo.value();
            ASSERT_GE (v, -0.01f);
            ASSERT_LE (v, 1.01f);
            if (previous < 0.5f && v >= 0.5f)
                crossings.push_back (step);
            previous = v;
        }
        ASSERT_EQ (crossings.size(), 4u);
        // Four crossings enclose three cycles. Averaging over them reduces the error of up to one
        // step at each end.
        const double period = (crossings[3] - crossings[0]) / 3.0 * 32.0 / 44100.0;
        EXPECT_NEAR (period, seconds, 0.15) << frequency;
        EXPECT_GT (period, 1.0 / frequency);
    }
}

TEST (GranularEngine, BlendZeroWithoutReverbIsTheInputAtMinusThreeDecibels)
{
    Engine e;
    e.engine->controls.blend = 0.0f;
    e.engine->controls.reverb = 0.0f;
    const auto l = noise (3000, 5);
    auto r = l;
    for (auto& v : r)
        v = -v; // records silence, yet the dry part keeps the stereo input
    const auto x = interleave (l, r);
    const auto y = e.run (x, 512);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], 0.7071068f * x[i], 1e-6f) << i;
    // At blend 0.5 the wet gain is 0.5, and at blend 1 the dry part is gone.
    EXPECT_NEAR (GranularEngine::wetGain (0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR (GranularEngine::dryGain (1.0f), 0.0f, 1e-6f);
}

TEST (GranularEngine, OutputDoesNotFollowTheCallSizes)
{
    const auto x = interleave (noise (30000, 6), noise (30000, 7));
    std::vector<std::vector<float>> outputs;
    // All four sizes are multiples of 32. Each run uses a new engine, so the outputs can be
    // compared bit for bit.
    for (const int block : { 64, 1024, 4096, 96 })
    {
        Engine e;
        outputs.push_back (e.run (x, block));
    }
    double energy = 0.0;
    for (const float v : outputs[0])
        energy += (double) v * v;
    // Guards against comparing silence with silence, and keeps the division further down
    // meaningful.
    EXPECT_GT (energy, 10.0);
    for (size_t k = 1; k < outputs.size(); ++k)
        EXPECT_EQ (outputs[k], outputs[0]) << k;

    // Calls off the engine's grid split its pieces further; the sound stays close.
    Engine odd;
    const auto y = odd.run (x, 333);
    double difference = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        difference += ((double) y[i] - outputs[0][i]) * ((double) y[i] - outputs[0][i]);
    // The error is taken relative to the signal: the root of the energy ratio must stay under 5
    // percent.
    EXPECT_LT (std::sqrt (difference / energy), 0.05);
}

TEST (GranularEngine, TheTriggerFiresOnAFixedPeriodAtMiddleDensity)
{
    const auto x = interleave (noise (4000, 8), noise (4000, 9));
    for (const int block : { 37, 100, 1000, 4000 })
    {
        Engine e;
        e.engine->controls.density = 0.5f; // overlap 0: only the trigger starts grains
        e.engine->controls.size = 0.0f;
        e.run (x, block);
        // Frames 0, 512, ..., 3584, whatever the calls.
        EXPECT_EQ (e.engine->getPlayer().getStartedGrains(), 8u) << block;
    }
}
