/*
 * Compares PartialSynth with sinusoids computed directly in double precision. A block is made by
 * clearing the spectrum, rendering partials into it and fetching the samples; the tests check such
 * blocks singly and also overlap-added into long streams. Further tests cover frequencies around
 * and beyond Nyquist, extreme phases, unusable sizes and the first use of the shared tables from
 * several threads. Expected values use the synthesiser's own rounding of frequency and phase, so
 * what remains is its approximation error.
 */
#include "SynthesisMeasure.h"

#include "spectral/PartialSynth.h"
#include "spectral/PolyphaseInterpolator.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace VedudIzura;
using namespace synthesis_test;

namespace
{
// x runs from -1 to 1 across the block. The coefficients add up to 1 at the centre and leave
// 0.00006 at the edges; the plus signs come from centring the window on 0.
double blackman_harris (double x)
{
    return 0.35875 + 0.48829 * std::cos (pi * x) + 0.14128 * std::cos (2 * pi * x) + 0.01168 * std::cos (3 * pi * x);
}

// Is 1 at the centre and 0 at the edges. Copies shifted by half a block (1 in x) add up to 1,
// which is what makes overlap-added streams flat.
double hann (double x)
{
    return 0.5 * std::cos (pi * x) + 0.5;
}

struct Partial
{
    // Frequency in Hz, linear amplitude, and phase in radians at the first sample of the block,
    // not at its centre.
    double freq, amp, phase;
};

// What one block should hold: each partial at its synthesised frequency and phase (1/256 bin,
// 1/4096 turn), under the block's window centred in the block.
std::vector<double> expected_block (const PartialSynth& synth, const std::vector<Partial>& partials, bool hann_shape)
{
    const std::size_t b = synth.get_block_size();
    std::vector<double> out (b, 0.0);
    for (const auto& p : partials)
    {
        const double w = 2 * pi * synthesised_freq (synth, p.freq) / synth.get_mix_freq();
        // The factor is 4096 / (2 pi). Adding 8192, two whole turns, keeps the sum positive for
        // phases down to -4 pi, because int() cuts towards zero and would round negative values
        // the wrong way. For -5.5: -3585.4 + 8192.5 = 4607.1, so 4607, which is 511 steps past a
        // full turn.
        const int turns = int (p.phase * 651.8986469044033 + 8192 + 0.5);
        const double phase = 2 * pi * turns / 4096.0;
        for (std::size_t i = 0; i < b; i++)
        {
            const double x = 2.0 * double (i) / double (b) - 1.0;
            out[i] += p.amp * (hann_shape ? hann (x) : blackman_harris (x)) * std::sin (w * double (i) + phase);
        }
    }
    return out;
}

// Runs over the length of want, so got must be at least as long.
double max_error (const std::vector<float>& got, const std::vector<double>& want)
{
    double e = 0;
    for (std::size_t i = 0; i < want.size(); i++)
        e = std::max (e, std::abs (double (got[i]) - want[i]));
    return e;
}
} // namespace

// --- One block against the windowed sinusoids it stands for, including the bins that fold at
// DC and at Nyquist.

struct BlockCase
{
    // Also becomes the name of the generated test, so it may hold letters, digits and underscores
    // only and must be unique.
    const char* name;
    double rate;
    std::size_t block_size;
    std::vector<Partial> partials;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }

class PartialSynthBlock : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (PartialSynthBlock, HoldsTheWindowedSinusoids)
{
    const auto& c = GetParam();
    for (const bool output_window : { true, false })
    {
        // The flag picks the shape of the block: Hann when true, the Blackman-Harris synthesis
        // window when false.
        PartialSynth synth (c.block_size, c.rate, output_window);
        ASSERT_TRUE (synth.is_valid());

        synth.clear_spectrum();
        for (const auto& p : c.partials)
            synth.render_partial (p.freq, p.amp, p.phase);

        // The odd filling value exposes a Replace that adds to the buffer or leaves samples
        // unwritten.
        std::vector<float> replaced (c.block_size, 123.0f);
        synth.get_samples (replaced.data(), PartialSynth::Mode::Replace);
        const auto want = expected_block (synth, c.partials, output_window);

        // The sum of the amplitudes bounds the peak of the mixture and scales the tolerance: the
        // three neighbouring partials give 0.875, so 1.3e-3 is allowed with the Hann shape.
        double peak = 0;
        for (const auto& p : c.partials)
            peak += std::abs (p.amp);
        // Keeping nine bins costs about -83 dB under the synthesis window; the output window
        // lifts that error towards the block edges, where the Hann shape is small.
        EXPECT_LT (max_error (replaced, want), (output_window ? 1.5e-3 : 1e-4) * peak) << c.name << (output_window ? " (Hann)" : " (synthesis window)");

        // Add onto zeros is replace; add onto a block adds; the spectrum survives get_samples.
        std::vector<float> added (c.block_size, 0.0f);
        synth.get_samples (added.data(), PartialSynth::Mode::Add);
        EXPECT_EQ (added, replaced) << c.name;
        synth.get_samples (added.data(), PartialSynth::Mode::Add);
        for (std::size_t i = 0; i < c.block_size; i++)
            ASSERT_FLOAT_EQ (added[i], 2 * replaced[i]) << c.name << " at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PartialSynthBlock,
    ::testing::Values (
        BlockCase { "off_bin_440", 48000, 1024, { { 440, 0.5, 0.3 } } },
        BlockCase { "bin_centred", 48000, 1024, { { 468.75, 0.8, -1.0 } } },
        BlockCase { "phase_below_minus_pi", 48000, 1024, { { 1234.5, 0.25, -5.5 } } },
        BlockCase { "dc", 48000, 1024, { { 0, 0.5, pi / 2 } } },
        BlockCase { "near_dc_folds", 48000, 1024, { { 20, 0.7, 1.0 }, { 95, 0.3, 2.0 } } },
        BlockCase { "near_nyquist_folds", 48000, 1024, { { 23900, 0.6, 0.4 } } },
        BlockCase { "nyquist", 48000, 1024, { { 24000, 0.5, pi / 2 } } },
        BlockCase { "neighbours_share_bins", 44100, 1024, { { 440, 0.5, 0.0 }, { 470, 0.25, 1.0 }, { 500, 0.125, 2.0 } } },
        BlockCase { "large_block", 96000, 2048, { { 10000, 0.5, 0.7 }, { 30, 0.2, 0.1 }, { 47990, 0.1, 3.0 } } },
        BlockCase { "small_block", 22050, 512, { { 440, 0.5, 0.3 }, { 11000, 0.3, 0.2 } } }),
    [] (const auto& test) { return std::string (test.param.name); });

// --- A partial held over many hops, as the decoder carries it on: flat envelope, right
// frequency, right level.

struct StreamCase
{
    double rate;
    std::size_t block_size;
    double freq;
};

void PrintTo (const StreamCase& c, std::ostream* os) { *os << c.freq << " Hz at " << c.rate << " Hz, block " << c.block_size; }

class PartialSynthStream : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (PartialSynthStream, SteadyPartialIsFlatAtItsFrequencyAndLevel)
{
    const auto& c = GetParam();
    const double amp = 0.5;
    PartialSynth synth (c.block_size, c.rate, true);
    ASSERT_TRUE (synth.is_valid());
    // The scaled frequency counts 1/256 bins. 440 Hz at 48000 / 1024 gives 2403, which is 9 bins
    // and 99/256. A multiple of 256 would be a bin centre, the easy case that this test leaves to
    // others.
    ASSERT_NE (int (c.freq * synth.get_bins_per_hz() + 0.5) % 256, 0) << "the case should not sit on a bin";

    const int blocks = 40;
    const auto out = render_stream (synth, c.freq, amp, blocks);
    const std::size_t h = c.block_size / 2;
    // The first and last half blocks are covered by a single block and therefore fade; the range
    // between them has full overlap.
    const std::size_t begin = h, end = h * std::size_t (blocks);
    const double f = synthesised_freq (synth, c.freq);

    double lo = 1e9, hi = 0;
    for (std::size_t n = begin; n + 64 <= end; n += 32)
    {
        // 64 samples are less than one 440 Hz period (109 samples at 48 kHz), yet sine and cosine
        // parts can be fitted because the frequency is known. It has to be the rounded frequency,
        // or the fit would drift from the signal.
        const double a = fit_amplitude (out, n, n + 64, f, c.rate);
        lo = std::min (lo, a);
        hi = std::max (hi, a);
    }
    EXPECT_LT (to_db (hi / lo), 0.1) << "envelope ripple at " << c.freq << " Hz";
    EXPECT_NEAR (lo / amp, 1.0, 0.01) << c.freq << " Hz";
    EXPECT_NEAR (hi / amp, 1.0, 0.01) << c.freq << " Hz";

    // Searches the whole spectrum, so a stronger stray component elsewhere would be caught. The
    // 16384 samples end within the steady range, even for blocks of 1024: 512 + 16384 is less than
    // 20480.
    EXPECT_NEAR (global_peak_freq (out, begin, 14, c.rate), c.freq, 1.0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PartialSynthStream,
    ::testing::Values (StreamCase { 48000, 1024, 440 }, StreamCase { 48000, 1024, 1000 }, StreamCase { 48000, 1024, 10000 },
                       StreamCase { 44100, 1024, 440 }, StreamCase { 96000, 2048, 440 }, StreamCase { 96000, 2048, 10000 }),
    [] (const auto& test) {
        // The block size is left out of the name, so two cases that differ in nothing else would
        // clash.
        return std::to_string (int (test.param.rate)) + "_" + std::to_string (int (test.param.freq));
    });

// --- Near and above half the rate.

TEST (PartialSynthNyquist, LevelHoldsUpToTheTopBand)
{
    // The decoder's fade scales a partial at 0.45 x the rate by its table entry 117
    // (-60 dB x 117 / 256 = -27.42 dB); the synthesiser must pass such levels on unchanged,
    // right up to the bins that fold at Nyquist.
    init_tables();
    const double rate = 48000;
    PartialSynth synth (1024, rate, true);
    // About 0.0425 as a linear factor.
    const double faded = db_to_factor (-60.0 * 117 / 256);

    struct Case
    {
        // want_db is relative to an amplitude of 1, not to amp.
        double freq, amp, want_db;
    };
    // 0.4985 x the rate is 23928 Hz, or bin 510.5, just 1.5 bins below Nyquist, so the upper bins
    // of the partial fold back.
    for (const Case c : { Case { 0.45 * rate, 1.0, 0.0 }, Case { 0.45 * rate, faded, -27.42 }, Case { 0.49 * rate, 1.0, 0.0 },
                          Case { 0.4985 * rate, 1.0, 0.0 } })
    {
        const int blocks = 40;
        const auto out = render_stream (synth, c.freq, c.amp, blocks);
        // Near Nyquist sine and cosine look almost alike over a short span. Fitting the whole
        // steady range solves this: 23928 Hz is 72 Hz from Nyquist, which makes about 30 beats in
        // 19968 samples.
        const double level = fit_amplitude (out, 512, 512 * blocks, synthesised_freq (synth, c.freq), rate);
        EXPECT_NEAR (to_db (level), c.want_db, 0.05) << c.freq << " Hz";
    }
}

TEST (PartialSynthNyquist, PartialsAboveHalfTheRateAddNothing)
{
    const double rate = 48000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    PartialSynth synth (1024, rate, true);

    synth.clear_spectrum();
    synth.render_partial (1000, 0.5, 0.2);
    std::vector<float> reference (1024);
    synth.get_samples (reference.data(), PartialSynth::Mode::Replace);

    // The first value is less than three 1/256-bin steps past Nyquist, so the limit itself is
    // tested. NaN compares false with everything and slips through a plain "greater than" check,
    // and converting it or an infinity to an integer is undefined, so such values have to be
    // turned away before that.
    for (const double f : { rate / 2 + 0.5, rate / 2 + 100, 0.75 * rate, rate - 1, rate, 1.5 * rate, 100 * rate, -1.0, -rate, nan, inf, -inf })
    {
        synth.clear_spectrum();
        synth.render_partial (1000, 0.5, 0.2);
        synth.render_partial (f, 1.0, 0.0);
        std::vector<float> out (1024);
        synth.get_samples (out.data(), PartialSynth::Mode::Replace);
        // Exact comparison, so a change in one sample is enough to fail.
        EXPECT_EQ (out, reference) << "partial at " << f << " Hz left energy";
    }
}

TEST (PartialSynthNyquist, AnyPhaseGivesAFiniteBlock)
{
    PartialSynth synth (1024, 48000, true);
    // 1e12 radians is about 6.5e14 steps of 1/4096 turn, far beyond an int, and -100 stays
    // negative after two turns are added. Neither may lead to a read outside the sine table.
    for (const double phase : { -1e12, -100.0, 1e12, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        synth.clear_spectrum();
        synth.render_partial (440, 0.5, phase);
        std::vector<float> out (1024);
        synth.get_samples (out.data(), PartialSynth::Mode::Replace);
        double peak = 0;
        for (const float v : out)
        {
            ASSERT_TRUE (std::isfinite (v)) << "phase " << phase;
            peak = std::max (peak, double (std::abs (v)));
        }
        // Holds for whatever phase is chosen: crests of either sign come every 55 samples, so one
        // lies within 28 of the centre, where the Hann shape is still above 0.99.
        EXPECT_NEAR (peak, 0.5, 0.01) << "phase " << phase;
    }
}

TEST (PartialSynthSize, UnusableSizesStaySilent)
{
    for (const std::size_t b : { std::size_t (0), std::size_t (7), std::size_t (8) })
    {
        PartialSynth synth (b, 48000, true);
        EXPECT_FALSE (synth.is_valid());
        synth.clear_spectrum();
        synth.render_partial (440, 1.0, 0.0);
        // The extra element is a guard. Replace must write b zeros and leave it at 5, and for b =
        // 0 it must write nothing.
        std::vector<float> out (b + 1, 5.0f);
        synth.get_samples (out.data(), PartialSynth::Mode::Replace);
        for (std::size_t i = 0; i < b; i++)
            EXPECT_EQ (out[i], 0.0f);
        EXPECT_EQ (out[b], 5.0f);
    }
    // A usable block size is not enough; a rate of zero makes the instance invalid too.
    PartialSynth no_rate (1024, 0.0, true);
    EXPECT_FALSE (no_rate.is_valid());
}

// --- The shared tables: made once by whichever instance comes first, on any thread.

TEST (SynthesisTablesConcurrency, FirstUsersOnManyThreadsShareOneBuild)
{
    // 768 is a size no other test uses, so its table is built here, by one of the racing threads.
    constexpr int threads = 6;
    // Each thread writes just its own element of these vectors, so no lock is needed; they must
    // not be resized while the threads run.
    std::vector<const PartialSynthTable*> tables (threads);
    std::vector<const PolyphaseInterpolator*> interpolators (threads);
    std::vector<const float*> sines (threads);
    std::vector<std::vector<float>> blocks (threads, std::vector<float> (768));
    std::atomic<int> ready { 0 };

    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back ([&, t] {
            // Holds the threads back until the last one has started, so that they reach the first
            // table calls together instead of one after another.
            ready++;
            while (ready.load() < threads)
                std::this_thread::yield();
            interpolators[std::size_t (t)] = &PolyphaseInterpolator::instance();
            PartialSynth synth (768, 48000, true);
            tables[std::size_t (t)] = synth.get_table();
            sines[std::size_t (t)] = PartialSynth::sine_table();
            synth.clear_spectrum();
            synth.render_partial (440, 0.5, 0.1);
            synth.get_samples (blocks[std::size_t (t)].data(), PartialSynth::Mode::Replace);
        });
    // Joining also makes the threads' writes visible here, so the results may be read only after
    // it.
    for (auto& th : pool)
        th.join();

    // Without this check, tables that are all null would pass the comparisons below.
    ASSERT_NE (tables[0], nullptr);
    for (int t = 1; t < threads; t++)
    {
        EXPECT_EQ (tables[std::size_t (t)], tables[0]);
        EXPECT_EQ (interpolators[std::size_t (t)], interpolators[0]);
        EXPECT_EQ (sines[std::size_t (t)], sines[0]);
        // Equal samples show that no thread rendered from a half-built table.
        EXPECT_EQ (blocks[std::size_t (t)], blocks[0]);
    }
    // The threads' synthesisers are gone by now, yet the lookup finds the same table: it does not
    // belong to an instance.
    EXPECT_EQ (PartialSynth::table_for (768), tables[0]);
    EXPECT_NE (PartialSynth::table_for (1024), tables[0]);
}
