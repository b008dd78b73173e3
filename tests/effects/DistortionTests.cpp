#include "EffectTestSupport.h"
#include "effects/DistortionProcessor.h"

#include <gtest/gtest.h>

using namespace fxtest;
using quarn::DistortionProcessor;

namespace
{
constexpr const char* ds = "MFX_DS";

// A distortion in the given mode, fully wet, settings in force from the first sample.
struct Distortion
{
    Distortion (int mode, float drive, float gainDb = 0.0f, float saturation = 0.0f)
    {
        setUp (fx, ds, { { " mode", (float) mode }, { " overdrive", drive }, { " gain", gainDb }, { " saturation", saturation }, { " mix", 1.0f } });
        // One sample so the per-call settings come from these values, not the constructor's.
        float x = 0.0f, y = 0.0f;
        fx.processMono (&x, &y, 1);
    }

    std::vector<float> mono (const std::vector<float>& in, int block = 256) { return processMono (fx, in, block); }

    DistortionProcessor fx;
};
} // namespace

TEST (Distortion, EveryModeAndDriveGivesFiniteOutputAndSilenceStaysSilent)
{
    // Full-scale sine up to +24 dB above full scale, through the gain at its 24 dB end.
    std::vector<float> loud = sine (4096, 441.0, 48000.0, 15.85f);
    std::vector<float> quiet (512, 0.0f);

    for (int mode = 0; mode <= 21; ++mode)
        for (const float drive : { 0.0f, 0.5f, 1.0f })
            for (const float gain : { 0.0f, 24.0f })
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " drive " << drive << " gain " << gain);
                Distortion d (mode, drive, gain, 1.0f);
                for (float y : d.mono (loud))
                    ASSERT_TRUE (std::isfinite (y));

                Distortion silent (mode, drive, gain, 0.5f);
                for (float y : silent.mono (quiet))
                    ASSERT_EQ (y, 0.0f);
            }
}

TEST (Distortion, CurvesReturnTheInputAtZeroDriveAndForOtherModes)
{
    for (int mode = -1; mode <= 22; ++mode)
        for (const double x : { -3.0, -0.4, 0.0, 0.7, 12.0 })
            EXPECT_EQ (DistortionProcessor::shapeSample (x, mode, 0.0), x) << mode;

    for (const int mode : { 0, 6, 21 })
        EXPECT_EQ (DistortionProcessor::shapeSample (0.3, mode, 0.8), 0.3);
}

TEST (Distortion, CurveShapes)
{
    struct Case
    {
        int mode;
        double x, drive, expected;
    };
    const Case cases[] = {
        { 7, 1.0, 1.0, 1.0 },                   // arctan normalised to 1 at x = 1
        { 7, -1.0, 0.5, -1.0 },
        { 9, 2.0, 1.0, 0.0 },                   // outside -2 < d < 1
        { 10, 0.5, 1.0, 3.0 * (0.5 - 0.125) },  // 3 (d - d^3)
        { 11, 2.0, 1.0, -1.0 },
        { 11, -2.0, 1.0, -2.0 },
        { 13, 0.26, 0.25, 0.25 },               // quantised to steps of the drive
        { 15, 0.1, 0.5, 0.2 },
        { 15, -0.9, 0.5, -1.0 },
        { 16, 0.9, 0.5, 1.0 },                  // 2 min (b, x)
        { 17, -0.9, 0.5, -1.0 },                // 2 max (-b, x)
        { 18, 0.3, 0.5, 0.0 },
        { 18, 0.8, 0.5, 0.3 },
        { 20, 1.0, 1.0, 1.0 },                  // sigmoid normalised to 1 at x = 1
        { 20, 100.0, 1.0, (0.5 - 1.0 / (std::exp (10.0) + 1.0)) / (0.5 - 1.0 / (std::exp (1.0) + 1.0)) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DistortionProcessor::shapeSample (c.x, c.mode, c.drive), c.expected, 1e-9) << c.mode << " " << c.x;
}

// The processor keeps each curve's parts that do not depend on the sample; what it gives is what
// the curve gives for every sample.
TEST (Distortion, WaveshapersFullyWetGiveTheirCurve)
{
    const auto x = sine (2048, 441.0, 48000.0, 1.5f);
    for (int mode = 7; mode <= 20; ++mode)
        for (const float drive : { 0.3f, 0.9f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " drive " << drive);
            Distortion d (mode, drive);
            const auto y = d.mono (x, 100);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (y[i], (float) DistortionProcessor::shapeSample ((double) x[i], mode, (double) drive)) << i;
        }
}

TEST (Distortion, SoftClipIsLimitedBeforeTheCubic)
{
    // Input 1 at +24 dB and full drive: without the limit the cubic folds back to about -1967.
    Distortion d (0, 1.0f, 24.0f);
    const auto out = d.mono ({ 1.0f, -1.0f, 0.5f });
    EXPECT_FLOAT_EQ (out[0], 1.0f);
    EXPECT_FLOAT_EQ (out[1], -1.0f);
    EXPECT_FLOAT_EQ (out[2], 1.0f);

    Distortion gentle (0, 0.5f);
    const auto y = gentle.mono ({ 0.4f });
    EXPECT_NEAR (y[0], 1.5 * 0.2 - 0.5 * 0.008, 1e-6);
}

TEST (Distortion, DefaultsGiveHalfTheInput)
{
    DistortionProcessor fx;
    setUp (fx, ds, {});
    const auto x = noise (512);
    const auto y = processMono (fx, x, 128);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (y[i], 0.5f * x[i]);
}

TEST (Distortion, HackKeepsTheTopBitsAndWrapsBeyondFullScale)
{
    // Overdrive 1: mask 0xC000, two bits.
    Distortion coarse (4, 1.0f);
    const auto y = coarse.mono ({ 0.3f, 0.6f, -0.3f });
    EXPECT_FLOAT_EQ (y[0], 0.0f);
    EXPECT_FLOAT_EQ (y[1], (float) (16384.0 / 32767.0));
    EXPECT_FLOAT_EQ (y[2], (float) (-16384.0 / 32767.0));

    // Overdrive 0: all 16 bits; 1.5 x 32767 wraps to a negative 16-bit value.
    Distortion fine (4, 0.0f);
    const auto z = fine.mono ({ 0.25f, 1.5f });
    EXPECT_NEAR (z[0], 0.25f, 1.0f / 32767.0f);
    EXPECT_FLOAT_EQ (z[1], (float) ((double) (int16_t) (uint16_t) (int) (1.5 * 32767.0) / 32767.0));
}

TEST (Distortion, DecimationPatternFollowsTheStreamNotTheBlocks)
{
    // Overdrive 0.5: factor 4, every fourth sample kept, the others silenced.
    const auto x = std::vector<float> (1000, 0.5f);
    Distortion whole (5, 0.5f), pieces (5, 0.5f);
    const auto a = whole.mono (x, 1000);
    const auto b = pieces.mono (x, 7);
    EXPECT_EQ (a, b);

    int kept = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE (a[i] == 0.0f || a[i] == 0.5f);
        kept += a[i] != 0.0f;
        if (i >= 4)
        {
            ASSERT_EQ (a[i], a[i - 4]);
        }
    }
    EXPECT_EQ (kept, 250);

    Distortion none (5, 0.0f); // factor 1
    EXPECT_EQ (none.mono (x), x);
}

TEST (Distortion, BitSaturatorHoldsAndScales)
{
    // Saturation 0: threshold about 1.09, so a new value is taken every other sample.
    Distortion d (6, 0.0f);
    const auto y = d.mono ({ 0.1f, 0.2f, 0.3f, 0.4f });
    const double scale = 32.0 * 0.5 / 32768.0 * 4000.0;
    // The constructor's warm-up took the first value (0) and set the counter to 1.
    EXPECT_NEAR (y[0], 0.0, 1e-6);
    EXPECT_NEAR (y[1], 0.2 * scale, 1e-5);
    EXPECT_NEAR (y[2], 0.2 * scale, 1e-5);
    EXPECT_NEAR (y[3], 0.4 * scale, 1e-5);
}

TEST (Distortion, LastModeValuePassesTheGainedInput)
{
    Distortion d (21, 1.0f, 6.0f);
    const auto x = noise (64);
    const auto y = d.mono (x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i] * std::pow (10.0, 0.3), 1e-6);
}

TEST (Distortion, ModulationAddsToMixAndGainConvertsThroughItsRange)
{
    quarn::ModulationMatrix matrix;
    const auto x = noise (512);

    // Zero modulation adds the gain range's start, which is 0 dB: the same sound.
    Distortion plain (21, 1.0f, 6.0f), modulated (21, 1.0f, 6.0f);
    modulated.fx.modulationSource = &matrix;
    EXPECT_EQ (plain.mono (x), modulated.mono (x));

    // Gain destination 0.5: +12 dB on top of 6; mix destination -1 pulls the mix to 0.
    matrix.destinations[DistortionProcessor::gainDestination] = 0.5;
    modulated.mono (std::vector<float> (512, 0.0f)); // the modulation smoothers settle
    auto y = modulated.mono (x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i] * std::pow (10.0, 18.0 / 20.0), 1e-5);

    matrix.destinations[DistortionProcessor::mixDestination] = -1.0;
    modulated.mono (std::vector<float> (512, 0.0f));
    y = modulated.mono (x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (y[i], x[i]);
}
