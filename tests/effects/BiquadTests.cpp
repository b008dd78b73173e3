/*
 * Measures the gain of single filter sections and of a two-channel bank by feeding them simple
 * signals and comparing the settled output with figures known from theory. The gain helpers take
 * their section by value, so a reading neither disturbs the caller's section nor starts from what
 * an earlier reading left in it. Further section tests check what survives a redesign and what is
 * cleared from the state. The bank tests call setSampleRate before the first block, then check
 * level, channel separation, reset and sample type.
 */
#include "EffectTestSupport.h"
#include "effects/Biquad.h"
#include "effects/OutputFilterBank.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// Steady-state gain for a constant, an alternating and a sine input.
double gainAtDc (Biquad b)
{
    double y = 0.0;
    // The start-up transient has 20000 samples to die away, so the last output alone is the
    // settled gain.
    for (int i = 0; i < 20000; ++i)
        y = b.process (1.0);
    return std::abs (y);
}

double gainAtNyquist (Biquad b)
{
    double y = 0.0;
    // The sign flips on each sample, which is half the sample rate. The loop ends on an odd index,
    // so the last input is -1 and the sign of the output has to be dropped.
    for (int i = 0; i < 20000; ++i)
        y = b.process ((i & 1) ? -1.0 : 1.0);
    return std::abs (y);
}

double gainAtFraction (Biquad b, double fc)
{
    std::vector<float> out (40000);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) b.process (std::sin (2.0 * pi * fc * (double) i));
    // A rate of 1 makes fc a fraction of the sample rate. The first half is left out as transient;
    // at fc 0.1 the second half spans 2000 whole periods.
    return amplitudeAt (out, fc, 1.0, 20000, 40000);
}
} // namespace

// The analog prototypes at DC, at infinity (Nyquist after the bilinear map) and at their centre,
// with V the linear gain: the prewarped design hits each exactly.
TEST (Biquad, EveryDesignMatchesItsPrototypeAtDcNyquistAndCentre)
{
    const double fc = 0.1, q = 2.0;
    const double v = std::pow (10.0, 6.0 / 20.0);
    // The root of the mean of the squared gains at the shelf's two ends, 1 and v. With v about
    // 1.995 this is about 1.578, or 3.96 dB, and not the 3 dB halfway point.
    const double shelfCentreBoost = std::sqrt ((v * v + 1.0) / 2.0);

    struct Case
    {
        const char* name;
        int type;
        double gainDb, dc, nyquist, centre;
    };
    const Case cases[] = {
        { "lowpass", Biquad::lowpass, 0.0, 1.0, 0.0, q },
        { "highpass", Biquad::highpass, 0.0, 0.0, 1.0, q },
        { "bandpass", Biquad::bandpass, 0.0, 0.0, 0.0, 1.0 },
        { "notch", Biquad::notch, 0.0, 1.0, 1.0, 0.0 },
        { "peak boost", Biquad::peak, 6.0, 1.0, 1.0, v },
        { "peak cut", Biquad::peak, -6.0, 1.0, 1.0, 1.0 / v },
        { "low shelf boost", Biquad::lowshelf, 6.0, v, 1.0, shelfCentreBoost },
        { "low shelf cut", Biquad::lowshelf, -6.0, 1.0 / v, 1.0, 1.0 / shelfCentreBoost },
        { "high shelf boost", Biquad::highshelf, 6.0, 1.0, v, shelfCentreBoost },
        { "high shelf cut", Biquad::highshelf, -6.0, 1.0, 1.0 / v, 1.0 / shelfCentreBoost },
    };

    for (const auto& c : cases)
    {
        const Biquad b (c.type, fc, q, c.gainDb);
        EXPECT_NEAR (gainAtDc (b), c.dc, 1e-6) << c.name;
        EXPECT_NEAR (gainAtNyquist (b), c.nyquist, 1e-6) << c.name;
        EXPECT_NEAR (gainAtFraction (b, fc), c.centre, 2e-3) << c.name;
    }
}

TEST (Biquad, DefaultPassesAndZeroDecibelsIsFlat)
{
    const auto x = noise (2000);

    Biquad identity;
    Biquad flatPeak (Biquad::peak, 0.2, 0.7, 0.0);
    Biquad flatShelf (Biquad::highshelf, 0.2, 0.7, 0.0);
    for (float s : x)
    {
        // The default section must return the very same value. The flat ones compute with real
        // coefficients that cancel only to within rounding, hence their tolerance.
        ASSERT_EQ (identity.process (s), (double) s);
        ASSERT_NEAR (flatPeak.process (s), s, 1e-12);
        ASSERT_NEAR (flatShelf.process (s), s, 1e-12);
    }
}

TEST (Biquad, UnknownTypeKeepsTheCoefficientsAndRedesignKeepsTheState)
{
    Biquad b (Biquad::lowpass, 0.1, 0.707, 0.0);
    const double a0 = b.a0, b1 = b.b1;
    b.setType (7);
    EXPECT_EQ (b.a0, a0);
    EXPECT_EQ (b.b1, b1);

    // Two sections fed alike, one redesigned to the same Fc mid-stream: same output.
    Biquad first (Biquad::highpass, 0.05, 0.707, 0.0), second = first;
    for (int i = 0; i < 100; ++i)
    {
        first.process (1.0);
        second.process (1.0);
    }
    // The coefficients come out the same, so a difference in the next output could only come from
    // state lost in setFc.
    second.setFc (0.05);
    EXPECT_EQ (first.process (0.5), second.process (0.5));
}

TEST (Biquad, TinyAndInvalidStatesAreCleared)
{
    Biquad b (Biquad::lowpass, 0.01, 0.707, 0.0);
    b.process (1.0);
    // This lowpass loses about 4 % per sample, so its ringing falls below the smallest double long
    // before the loop ends.
    for (int i = 0; i < 200000; ++i)
        b.process (0.0);
    EXPECT_EQ (b.process (0.0), 0.0); // decayed to exactly zero, never denormal

    // A NaN that stayed in the feedback would turn every later output into NaN. One zero sample is
    // allowed for clearing and the next one is checked.
    b.process (std::numeric_limits<double>::quiet_NaN());
    b.process (0.0);
    EXPECT_EQ (b.process (0.0), 0.0);
}

//==============================================================================
TEST (OutputFilterBank, PassesTwentyHertzAndRemovesDcAtEveryRate)
{
    // 44101 is no usual rate, so it shows that the bank designs for the number it is given.
    for (const double rate : { 11025.0, 44100.0, 48000.0, 96000.0, 44101.0 })
    {
        SCOPED_TRACE (rate);
        OutputFilterBank bank;
        bank.setSampleRate (rate);

        // The cast applies to the rate before the multiplication. The result is four seconds: two
        // to settle and two to measure.
        const int n = (int) rate * 4;
        auto l = sine (n, 20.0, rate, 0.5f);
        auto r = std::vector<float> ((size_t) n, 1.0f);
        bank.process (l.data(), r.data(), l.data(), r.data(), n);

        // 20 Hz: whole periods over the last two seconds.
        const auto level = amplitudeAt (l, 20.0, rate, (size_t) n / 2, (size_t) n);
        // Half a decibel either way allows a gain between about 0.944 and 1.059.
        EXPECT_LT (std::abs (decibels (level / 0.5)), 0.5);
        EXPECT_NEAR (r.back(), 0.0f, 1e-5f);
    }
}

TEST (OutputFilterBank, HighShelfCutsOneDecibelUpTopAndLeavesTheLowsAlone)
{
    const double rate = 44100.0;
    for (const auto& [frequency, expectedDb, tolerance] : { std::tuple { 100.0, 0.0, 0.02 }, std::tuple { 1000.0, 0.0, 0.05 },
                                                            std::tuple { 18000.0, -1.0, 0.1 } })
    {
        OutputFilterBank bank;
        bank.setSampleRate (rate);
        auto x = sine (44100, frequency, rate);
        auto mono = x;
        bank.processLeft (mono.data(), mono.data(), (int) mono.size());
        // No input level is divided out, so the figure reads as a gain only for a sine of
        // amplitude 1. The last half second holds whole periods of each frequency: 50, 500 and
        // 9000.
        EXPECT_NEAR (decibels (amplitudeAt (mono, frequency, rate, 22050, 44100)), expectedDb, tolerance) << frequency;
    }
}

TEST (OutputFilterBank, MonoIsTheLeftChannelAndRedesignStopsRinging)
{
    const auto x = noise (4096);
    OutputFilterBank stereo, mono;
    stereo.setSampleRate (48000.0);
    mono.setSampleRate (48000.0);

    // The right input is different noise, so a leak into the left channel would break the exact
    // match with the mono run.
    auto l = x, r = noise (4096, 7);
    std::vector<float> lo (x.size()), ro (x.size());
    stereo.process (l.data(), r.data(), lo.data(), ro.data(), (int) x.size());
    auto m = x;
    mono.processLeft (m.data(), m.data(), (int) m.size());
    EXPECT_EQ (lo, m);
    EXPECT_EQ (l, x); // separate outputs leave the input alone

    // A reset of the hub redesigns the bank: nothing rings on after it.
    stereo.designFilters();
    std::vector<float> zeros (256, 0.0f);
    // The noise would leave a decaying tail, so exact zeros need the state cleared and not just
    // new coefficients. A single section differs here: its setFc keeps the state.
    stereo.process (zeros.data(), zeros.data(), zeros.data(), zeros.data(), 256);
    for (float z : zeros)
        ASSERT_EQ (z, 0.0f);
}

TEST (OutputFilterBank, DoubleSamplesComputeTheSame)
{
    const auto x = noise (1024);
    // Widening float to double is exact, so both banks start from identical values and the
    // tolerance only has to cover rounding.
    std::vector<double> xd (x.begin(), x.end());
    OutputFilterBank f, d;
    f.setSampleRate (44100.0);
    d.setSampleRate (44100.0);
    auto xf = x;
    f.processLeft (xf.data(), xf.data(), 1024);
    d.processLeft (xd.data(), xd.data(), 1024);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (xd[i], xf[i], 1e-6);
}
