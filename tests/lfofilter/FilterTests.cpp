/*
 * Measures the filter from outside: tests set targets, run silence, sines or noise through it, and
 * compare the cutoff it reports or the level of its output with expected ranges. Most response
 * tests go through gainDb, which builds a fresh Rig, feeds it a sine and compares RMS levels after
 * the start has been skipped. Other tests drive a Filter directly, because they need control over
 * the chunk boundaries or the sample type. Modulation reaches the filter through the matrix whose
 * address it is given, so writing a destination between process calls acts on a later chunk.
 */
#include "modulation/Filter.h"
#include "modulation/ModulationMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using quarn::Filter;
using quarn::ModulationMatrix;
using quarn::Destinations;
namespace FilterParameters = quarn::FilterParameters;

namespace
{
constexpr double pi = 3.14159265358979323846;
// Serves both as the block length given to prepare and as the usual size of a process call. The
// ramp test relies on the two being equal.
constexpr int chunk = 512;

// The tables below fill this by position, so the order of the fields matters. Fields left out at
// the end keep their defaults, a 1 kHz cutoff without resonance.
struct Setting
{
    bool fourPole = false;
    bool bandPass = false;
    double multi = 0.0;
    double cutoffHz = 1000.0;
    double resonance = 0.0;
};

// A filter prepared as a voice prepares it, with its own matrix for the modulation inputs.
struct Rig
{
    explicit Rig (const Setting& s, double rate = 48000.0) : sampleRate (rate)
    {
        filter.setMatrix (&matrix);
        filter.setFourPole (s.fourPole);
        filter.setBandPass (s.bandPass);
        filter.setMultiTarget (s.multi);
        // The filter takes a normalised cutoff, so the frequency is converted first: 1000 Hz
        // becomes about 0.5663.
        filter.setCutoffTarget (FilterParameters::hzToValue ((float) s.cutoffHz));
        filter.setResonanceTarget (s.resonance);
        filter.prepare (rate, chunk);
    }

    // Runs the signal through in voice-sized chunks.
    std::vector<float> run (const std::vector<float>& in)
    {
        std::vector<float> out (in.size());
        for (size_t done = 0; done < in.size(); done += chunk)
        {
            // The last chunk may be shorter: 48000 samples make 93 chunks of 512 and one of 384.
            const int n = (int) std::min<size_t> (chunk, in.size() - done);
            filter.process (in.data() + done, out.data() + done, n);
        }
        return out;
    }

    double sampleRate;
    // Declared before the filter, so it is destroyed after it and the address given to setMatrix
    // stays valid for the filter's whole life.
    ModulationMatrix matrix;
    Filter filter;
};

std::vector<float> sine (double hz, double amplitude, int length, double rate)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));
    return x;
}

// The index from must lie below the size of x, otherwise the mean divides by zero.
double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

// Steady-state gain in dB of a sine probe.
double gainDb (const Setting& s, double hz, double amplitude = 0.1, double rate = 48000.0)
{
    Rig rig (s, rate);
    // One second of signal. Only its second half is measured, which leaves out the settling of the
    // filter, and half a second holds whole cycles of the probes used here, such as 50 cycles at
    // 100 Hz.
    const int length = (int) rate;
    const auto in = sine (hz, amplitude, length, rate);
    const auto out = rig.run (in);
    // Both levels cover the same samples, so the amplitude cancels out: an output at half the
    // input level gives about -6 dB.
    return 20.0 * std::log10 (rms (out, (size_t) length / 2) / rms (in, (size_t) length / 2));
}
} // namespace

// The middle case shows the exponential law: 0.5 gives the geometric mean of the end points, sqrt
// (20 x 20000), or about 632.5 Hz, and not their average.
TEST (FilterCutoff, MapsTheNormalisedValueExponentially)
{
    struct Case
    {
        float value;
        double low, high;
    };
    const Case cases[] = {
        { 0.0f, 20.0, 20.0 },
        { 0.5f, 632.0, 633.0 },
        { 1.0f, 19900.0, 19999.99 }, // the approximation stays just under 20 kHz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        Filter filter;
        filter.setCutoffTarget (c.value);
        filter.prepare (48000.0, chunk);
        float in[chunk] {}, out[chunk] {};
        // The reported cutoff is the one processing has reached, so a chunk has to run before it
        // is read. Silence is enough for that.
        filter.process (in, out, chunk);
        EXPECT_GE (filter.getCutoffFrequency(), c.low);
        EXPECT_LE (filter.getCutoffFrequency(), c.high);
    }
}

TEST (FilterCutoff, FastPowerAndLogarithmInvertEachOther)
{
    for (float p : { -3.5f, -1.0f, 0.0f, 0.25f, 1.0f, 4.98f, 9.96f })
    {
        // The tolerance is relative: at 9.96 the power is about 996, so an error of about 0.1 is
        // accepted.
        EXPECT_NEAR (quarn::fastPow2 (p), std::exp2 (p), std::exp2 (p) * 1e-4) << p;
        EXPECT_NEAR (quarn::fastLog2 (quarn::fastPow2 (p)), p, 2e-4) << p;
    }
    // Follows from log (1000 / 20) / log (20000 / 20), which is 3.912 / 6.908. A negative
    // frequency has no logarithm and must give exactly the bottom of the range.
    EXPECT_NEAR (FilterParameters::hzToValue (1000.0f), 0.5663f, 1e-4f);
    EXPECT_EQ (FilterParameters::hzToValue (-5.0f), 0.0f);
}

TEST (FilterCutoff, StaysBelowHalfTheSampleRate)
{
    // At 22.05 and 32 kHz half the rate is 11025 and 16000 Hz, below the 20 kHz asked for, so the
    // limit has to act. At 44.1 kHz half the rate is 22050 Hz and the full range fits.
    for (double rate : { 22050.0, 32000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // No matrix is attached here, so the filter has to run on its control values alone.
        Filter filter;
        filter.setCutoffTarget (1.0);
        filter.prepare (rate, chunk);
        float in[chunk] {}, out[chunk] {};
        filter.process (in, out, chunk);
        EXPECT_LT (filter.getCutoffFrequency(), rate / 2.0);
        if (rate >= 44100.0)
            EXPECT_GT (filter.getCutoffFrequency(), 19900.0); // the limit leaves the usual rates alone
    }
}

// Sine probes at 1 kHz cutoff, 48 kHz: the shapes each Multi setting and path should have.
TEST (FilterResponse, SineProbesShowEachShape)
{
    struct Case
    {
        const char* name;
        Setting setup;
        double hz;
        double low, high; // expected gain in dB
    };
    // The ranges follow from the slopes. 4 kHz is two octaves above the cutoff, so 12 dB per
    // octave gives about 24 dB; 100 Hz is a decade below it, which gives 40 dB for two poles. A
    // single one-pole stage loses about 12.3 dB at 4 kHz, so the ladder taps after one to four
    // stages lie near 12, 25, 37 and 49 dB. At Multi 0.5 the low and high halves cancel at the
    // cutoff.
    const Case cases[] = {
        { "2-pole low-pass passes 100 Hz", { false, false, 0.0 }, 100.0, -0.5, 0.5 },
        { "2-pole low-pass cuts 4 kHz by about 24 dB", { false, false, 0.0 }, 4000.0, -27.0, -22.0 },
        { "2-pole high-pass cuts 100 Hz", { false, false, 1.0 }, 100.0, -43.0, -37.0 },
        { "2-pole high-pass passes 4 kHz", { false, false, 1.0 }, 4000.0, -1.0, 0.0 },
        { "Multi 0.5 halves low and high", { false, false, 0.5 }, 100.0, -7.0, -5.5 },
        { "Multi 0.5 halves high", { false, false, 0.5 }, 4000.0, -8.0, -6.0 },
        { "Multi 0.5 is a notch at the cutoff", { false, false, 0.5 }, 1000.0, -200.0, -30.0 },
        { "band-pass peak at the cutoff", { false, true, 0.5 }, 1000.0, -6.5, -5.5 },
        { "band-pass cuts 100 Hz", { false, true, 0.5 }, 100.0, -22.0, -18.0 },
        { "band-pass cuts 10 kHz", { false, true, 0.5 }, 10000.0, -25.0, -18.0 },
        { "band-pass switch at Multi 0 is the low-pass", { false, true, 0.0 }, 4000.0, -27.0, -22.0 },
        { "band-pass switch at Multi 1 is the high-pass", { false, true, 1.0 }, 100.0, -43.0, -37.0 },
        { "2-pole resonance lifts the cutoff", { false, false, 0.0, 1000.0, 0.9 }, 1000.0, 10.0, 16.0 },
        { "24 dB passes 100 Hz", { true, false, 0.0 }, 100.0, -0.5, 0.5 },
        { "24 dB cuts 4 kHz by about 48 dB", { true, false, 0.0 }, 4000.0, -53.0, -46.0 },
        { "24 dB tap at Multi 1/3 is 18 dB", { true, false, 1.0 / 3.0 }, 4000.0, -40.0, -35.0 },
        { "24 dB tap at Multi 2/3 is 12 dB", { true, false, 2.0 / 3.0 }, 4000.0, -27.0, -23.0 },
        { "24 dB tap at Multi 1 is the first stage", { true, false, 1.0 }, 4000.0, -14.0, -11.0 },
        { "24 dB resonance lifts the cutoff", { true, false, 0.0, 1000.0, 0.9 }, 1000.0, 6.0, 12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A resonant peak is probed at a lower level so that the lifted tone stays small: 0.01
        // raised by 16 dB is only about 0.06.
        const double amplitude = c.setup.resonance > 0.0 ? 0.01 : 0.1;
        const double g = gainDb (c.setup, c.hz, amplitude);
        EXPECT_GE (g, c.low);
        EXPECT_LE (g, c.high);
    }
}

TEST (FilterResponse, LadderFallsTwentyFourDecibelsPerOctave)
{
    const Setting ladder { true, false, 0.0, 500.0 };
    // Both probes lie well above the 500 Hz cutoff, at two and three octaves, where the slope has
    // nearly reached its final value. Taking the difference removes any constant gain. Ideal
    // one-pole stages would give about 5.8 dB each, so 23.3 dB for four and 11.7 dB for two.
    const double octave = gainDb (ladder, 2000.0) - gainDb (ladder, 4000.0);
    EXPECT_GT (octave, 22.0);
    EXPECT_LT (octave, 26.0);

    const Setting twoPole { false, false, 0.0, 500.0 };
    const double twoPoleOctave = gainDb (twoPole, 2000.0) - gainDb (twoPole, 4000.0);
    EXPECT_GT (twoPoleOctave, 11.0);
    EXPECT_LT (twoPoleOctave, 13.0);
}

TEST (FilterStability, WhiteNoiseAtFullResonanceStaysBounded)
{
    struct Case
    {
        const char* name;
        bool fourPole;
        double rate;
        // Passed to setCutoffTarget unconverted: 0.5 is about 632 Hz and 0.1 about 40 Hz, while
        // 1.0 at 32 kHz runs into the limit below half the sample rate.
        double cutoff; // normalised
    };
    const Case cases[] = {
        { "2-pole", false, 48000.0, 0.5 },
        { "24 dB", true, 48000.0, 0.5 },
        { "2-pole low cutoff", false, 48000.0, 0.1 },
        { "24 dB low cutoff", true, 48000.0, 0.1 },
        { "2-pole top cutoff at 32 kHz", false, 32000.0, 1.0 },
        { "24 dB top cutoff at 32 kHz", true, 32000.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModulationMatrix matrix;
        Filter filter;
        filter.setMatrix (&matrix);
        filter.setFourPole (c.fourPole);
        filter.setCutoffTarget (c.cutoff);
        filter.setResonanceTarget (1.0);
        filter.prepare (c.rate, chunk);

        // The fixed seed repeats the same noise for every case and every run, so a failure can be
        // reproduced.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int total = (int) (10.0 * c.rate);
        std::vector<float> in (chunk), out (chunk);
        double firstHalfPeak = 0.0, secondHalfPeak = 0.0;
        bool finite = true;
        // Each pass handles a full chunk, so the last one may run past total: 480000 samples take
        // 938 chunks.
        for (int done = 0; done < total; done += chunk)
        {
            for (auto& s : in)
                s = noise (random);
            filter.process (in.data(), out.data(), chunk);
            for (float y : out)
            {
                // Tracked apart from the peaks because std::max keeps the old peak when the new
                // value is NaN, which would hide it.
                finite = finite && std::isfinite (y);
                auto& peak = done < total / 2 ? firstHalfPeak : secondHalfPeak;
                peak = std::max (peak, (double) std::abs (y));
            }
        }
        EXPECT_TRUE (finite);
        EXPECT_LT (secondHalfPeak, 20.0);
        // Noise peaks vary between the halves, so the second may reach twice the first. The added
        // 1.0 keeps the bound usable when the first peak is small.
        EXPECT_LT (secondHalfPeak, 2.0 * firstHalfPeak + 1.0); // not growing
    }
}

TEST (FilterModulation, DestinationsAreRampedOverOneBlock)
{
    ModulationMatrix matrix;
    Filter filter;
    filter.setMatrix (&matrix);
    filter.setCutoffTarget (0.5);
    filter.prepare (48000.0, chunk);

    float in[chunk] {}, out[chunk] {};
    filter.process (in, out, chunk);
    EXPECT_NEAR (filter.getCutoffFrequency(), 632.5, 0.5);

    // A new modulation value is ramped in over one block from the start of the next chunk.
    matrix.destinations[Destinations::filterCutoff] = 0.5;
    // The sum of control and modulation goes from 0.5 to 1.0, so half a block reaches 0.75, about
    // 3557 Hz. A ramp in Hz would be near 10300 Hz here, so this also shows that the normalised
    // value is what moves.
    filter.process (in, out, chunk / 2);
    EXPECT_NEAR (filter.getCutoffFrequency(), FilterParameters::valueToHz (0.75f), 5.0); // half way up the ramp
    // The second half call has to carry on with the same ramp rather than start a new one, or the
    // top would not be reached.
    filter.process (in, out, chunk / 2);
    EXPECT_NEAR (filter.getCutoffFrequency(), FilterParameters::valueToHz (1.0f), 1.0);

    // Control plus modulation is clamped: 0.5 + 1 stays at the top of the range.
    matrix.destinations[Destinations::filterCutoff] = 1.0;
    filter.process (in, out, chunk);
    EXPECT_NEAR (filter.getCutoffFrequency(), FilterParameters::valueToHz (1.0f), 1.0);

    // Cutoff modulation below the bottom stops at 20 Hz.
    matrix.destinations[Destinations::filterCutoff] = -1.0;
    filter.process (in, out, chunk);
    // The ramp down takes one block. The further chunk runs with the target already reached, so
    // the exact comparison with 20 Hz holds.
    filter.process (in, out, chunk);
    EXPECT_DOUBLE_EQ (filter.getCutoffFrequency(), 20.0);
}

TEST (FilterModulation, MultiAndResonanceDestinationsMoveTheResponse)
{
    // Multi modulation +1 over Multi 0 turns the low-pass into the high-pass.
    Setting lowPass;
    Rig rig (lowPass);
    // Set before the first chunk, so the ramp is long over when the measurement starts at sample
    // 24000. At 100 Hz the high-pass should cut about 40 dB.
    rig.matrix.destinations[Destinations::filterMulti] = 1.0;
    const auto in = sine (100.0, 0.1, 48000, 48000.0);
    const auto out = rig.run (in);
    EXPECT_LT (20.0 * std::log10 (rms (out, 24000) / rms (in, 24000)), -35.0);

    // Resonance modulation lifts the cutoff like the control does.
    Rig resonant (lowPass);
    resonant.matrix.destinations[Destinations::filterResonance] = 0.9;
    const auto probe = sine (1000.0, 0.01, 48000, 48000.0);
    const auto lifted = resonant.run (probe);
    EXPECT_GT (20.0 * std::log10 (rms (lifted, 24000) / rms (probe, 24000)), 10.0);
}

TEST (FilterState, ResetSilencesTheStagesAndDoublePathMatchesFloat)
{
    const Setting s { true, false, 0.25, 800.0, 0.5 };
    // Two equal filters, one for each sample type, since a single filter would carry its state
    // from one run into the other.
    Rig a (s), b (s);
    const auto in = sine (300.0, 0.5, 4096, 48000.0);

    std::vector<float> outFloat (in.size());
    // Widening float to double is exact, so both filters get identical input and the outputs can
    // differ only through the processing path.
    std::vector<double> inDouble (in.begin(), in.end()), outDouble (in.size());
    for (size_t done = 0; done < in.size(); done += chunk)
    {
        a.filter.process (in.data() + done, outFloat.data() + done, chunk);
        b.filter.process (inDouble.data() + done, outDouble.data() + done, chunk);
    }
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (outFloat[i], outDouble[i], 1e-6) << i;

    // The filter has just played a loud tone, so without the reset its stages would still ring
    // into the silent chunk. The comparison with zero is exact.
    a.filter.reset();
    float zeros[chunk] {}, out[chunk];
    a.filter.process (zeros, out, chunk);
    for (float y : out)
        ASSERT_EQ (y, 0.0f);
}
