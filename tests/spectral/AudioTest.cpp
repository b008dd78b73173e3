/*
 * Tests how spectral models are stored and loaded, and the frame, noise and allocation helpers
 * that work on their data. Models come from fixtures or are assembled event by event, go through
 * load_model as bytes, and are judged by status code: 0 for loaded, 1 for a file that can't be
 * opened, 2 for a wrong type or version, 3 for unusable contents. Where damaged or hand-made input
 * still loads, expect_playable checks the result. The later tests compare fundamental estimates,
 * mel bands and generated noise with values worked out from the same 16-bit codes.
 */
#include "SpectralFixtures.h"

#include "spectral/Audio.h"
#include "spectral/MelBands.h"
#include "spectral/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace VedudIzura;
using namespace spectral_test;

namespace
{
// freq_to_ifreq limits its result to 0..65535, so the cast loses nothing. A ratio of 1.0 gives
// 18000.
std::uint16_t ifreq (double ratio) { return std::uint16_t (freq_to_ifreq (ratio)); }

// What the decoder relies on in a model that loaded.
void expect_playable (const Audio& a, const std::string& context)
{
    EXPECT_TRUE (std::isfinite (a.frame_step_ms) && a.frame_step_ms != 0) << context;
    EXPECT_TRUE (std::isfinite (a.mix_freq) && a.mix_freq != 0) << context;
    EXPECT_TRUE (std::isfinite (a.fundamental_freq) && a.fundamental_freq != 0) << context;
    EXPECT_GE (a.zero_values_at_start, 0) << context;
    // Loop positions count only for types 1 and 2. An unlooped model may carry positions such as
    // 50 and -3 and still load.
    if (a.loop_type == 1 || a.loop_type == 2)
    {
        EXPECT_GE (a.loop_start, 0) << context;
        EXPECT_LT (a.loop_start, int (a.contents.size())) << context;
        EXPECT_GE (a.loop_end, 0) << context;
        EXPECT_LT (a.loop_end, int (a.contents.size())) << context;
    }
    for (const auto& f : a.contents)
    {
        // Each frequency needs a magnitude, so mags may be longer than freqs but not shorter.
        // Phases are either absent or exactly as many as the frequencies.
        EXPECT_GE (f.mags.size(), f.freqs.size()) << context;
        EXPECT_TRUE (f.phases.empty() || f.phases.size() == f.freqs.size()) << context;
    }
}
} // namespace

// ---------------------------------------------------------------- round trips

TEST (SpectralModel, RoundTripsByteForByte)
{
    const Audio fixtures[] = {
        harmonic_model (6, 12), harmonic_model (3, 5, false), single_partial_model (4, 1.0),
        inharmonic_model (5), looped_model (10, 3, 7), looped_model (10, 2, 9, true),
    };
    for (const auto& model : fixtures)
    {
        // Saving the loaded model again must give the same bytes, which also catches a value that
        // loads correctly but is written differently.
        const Bytes bytes = model_bytes (model);
        Audio loaded;
        ASSERT_EQ (load_model (bytes, loaded).code, 0);
        expect_models_equal (model, loaded);
        EXPECT_EQ (model_bytes (loaded), bytes);
    }
}

TEST (SpectralModel, FileRoundTripAndByteLayout)
{
    TempFolder folder;
    const auto model = looped_model (4, 1, 2);
    const std::string name = folder.file ("m.sm");
    ASSERT_EQ (model.save (name).code, 0);
    const Bytes bytes = read_file (name);
    EXPECT_EQ (bytes, model_bytes (model));
    EXPECT_EQ (folder_entries (folder.path()).size(), 1u);   // no temporary file left behind

    // The header events in their order, assembled by hand.
    ByteBuilder expected;
    expected.header ("VedudIzura::Audio", 140)
        .begin ("header")
        .f ("mix_freq", model.mix_freq)
        .f ("frame_size_ms", model.frame_size_ms)
        .f ("frame_step_ms", model.frame_step_ms)
        .f ("fundamental_freq", model.fundamental_freq)
        .f ("original_samples_norm_db", model.original_samples_norm_db)
        .i ("zeropad", model.zeropad)
        .i ("start", model.start)
        .i ("end", model.end)
        .i ("loop_type", model.loop_type)
        .i ("loop_start", model.loop_start)
        .i ("loop_end", model.loop_end)
        .i ("zero_values_at_start", model.zero_values_at_start)
        .i ("frame_count", 4)
        .i ("sample_count", model.sample_count)
        .i ("original_start", model.original_start)
        .i ("original_end", model.original_end)
        .i ("original_loop_start", model.original_loop_start)
        .i ("original_loop_end", model.original_loop_end)
        .floats ("original_samples", model.original_samples)
        .end_section();
    // Each frame is a section of its own, with its four 16-bit blocks in this fixed order. A block
    // that is empty is still expected in the stream.
    for (const auto& f : model.contents)
        expected.begin ("frame").u16 ("noise", f.noise).u16 ("freqs", f.freqs).u16 ("mags", f.mags)
            .u16 ("phases", f.phases).end_section();
    expected.z();
    EXPECT_EQ (bytes, expected.bytes);

    Audio loaded;
    ASSERT_EQ (loaded.load (name).code, 0);
    expect_models_equal (model, loaded);
    // A file that can't be opened gives 1, apart from the codes 2 and 3 that the loader gives for
    // bad bytes.
    EXPECT_EQ (Audio().load (folder.file ("missing.sm")).code, 1);
}

TEST (SpectralModel, NoFramesAndNoPhases)
{
    auto model = harmonic_model (0, 3);
    const Bytes bytes = model_bytes (model);
    Audio loaded;
    ASSERT_EQ (load_model (bytes, loaded).code, 0);
    EXPECT_TRUE (loaded.contents.empty());

    auto plain = harmonic_model (2, 3, false);
    Audio loaded_plain;
    ASSERT_EQ (load_model (model_bytes (plain), loaded_plain).code, 0);
    // Leaving out phases must load as an empty vector, not as zeros, while the three frequencies
    // stay.
    EXPECT_TRUE (loaded_plain.contents[1].phases.empty());
    EXPECT_EQ (loaded_plain.contents[1].freqs.size(), 3u);
}

// ---------------------------------------------------------------- loader rules

TEST (SpectralModel, HandAssembledModelsAndTheirStatus)
{
    // Codes for the first two harmonics, already in rising order as the loader demands.
    const std::vector<std::uint16_t> two { ifreq (1.0), ifreq (2.0) };
    struct Case { const char* what; Bytes bytes; int status; };
    // The number given to model_header is the frame count. Counting 2 and sending one frame is
    // accepted, but sending more than were counted is not. Several cases append a second header
    // section, whose values replace those read before. With two frames the last valid loop index
    // is 1, so a loop_end of 2 is refused and a loop from 1 to 1 loads, even though no frame
    // section follows: the count alone sets the size of contents.
    const Case cases[] = {
        { "minimal", model_header (1).begin ("frame").u16 ("freqs", two).u16 ("mags", two).end_section().z().bytes, 0 },
        { "equal neighbours", model_header (1).begin ("frame").u16 ("freqs", { 5, 5, 6 }).u16 ("mags", { 1, 1, 1 }).end_section().z().bytes, 0 },
        { "fewer frames than counted", model_header (2).begin ("frame").u16 ("freqs", two).u16 ("mags", two).end_section().z().bytes, 0 },
        { "more frames counted than bytes left", model_header (3).begin ("frame").end_section().z().bytes, 3 },
        { "wrong type", ByteBuilder().header ("VedudIzura::WavSet", 140).z().bytes, 2 },
        { "wrong version", ByteBuilder().header ("VedudIzura::Audio", 139).z().bytes, 2 },
        { "not tagged", Bytes { 'R', 'I', 'F', 'F' }, 2 },
        { "decreasing freqs", model_header (1).begin ("frame").u16 ("freqs", { 6, 5 }).u16 ("mags", { 1, 1 }).end_section().z().bytes, 3 },
        { "string event", model_header (0).s ("name", "x").z().bytes, 3 },
        { "bool event", model_header (0).b ("flag", 1).z().bytes, 3 },
        { "blob event", model_header (0).blob ("audio", "k", { 1 }).z().bytes, 3 },
        { "blob reference", model_header (0).blob_ref ("audio", "k").z().bytes, 3 },
        { "no end mark", model_header (0).bytes, 3 },
        // Structures the decoder could not play safely.
        { "block outside a frame", model_header (1).u16 ("freqs", two).z().bytes, 3 },
        { "block in the header", model_header (1).begin ("header").u16 ("mags", two).end_section().z().bytes, 3 },
        { "more frames than counted", model_header (1).begin ("frame").end_section().begin ("frame").end_section().z().bytes, 3 },
        { "mags shorter than freqs", model_header (1).begin ("frame").u16 ("freqs", two).u16 ("mags", { 1 }).end_section().z().bytes, 3 },
        { "phases of another length", model_header (1).begin ("frame").u16 ("freqs", two).u16 ("mags", two).u16 ("phases", { 1 }).end_section().z().bytes, 3 },
        { "negative frame count", model_header (-1).z().bytes, 3 },
        { "huge frame count", model_header (0x7FFFFFFF).z().bytes, 3 },
        { "zero frame step", model_header (0).begin ("header").f ("frame_step_ms", 0).end_section().z().bytes, 3 },
        { "infinite mix freq", model_header (0).begin ("header").f ("mix_freq", std::numeric_limits<float>::infinity()).end_section().z().bytes, 3 },
        { "NaN fundamental", model_header (0).begin ("header").f ("fundamental_freq", std::numeric_limits<float>::quiet_NaN()).end_section().z().bytes, 3 },
        { "zero fundamental", model_header (0).begin ("header").f ("fundamental_freq", 0).end_section().z().bytes, 3 },
        { "negative leading zeros", model_header (0).begin ("header").i ("zero_values_at_start", -1).end_section().z().bytes, 3 },
        { "loop past the frames", model_header (2).begin ("header").i ("loop_type", 1).i ("loop_start", 0).i ("loop_end", 2).end_section().z().bytes, 3 },
        { "loop before the frames", model_header (2).begin ("header").i ("loop_type", 2).i ("loop_start", -1).i ("loop_end", 1).end_section().z().bytes, 3 },
        { "loop of a model without frames", model_header (0).begin ("header").i ("loop_type", 1).end_section().z().bytes, 3 },
        { "loop inside the frames", model_header (2).begin ("header").i ("loop_type", 1).i ("loop_start", 1).i ("loop_end", 1).end_section().z().bytes, 0 },
        { "unlooped positions ignored", model_header (2).begin ("header").i ("loop_start", 50).i ("loop_end", -3).end_section().z().bytes, 0 },
    };
    for (const auto& c : cases)
    {
        Audio a;
        // The loader reports problems on stdout. Capturing them keeps the test log short and lets
        // a failing case show what was printed.
        testing::internal::CaptureStdout();
        const auto status = load_model (c.bytes, a);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ (status.code, c.status) << c.what << "\n" << out;
        // A refused model may be left half filled, so only those that load are held to the
        // playable rules.
        if (c.status == 0)
            expect_playable (a, c.what);
    }
}

TEST (SpectralModel, MessagesForUnknownNamesAndUnsortedFrequencies)
{
    Audio a;
    testing::internal::CaptureStdout();
    // Unknown names in a header or frame section are reported and skipped. They don't make the
    // load fail, so the status stays 0.
    const auto status = load_model (model_header (1)
                                        .begin ("header")
                                        .i ("mystery", 3)
                                        .f ("odd", 1.0f)
                                        .floats ("samples2", {})
                                        .end_section()
                                        .begin ("other")
                                        .i ("mystery", 3)   // ignored silently outside the header
                                        .end_section()
                                        .begin ("frame")
                                        .u16 ("weird", { 1 })
                                        .end_section()
                                        .z()
                                        .bytes,
                                    a);
    // The text is compared exactly, including the two spaces after "header" in the float messages
    // and the single one in the int message. The section named "other" adds no line.
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "unhandled int header mystery\nunhandled float header  odd\n"
               "unhandled float block header  samples2\nunhandled int16 block frame weird\n");
    EXPECT_EQ (status.code, 0);

    testing::internal::CaptureStdout();
    // Frequencies 9, 3 fall, which ends the load with status 3. Equal neighbours are allowed, as
    // the case table above shows.
    const auto unsorted = load_model (model_header (1).begin ("frame").u16 ("freqs", { 9, 3 }).end_section().z().bytes, a);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "frequency data is not sorted, can't play file\n");
    EXPECT_EQ (unsorted.code, 3);
}

TEST (SpectralModel, FrameCountAfterFramesRestarts)
{
    Audio a;
    // A second frame_count discards the frames read so far and starts again at index 0. The frame
    // with frequency 7 disappears, and the one with 3 becomes the only frame under the new count
    // of 1.
    const auto status = load_model (model_header (2)
                                        .begin ("frame").u16 ("freqs", { 7 }).u16 ("mags", { 8 }).end_section()
                                        .begin ("header").i ("frame_count", 1).end_section()
                                        .begin ("frame").u16 ("freqs", { 3 }).u16 ("mags", { 4 }).end_section()
                                        .z()
                                        .bytes,
                                    a);
    ASSERT_EQ (status.code, 0);
    ASSERT_EQ (a.contents.size(), 1u);
    EXPECT_EQ (a.contents[0].freqs, (std::vector<std::uint16_t> { 3 }));
}

TEST (SpectralModel, EveryTruncationFails)
{
    for (const auto& model : { harmonic_model (2, 3), looped_model (3, 0, 2) })
    {
        const Bytes bytes = model_bytes (model);
        // The cuts run from an empty stream to one that lacks just its last byte, so even a model
        // with all its frames present must fail without its complete ending.
        for (size_t cut = 0; cut < bytes.size(); cut++)
        {
            const Bytes part (bytes.begin(), bytes.begin() + std::ptrdiff_t (cut));
            Audio a;
            EXPECT_NE (load_model (part, a).code, 0) << "cut at " << cut;
        }
    }
}

TEST (SpectralModel, MutatedBytesFailOrStayPlayable)
{
    const Bytes bytes = model_bytes (looped_model (2, 0, 1));
    // These values clear or set all bits of a byte, or set all but the sign bit or the sign bit
    // alone, which pushes counts, lengths and numbers to their extremes.
    const int replacements[] = { 0x00, 0xFF, 0x7F, 0x80 };
    int failures = 0;
    testing::internal::CaptureStdout();   // messages about damaged names
    for (size_t pos = 0; pos < bytes.size(); pos++)
        for (int r : replacements)
        {
            Bytes mutated = bytes;
            // Writing the same value would leave the stream undamaged, and its successful load
            // would prove nothing.
            if (mutated[pos] == r)
                continue;
            mutated[pos] = (unsigned char) r;
            Audio a;
            const auto status = load_model (mutated, a);
            // Both outcomes are fine: a changed noise value, for instance, is still a valid model.
            // What must not happen is a status of 0 with contents that break the decoder's rules.
            if (status.code != 0)
                failures++;
            else
                expect_playable (a, "mutation at " + std::to_string (pos));
        }
    // The text is dropped, but the capture still has to be ended before another one can start.
    testing::internal::GetCapturedStdout();
    // Without this the test would also pass if the loader accepted all the damaged streams.
    EXPECT_GT (failures, 0);
}

TEST (SpectralModel, FailedSaveLeavesTheOlderFile)
{
    TempFolder folder;
    const std::string name = folder.file ("m.sm");
    write_file (name, Bytes { 'o', 'l', 'd' });
    // Save errors go to stderr, unlike the loader's messages, which go to stdout.
    testing::internal::CaptureStderr();
    EXPECT_EQ (harmonic_model (1, 2).save (folder.file ("no/such/folder/m.sm")).code, 1);
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "error: can't open output file '" + folder.file ("no/such/folder/m.sm") + "'.\n");
    EXPECT_EQ (read_file (name), (Bytes { 'o', 'l', 'd' }));
}

TEST (SpectralModel, InstancesAreCounted)
{
    // The counts cover the whole process, so other tests may already have raised them. Only the
    // differences are compared.
    const auto before = instance_counts ("VedudIzura::Audio");
    {
        Audio a;
        Audio b (a);
        Audio c = harmonic_model (1, 1);
        (void) b;
        (void) c;
    }
    const auto after = instance_counts ("VedudIzura::Audio");
    // Two constructions and a copy make at least three. harmonic_model may build further
    // temporaries, so the exact number is left open, but the count of living instances must return
    // to its start.
    EXPECT_GE (after.constructed - before.constructed, 3);
    EXPECT_EQ (after.alive(), before.alive());
}

TEST (SpectralModel, LoopTypeNames)
{
    struct Case { int type; const char* text; };
    for (const Case& c : { Case { 0, "loop-none" }, Case { 1, "loop-frame-forward" }, Case { 2, "loop-frame-ping-pong" } })
    {
        std::string name;
        ASSERT_TRUE (Audio::loop_type_name (c.type, name));
        EXPECT_EQ (name, c.text);
        // Starting from -1, which is no loop type, exposes a parser that returns true without
        // writing its result.
        int type = -1;
        ASSERT_TRUE (Audio::parse_loop_type (c.text, type));
        EXPECT_EQ (type, c.type);
    }
    std::string name;
    int type = 0;
    // Type 3 is past the last one, and names must match in full and in case.
    EXPECT_FALSE (Audio::loop_type_name (3, name));
    EXPECT_FALSE (Audio::parse_loop_type ("loop-forward", type));
    EXPECT_FALSE (Audio::parse_loop_type ("Loop-none", type));
}

// ---------------------------------------------------------------- frames

TEST (SpectralFrame, EstimateFundamental)
{
    SpectralFrame f;
    // Appends one partial: its frequency as a ratio to the nominal fundamental, its magnitude as a
    // linear factor, both stored as 16-bit codes.
    auto add = [&] (double ratio, double mag) {
        f.freqs.push_back (ifreq (ratio));
        f.mags.push_back (factor_to_idb (mag));
    };
    add (1.01, 0.5);
    add (1.1, 0.2);    // weaker in the same window: not taken
    add (2.04, 0.25);
    add (3.03, 0.25);

    double w = -1;
    // A partial count of 0 or 4 lies outside the supported 1 to 3. The result is then the neutral
    // ratio 1.0, and w isn't written, so it keeps its -1.
    EXPECT_EQ (f.estimate_fundamental (0, &w), 1.0);
    EXPECT_EQ (w, -1);
    EXPECT_EQ (f.estimate_fundamental (4, &w), 1.0);
    EXPECT_EQ (w, -1);

    // The expected values start from the decoded codes, because 16 bits can't hold 1.01 or 0.25
    // exactly and the rounding would exceed the tolerance.
    const double r1 = ifreq_decode (ifreq (1.01)), m1 = idb_decode (factor_to_idb (0.5));
    const double r2 = ifreq_decode (ifreq (2.04)), m2 = idb_decode (factor_to_idb (0.25));
    const double r3 = ifreq_decode (ifreq (3.03)), m3 = m2;
    EXPECT_NEAR (f.estimate_fundamental (1, &w), r1, 1e-6);
    EXPECT_NEAR (w, m1, 1e-6);
    // Partial k is divided by k to give its own guess at the fundamental, and the guesses are
    // averaged with the magnitudes as weights. With the rounded-off inputs that is (1.01 * 0.5 +
    // 1.02 * 0.25) / 0.75, about 1.0133.
    EXPECT_NEAR (f.estimate_fundamental (2, &w), (r1 * m1 + r2 * 0.5 * m2) / (m1 + m2), 1e-6);
    EXPECT_NEAR (f.estimate_fundamental (3, &w), (r1 * m1 + r2 * 0.5 * m2 + r3 / 3 * m3) / (m1 + m2 + m3), 1e-6);
    EXPECT_NEAR (w, m1 + m2 + m3, 1e-6);

    SpectralFrame none;
    none.freqs = { ifreq (1.4), ifreq (4.0) };
    none.mags = { factor_to_idb (1.0), factor_to_idb (1.0) };
    // Neither 1.4 nor 4.0 lies in a window around 1, 2 or 3. The ratio is again 1.0, but this time
    // w is written, as 0, since no magnitude was added up.
    EXPECT_EQ (none.estimate_fundamental (3, &w), 1.0);
    EXPECT_EQ (w, 0.0);
}

TEST (SpectralFrame, SortByFrequency)
{
    SpectralFrame f;
    f.freqs = { 30, 10, 20 };
    f.mags = { 3, 1, 2 };
    // Magnitudes have to move along with their frequencies, or partials would swap loudness.
    f.sort_by_frequency();
    EXPECT_EQ (f.freqs, (std::vector<std::uint16_t> { 10, 20, 30 }));
    EXPECT_EQ (f.mags, (std::vector<std::uint16_t> { 1, 2, 3 }));

    SpectralFrame phased = f;
    phased.freqs = { 30, 10 };
    phased.mags = { 3, 1 };
    phased.phases = { 5, 6 };
    // A frame with phases is left in its order, so the falling pair 30, 10 stays as it is.
    phased.sort_by_frequency();
    EXPECT_EQ (phased.freqs, (std::vector<std::uint16_t> { 30, 10 }));
}

// ---------------------------------------------------------------- mel bands and noise

TEST (MelBands, PartitionOfAFourThousandValueSpectrum)
{
    const MelBands bands = build_mel_bands (32, 4096, 48000);
    ASSERT_EQ (bands.band_count(), 32u);
    EXPECT_EQ (bands.value_count(), 4096u);
    EXPECT_EQ (bands.band_start[0], 4);
    // Starts count values but sizes count bins, and a bin takes two values: 4 + 2 * 7 = 18 is the
    // start of band 1, and 18 + 2 * 8 = 34 that of band 2.
    EXPECT_EQ (bands.band_bins[0], 7);
    EXPECT_EQ (bands.band_start[1], 18);
    EXPECT_EQ (bands.band_bins[1], 8);
    EXPECT_EQ (bands.band_start[2], 34);
    EXPECT_EQ (bands.band_bins[2], 9);
    EXPECT_EQ (bands.band_start[31], 3702);
    EXPECT_EQ (bands.band_bins[31], 197);
    int total = 0;
    for (int b : bands.band_bins)
        total += b;
    // The bands join without gaps from value 4 to the end: (4096 - 4) / 2 = 2046 bins, and 3702 +
    // 2 * 197 = 4096.
    EXPECT_EQ (total, 2046);
    EXPECT_NEAR (mel_to_freq (30), 18.9, 0.05);
    EXPECT_NEAR (mel_to_freq (4030), 24308, 1.0);
}

TEST (MelBands, NoiseSpectrumLevelsAndPhases)
{
    const size_t n = 4098;
    const MelBands bands = build_mel_bands (32, n, 44100);
    std::vector<std::uint16_t> envelope (32);
    // Factors from 0.01 to 0.32 give each band its own level, so a band that took its neighbour's
    // would show.
    for (size_t b = 0; b < 32; b++)
        envelope[b] = factor_to_idb (0.01 * double (b + 1));

    PcgRandom r1, r2;
    // A default generator has a fixed starting state, which makes the noise repeatable. Changing
    // either value changes all generated noise.
    EXPECT_EQ (r1.increment, 0x1912d944a751ull);
    EXPECT_EQ (r1.state, 0xa77152b4b9ffcc91ull);

    // The two buffers start with different contents, so they can be equal afterwards only if the
    // whole block was overwritten rather than added to.
    std::vector<float> s1 (n, 5.0f), s2 (n, -5.0f);
    bands.noise_spectrum (r1, envelope.data(), s1.data(), 2.0);
    bands.noise_spectrum (r2, envelope.data(), s2.data(), 2.0);
    EXPECT_EQ (s1, s2);   // same generator state, same block

    // The generator moved on by one word per eight values.
    PcgRandom r3;
    // Each bin uses one random byte, so a 32-bit word serves four bins, or eight values. For 4098
    // values this rounds up to 513 words, the last one used only in part.
    for (size_t w = 0; w < (n + 7) / 8; w++)
        r3.random_uint32();
    EXPECT_EQ (r1.state, r3.state);

    std::vector<bool> in_band (n, false);
    for (size_t b = 0; b < 32; b++)
    {
        const float level = float (double (idb_decode (envelope[b])) * 2.0);
        for (int t = 0; t < bands.band_bins[b]; t++)
        {
            const size_t u = size_t (bands.band_start[b]) + 2 * size_t (t);
            in_band[u] = in_band[u + 1] = true;
            // The phase is random but the magnitude isn't: the two values of a bin are cosine and
            // sine times the level, so their hypotenuse gives the level back.
            EXPECT_NEAR (std::hypot (s1[u], s1[u + 1]), level, level * 1e-5f) << "value " << u;
        }
    }
    for (size_t u = 0; u < n; u++)
    {
        // Values that belong to no band must be exactly zero, not merely small.
        EXPECT_TRUE (in_band[u] || s1[u] == 0.0f) << "value " << u;
    }

    // Phases come from the byte of each bin: the first words of a fresh generator.
    PcgRandom fresh;
    const std::uint32_t word = fresh.random_uint32();
    const size_t u0 = size_t (bands.band_start[0]);
    // Bin u0 / 2 picks its byte from the word, lowest byte first. A start of 4, for example, would
    // be bin 2 and need a shift of 16.
    const unsigned p = (word >> (8 * ((u0 / 2) % 4))) & 255u;   // band 0 starts in the first word
    const float level0 = float (double (idb_decode (envelope[0])) * 2.0);
    // The table holds one turn in 256 steps, so 64 steps ahead turns sine into cosine. The mask
    // wraps the index: p = 200 gives 264 & 255 = 8.
    EXPECT_FLOAT_EQ (s1[u0], sine_table[(p + 64) & 255] * level0);
    EXPECT_FLOAT_EQ (s1[u0 + 1], sine_table[p] * level0);

    // Code 0 decodes to about 2.5e-26 rather than to zero, hence the tolerance below instead of an
    // exact comparison.
    std::vector<std::uint16_t> silent (32, 0);
    std::vector<float> quiet (n, 1.0f);
    PcgRandom r4;
    bands.noise_spectrum (r4, silent.data(), quiet.data(), 1.0);
    for (float v : quiet)
        EXPECT_NEAR (v, 0.0f, 1e-20f);
}

TEST (AlignedMalloc, Alignments)
{
    for (size_t alignment : { size_t (0), size_t (1), size_t (16), size_t (64), size_t (256) })
    {
        void* raw = nullptr;
        void* p = aligned_malloc (1000, alignment, &raw);
        ASSERT_NE (p, nullptr);
        // Requests below 64, including 0, still get 64-byte alignment.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % std::max<size_t> (alignment, 64), 0u) << alignment;
        EXPECT_GE (static_cast<char*> (p), static_cast<char*> (raw));
        std::memset (p, 0xAB, 1000);   // the whole size is usable
        // The aligned pointer may lie inside the block, so only raw may be passed to free.
        std::free (raw);
    }
    void* raw = nullptr;
    // 48 is no power of two, so rounding the address up with a bit mask would not be enough here.
    void* p = aligned_malloc (100, 48, &raw);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 48, 0u);
    std::memset (p, 0, 100);
    std::free (raw);
}
