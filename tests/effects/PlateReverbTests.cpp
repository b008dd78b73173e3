/*
 * Checks a plate reverb at two levels: first the bare network, stepped in doubles with its
 * coefficients set directly, then the processor around it, driven through parameters and float
 * blocks. The network tests pin down section lengths, delays and the ends of the coefficient
 * curves, and check whole runs for equal bits, exact silence or bounded output. The helpers enable
 * a section before they prepare it, since a switch after the preparation fades in or out. The
 * processor tests build a Plate, warm it up where a tail is needed, then change its settings or
 * state and look at what follows.
 */
#include "EffectTestSupport.h"
#include "effects/PlateReverbNetwork.h"
#include "effects/Reverb_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace fxtest;
using quarn::PlateReverbNetwork;

namespace
{
// A network switched on before its preparation, so every section stands at full strength.
std::unique_ptr<PlateReverbNetwork> preparedNetwork (double rate)
{
    auto network = std::make_unique<PlateReverbNetwork>();
    network->setEnabled (true);
    network->prepare (rate);
    return network;
}

// First index at which the predelay answers an impulse at index 0.
int predelayOf (double rate, double position, int limit)
{
    // The size is in milliseconds: 1000 ms at 44100 Hz is 44100 samples, which the line raises to
    // the prime 44101 that the tests expect.
    quarn::ReverbComb line (1000.0);
    line.setEnabled (true);
    line.prepare (rate);
    for (int i = 0; i < limit; ++i)
        if (line.processPredelay (i == 0 ? 1.0 : 0.0, position) != 0.0)
            return i;
    // No answer came within the limit. The expected delays are positive, so a silent line fails
    // the comparison; the limit must exceed the delay looked for, as 50000 does for 48017.
    return -1;
}
} // namespace

TEST (PlateReverbNetwork, PrimeLengthsCountOneTwoAndThreeAsPrime)
{
    // An input that already counts as prime comes back unchanged (1973), others go up to the next
    // prime (4 to 5, 1952 to 1973), and 0 stays 0.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 5 }, { 1952, 1973 }, { 44100, 44101 }, { 1973, 1973 } };
    for (const auto& [n, prime] : cases)
        EXPECT_EQ (quarn::primeLength (n), prime) << n;
}

TEST (PlateReverbNetwork, SectionLengthsAtCommonRates)
{
    struct Case
    {
        double rate;
        // The A arrays belong to channel 0 and the B arrays to channel 1. Their lengths differ in
        // places, so swapped channels would show up.
        int combsA[4], combsB[4], allpassesA[5], allpassesB[5], predelay;
    };
    // A comb's length is its size in ms times rate / 1000, cut to an int and raised to a prime.
    // The size 44.282449 gives 1952.86 at 44100 Hz, so 1952 and then 1973, the first of combsB; at
    // 48000 Hz it gives 2125.56, so 2125 and then 2129.
    const Case cases[] = {
        { 44100.0, { 1973, 2111, 2297, 2467 }, { 1973, 2129, 2281, 2503 }, { 258, 279, 301, 325, 351 }, { 246, 265, 287, 309, 334 }, 44101 },
        { 48000.0, { 2143, 2297, 2503, 2683 }, { 2129, 2333, 2503, 2699 }, { 281, 303, 328, 354, 382 }, { 267, 289, 312, 337, 364 }, 48017 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto network = preparedNetwork (c.rate);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (network->getComb (0, i).getLength(), c.combsA[i]) << i;
            EXPECT_EQ (network->getComb (1, i).getLength(), c.combsB[i]) << i;
        }
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ (network->getAllpass (0, k).getLength(), c.allpassesA[k]) << k;
            EXPECT_EQ (network->getAllpass (1, k).getLength(), c.allpassesB[k]) << k;
        }
        EXPECT_EQ (network->getPredelay().getLength(), c.predelay);
    }

    PlateReverbNetwork network;
    // The three sizes checked lie on one geometric curve, 82 * 2^((i - 8) / 9): index 5 is 82 /
    // 2^(1/3) = 65.083443, and index 0 is 82 / 2^(8/9) = 44.282449.
    EXPECT_NEAR (network.getSizes()[0], 44.282449, 1e-6);
    EXPECT_NEAR (network.getSizes()[5], 65.083443, 1e-6);
    EXPECT_DOUBLE_EQ (network.getSizes()[8], 82.0);
}

TEST (PlateReverbNetwork, PredelayIsTwoSamplesAtZeroAndThePrimeLengthAtOne)
{
    // Position 0 still costs two samples, so the line's shortest delay is not zero.
    EXPECT_EQ (predelayOf (44100.0, 0.0, 100), 2);
    EXPECT_EQ (predelayOf (44100.0, 1.0, 50000), 44101);
    EXPECT_EQ (predelayOf (48000.0, 1.0, 50000), 48017);

    PlateReverbNetwork network;
    network.setPredelay (0.0);
    EXPECT_DOUBLE_EQ (network.getPredelayCoefficient(), 0.0);
    network.setPredelay (1.0);
    EXPECT_NEAR (network.getPredelayCoefficient(), 1.0, 1e-12);
    network.setDecay (0.0);
    EXPECT_NEAR (network.getDecayCoefficient(), 0.0, 1e-12);
    // Decay ends at 0.99, so the top setting keeps the coefficient below 1.
    // NoiseAtMaximumDecayStaysBounded runs at this value.
    network.setDecay (1.0);
    EXPECT_NEAR (network.getDecayCoefficient(), 0.99, 1e-12);
    // The low cut runs backwards: setting 0 gives coefficient 1, and setting 1 gives 0, the value
    // at which FullLowCutFromResetPassesNothing expects silence.
    network.setLowCut (0.0);
    EXPECT_NEAR (network.getLowCutCoefficient(), 1.0, 1e-12);
    network.setLowCut (1.0);
    EXPECT_NEAR (network.getLowCutCoefficient(), 0.0, 1e-12);
}

// Rates above the construction rate grow the buffers instead of writing past them.
TEST (PlateReverbNetwork, RatesAbove192kHzGetBuffersOfTheirOwnLength)
{
    const double rate = 384000.0;
    EXPECT_EQ (predelayOf (rate, 1.0, 400000), quarn::primeLength (384000));

    const auto network = preparedNetwork (rate);
    EXPECT_EQ (network->getComb (0, 3).getLength(), quarn::primeLength ((int) (network->getSizes()[3] * rate / 1000.0)));
    EXPECT_EQ (network->getAllpass (1, 4).getLength(), quarn::primeLength ((int) (network->getSizes()[7] * 0.1 * rate / 1000.0)));

    network->setDecay (1.0);
    network->setLowCut (0.0);
    network->setPredelay (1.0);
    const auto x = noise (20000, 3);
    double peak = 0.0;
    // With the predelay at 1 the noise comes out at least 384000 samples late. The loop has to run
    // well past that, or the peak would still be 0 when it is checked.
    for (int i = 0; i < 500000; ++i)
    {
        double l = i < 20000 ? x[(size_t) i] : 0.0, r = l;
        network->processStereo (l, r);
        peak = std::max (peak, std::abs (l));
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 1e-4);
}

// The block step against the sample step: the same bits, through the modulators' turns, with the
// sections off, and at a rate whose shortest allpass is shorter than a block.
TEST (PlateReverbNetwork, BlocksGiveTheBitsOfSampleSteps)
{
    for (const double rate : { 48000.0, 8000.0 })
        for (const bool enabled : { true, false })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, enabled " << enabled);
            // Both networks get the same calls and the same silent samples, so their modulators
            // and delay lines stand in the same state when the comparison starts.
            const auto one = preparedNetwork (rate), blocks = preparedNetwork (rate);
            for (auto* network : { one.get(), blocks.get() })
            {
                network->setDecay (0.8);
                network->setLowCut (0.3);
                network->setPredelay (0.2);
                network->setEnabled (enabled);
                for (int i = 0; i < 48000; ++i) // the fades run out
                {
                    double l = 0.0, r = 0.0;
                    network->processStereo (l, r);
                }
            }
            // The comparison is meant for sections at rest. If 48000 samples stopped being enough
            // for the fades, this fails here rather than as a puzzling bit difference below.
            ASSERT_TRUE (blocks->fadesSettled());

            const int length = 100000; // past at least two turns of every modulator
            const auto x = noise (length, 31), y = noise (length, 32);
            // The blocks are processed in place in these copies, so x and y keep the input for the
            // sample steps.
            std::vector<double> l (x.begin(), x.end()), r (y.begin(), y.end());
            // Block lengths run 1, 14, 27 and so on up to 105, then 105 % 97 + 13 = 21, and go on
            // between 13 and 109. Block edges thus fall at irregular places, and std::min cuts the
            // last block to what is left.
            for (int i = 0, n = 1; i < length; i += n, n = n % 97 + 13)
                blocks->processStereo (l.data() + i, r.data() + i, std::min (n, length - i));

            for (int i = 0; i < length; ++i)
            {
                double a = x[(size_t) i], b = y[(size_t) i];
                one->processStereo (a, b);
                ASSERT_EQ (a, l[(size_t) i]) << i;
                ASSERT_EQ (b, r[(size_t) i]) << i;
            }
        }
}

TEST (PlateReverbNetwork, OutputIsExactlyZeroAfterClear)
{
    const auto network = preparedNetwork (48000.0);
    network->setDecay (0.9);
    network->setLowCut (0.0);
    network->setPredelay (0.3);
    const auto x = noise (8000, 5);
    for (const float s : x)
    {
        double l = s, r = 0.5 * s;
        network->processStereo (l, r);
    }

    network->clear();
    // 60000 steps are more than the whole 48017-sample predelay line, so a value left behind in it
    // has time to come out. Comparing with exact 0 also catches residue too small to hear.
    for (int i = 0; i < 60000; ++i)
    {
        double l = 0.0, r = 0.0, m = 0.0;
        network->processStereo (l, r);
        // The mono path runs on the same network right after the stereo one, so both must find it
        // empty.
        network->processMono (m);
        ASSERT_EQ (l, 0.0) << i;
        ASSERT_EQ (r, 0.0) << i;
        ASSERT_EQ (m, 0.0) << i;
    }
}

TEST (PlateReverbNetwork, NoiseAtMaximumDecayStaysBounded)
{
    const auto network = preparedNetwork (48000.0);
    network->setDecay (1.0);
    network->setLowCut (0.0);
    const auto l = noise (48000 * 20, 7), r = noise (48000 * 20, 8);

    double peak = 0.0, lastSecond = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        double a = l[i], b = r[i];
        network->processStereo (a, b);
        ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << i;
        peak = std::max ({ peak, std::abs (a), std::abs (b) });
        // True from index 912000 on, the last of the 20 seconds. The noise is still playing then,
        // so a network that had died would show as a low peak.
        if (i >= l.size() - 48000)
            lastSecond = std::max ({ lastSecond, std::abs (a), std::abs (b) });
    }
    EXPECT_LT (peak, 20.0);
    EXPECT_GT (lastSecond, 0.05); // still ringing, not dead
}

TEST (PlateReverbNetwork, FullLowCutFromResetPassesNothing)
{
    const auto network = preparedNetwork (44100.0);
    network->setDecay (0.8);
    // The setting 1 makes the low cut's coefficient 0. The output must be exactly 0 from the first
    // sample on, with no transient let through at the start.
    network->setLowCut (1.0);
    const auto x = noise (10000, 9);
    for (const float s : x)
    {
        double v = s;
        network->processMono (v);
        ASSERT_EQ (v, 0.0);
    }
}

TEST (PlateReverbNetwork, MonoAndStereoPathsDifferOnTheSameSignal)
{
    const auto mono = preparedNetwork (44100.0), stereo = preparedNetwork (44100.0);
    // Same settings, same samples and equal left and right inputs: what differs between m and l
    // then comes from the path taken.
    for (auto* n : { mono.get(), stereo.get() })
    {
        n->setDecay (0.5);
        n->setLowCut (0.0);
    }
    const auto x = noise (4000, 10);
    double difference = 0.0;
    for (const float s : x)
    {
        double m = s, l = s, r = s;
        mono->processMono (m);
        stereo->processStereo (l, r);
        difference = std::max (difference, std::abs (m - l));
    }
    EXPECT_GT (difference, 1e-3);
}

TEST (PlateReverbNetwork, LowpassScalesItsCutoffAbove44100Hz)
{
    quarn::LadderLowpass lowpass;
    // The scale is 1 up to 44100 Hz, including rate 0, and 44100 / rate above it: 44100 / 88200 =
    // 0.5.
    const std::pair<double, double> cases[] = { { 0.0, 1.0 }, { 22050.0, 1.0 }, { 44100.0, 1.0 }, { 88200.0, 0.5 } };
    for (const auto& [rate, scale] : cases)
    {
        lowpass.setSampleRate (rate);
        EXPECT_DOUBLE_EQ (lowpass.getRateScale(), scale) << rate;
    }

    // Transparent at cutoff 1 and 44.1 kHz.
    lowpass.setSampleRate (44100.0);
    lowpass.reset();
    for (const float s : noise (100, 12))
    {
        double v = s;
        lowpass.process (v, 1.0, false);
        ASSERT_NEAR (v, s, 1e-12);
    }
}

TEST (PlateReverbNetwork, ModulatorTracesASmoothedTriangleWithinZeroToOne)
{
    quarn::RandomModulator modulator (quarn::plateSeeds[0]);
    // The first value is taken before the loop, so low and high start from a real output and the
    // rise can be checked from the second value on.
    double previous = modulator.next(), low = previous, high = previous;
    EXPECT_GT (previous, 0.0);
    for (int i = 1; i < 400000; ++i)
    {
        const double v = modulator.next();
        if (i < 20000)
            ASSERT_GT (v, previous) << i; // starts at 0 and rises
        previous = v;
        low = std::min (low, v);
        high = std::max (high, v);
    }
    EXPECT_GE (low, 0.0);
    // The bound leaves a hair of room above 1, while the draws of uniform() below are held to 1
    // exactly.
    EXPECT_LE (high, 1.0001);
    EXPECT_GT (high, 0.9);

    // The generator wraps in unsigned 64 bits; draws stay in 0..1.
    quarn::RandomModulator wrapped (0xffffffffffffffffull);
    for (int i = 0; i < 1000; ++i)
    {
        const double u = wrapped.uniform();
        ASSERT_GE (u, 0.0);
        ASSERT_LE (u, 1.0);
    }
}

//==============================================================================
namespace
{
// A processor registered under the "MFX_RVB" prefix, with settings, rate and block size applied at
// construction. Setting names keep their leading space because they are appended to the prefix:
// "MFX_RVB" and " mix" name the parameter "MFX_RVB mix".
struct Plate
{
    explicit Plate (std::initializer_list<std::pair<const char*, float>> settings, double rate = 48000.0, int block = 256)
    {
        setUp (fx, "MFX_RVB", settings, rate, block);
    }

    quarn::Reverb_processor fx;
};
} // namespace

TEST (PlateReverb, FullLowCutLeavesTheDryShareOfTheInput)
{
    // No settings, so the defaults hold: the low cut at 1 silences the wet signal, and a mix of
    // 0.1 leaves 1 - 0.1 = 0.9 of the input.
    Plate plate ({});
    const auto x = noise (4096, 20);
    const auto y = processMono (plate.fx, x, 256);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], 0.9f * x[i], 1e-6f) << i;
}

TEST (PlateReverb, WidthZeroGivesBothChannelsTheSameWetSignal)
{
    for (const float width : { 0.0f, 1.0f })
    {
        // Mix 1 removes the dry signal, whose two channels are different noises and would hide the
        // equality; low cut 0 lets the wet signal through.
        Plate plate ({ { " mix", 1.0f }, { " lowcut", 0.0f }, { " width", width } });
        const auto l = noise (6000, 21), r = noise (6000, 22);
        std::vector<float> ol, orr;
        processStereo (plate.fx, l, r, ol, orr, 256);
        double difference = 0.0;
        for (size_t i = 0; i < l.size(); ++i)
            difference = std::max (difference, (double) std::abs (ol[i] - orr[i]));
        if (width == 0.0f)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 1e-3);
    }
}

TEST (PlateReverb, SwitchedOffItReachesTheDryInputAfterOneBlock)
{
    Plate plate ({ { " mix", 0.7f }, { " lowcut", 0.0f }, { " decay", 0.9f } });
    const auto warm = noise (8192, 23);
    processMono (plate.fx, warm, 256);

    set (plate.fx, "MFX_RVB", " enable", 0.0f);
    const auto x = noise (4096, 24);
    const auto y = processMono (plate.fx, x, 256);
    // The first sample still carries the reverb, because the switch ramps out over the first block
    // of 256. From index 256 on the output must equal the input bit for bit.
    EXPECT_NE (y[0], x[0]);
    for (size_t i = 256; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i]) << i;
}

TEST (PlateReverb, RefreshEmptiesTheTailAtOnce)
{
    Plate plate ({ { " mix", 1.0f }, { " lowcut", 0.0f }, { " decay", 0.95f } });
    processMono (plate.fx, noise (20000, 25), 256);

    const std::vector<float> silence (8192, 0.0f);
    // The control: the same plate with the same noise but no suspend and resume. Its tail above
    // 1e-3 shows that the quiet after the refresh is not just a tail that had died away.
    Plate untouched ({ { " mix", 1.0f }, { " lowcut", 0.0f }, { " decay", 0.95f } });
    processMono (untouched.fx, noise (20000, 25), 256);
    const auto ringing = processMono (untouched.fx, silence, 256);
    EXPECT_GT (*std::max_element (ringing.begin(), ringing.end()), 1e-3f);

    plate.fx.suspend();
    plate.fx.resume();
    const auto after = processMono (plate.fx, silence, 256);
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_LT (std::abs (after[i]), 1e-7f) << i;
}

TEST (PlateReverb, DecayAndPredelayTakeEffectAtTheNextSample)
{
    Plate plate ({ { " decay", 0.0f }, { " predelay", 0.0f } });
    float x = 0.25f, y = 0.0f;
    // One-sample blocks let the coefficients be read right after a single step, so a ramp on decay
    // or predelay would be caught halfway.
    plate.fx.processMono (&x, &y, 1);
    EXPECT_NEAR (plate.fx.getNetwork().getDecayCoefficient(), 0.0, 1e-12);

    set (plate.fx, "MFX_RVB", " decay", 1.0f);
    set (plate.fx, "MFX_RVB", " predelay", 1.0f);
    plate.fx.processMono (&x, &y, 1);
    EXPECT_NEAR (plate.fx.getNetwork().getDecayCoefficient(), 0.99, 1e-12);
    EXPECT_NEAR (plate.fx.getNetwork().getPredelayCoefficient(), 1.0, 1e-12);
}

TEST (PlateReverb, DestinationsModulateMixLowCutAndWidthByName)
{
    Plate plate ({ { " mix", 0.8f }, { " lowcut", 0.25f }, { " width", 0.5f } });
    quarn::ModulationMatrix matrix;
    // Destinations 55, 56 and 57 add to mix, low cut and width. Mix is 0.8 + 0.5 = 1.3, held at
    // 1.0; low cut is 0.25 + 0.5 = 0.75; width is 0.5 + 0.25 = 0.75.
    matrix.destinations[55] = 0.5;
    matrix.destinations[56] = 0.5;
    matrix.destinations[57] = 0.25;
    plate.fx.modulationSource = &matrix;

    // The modulation smoothers ramp over one block.
    const auto x = noise (512, 26);
    processMono (plate.fx, x, 256);
    // The 512 samples make two blocks: the first ramps, and the second ends on the targets, so
    // exact values can be expected.
    EXPECT_DOUBLE_EQ (plate.fx.getEffectiveMix(), 1.0);
    EXPECT_DOUBLE_EQ (plate.fx.getEffectiveLowCut(), 0.75);
    EXPECT_DOUBLE_EQ (plate.fx.getEffectiveWidth(), 0.75);

    // With no source the offsets ramp back to 0. It also drops the pointer before matrix, declared
    // after plate, is destroyed first.
    plate.fx.modulationSource = nullptr;
    processMono (plate.fx, x, 256);
    // The parameter is a float, so the expected value is 0.8f widened to double, not the double
    // 0.8; 0.25 is exact in both.
    EXPECT_DOUBLE_EQ (plate.fx.getEffectiveMix(), (double) 0.8f);
    EXPECT_DOUBLE_EQ (plate.fx.getEffectiveLowCut(), 0.25);
}
