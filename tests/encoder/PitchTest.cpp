#include "EncoderTestSupport.h"

#include "sources/encoder/PitchDetection.h"
#include "support/EncoderSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VedudIzura;
using namespace encoder_test;
namespace signals = lumivane::signals;

// The detected note of plain tones, one table.
TEST (PitchDetection, Tones)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        float rate;
        double note, tolerance;
    };
    const Case cases[] = {
        { "440 Hz sine", signals::sine (440, 0.5, 1.0, 44100), 44100.0f, 69.0, 0.05 },
        { "220 Hz sawtooth", signals::sawtooth (220, 40, 0.5, 1.0, 44100), 44100.0f, 57.0, 0.1 },
        { "110 Hz at 96 kHz", signals::sine (110, 0.5, 1.0, 96000), 96000.0f, 45.0, 0.1 },
        { "1 kHz sine at 8 kHz", signals::sine (1000, 0.5, 1.0, 8000), 8000.0f, 83.21, 0.1 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (detect_pitch (SampleData (c.samples, 1, c.rate, 16), {}), c.note, c.tolerance) << c.what;
}

// Nothing to estimate: silence, and a sample too short for the shortest analysis (5 ms and one
// sample) give -1; the driver then says so and stores note -1 with its root note's frame set-up.
TEST (PitchDetection, NothingToDetect)
{
    const float rate = 44100.0f;
    const auto window = (size_t) (rate * 0.005f) | 1;   // 221 values
    const std::vector<std::vector<float>> inputs = {
        std::vector<float> (44100, 0.0f),
        std::vector<float> (window, 0.5f),
        signals::sine (440, 0.5, (double) window / rate, rate),
        {},
    };
    for (const auto& samples : inputs)
    {
        SCOPED_TRACE (samples.size());
        EXPECT_EQ (detect_pitch (SampleData (samples, 1, rate, 16), {}), -1.0);

        Encoding e;
        e.samples = samples;
        e.autoPitch = true;
        e.note = 60;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ (e.run(), EncodeResult::Written);
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_NE (testing::internal::GetCapturedStderr().find ("pitch detection failed\n"), std::string::npos);
        EXPECT_EQ (out, "Detected midi note -1.00, rounded to -1, fundamental frequency 261.63.\n");
        EXPECT_EQ (e.note, -1);
        const auto set = e.load();
        ASSERT_NE (set, nullptr);
        EXPECT_EQ (set->waves.at (0).midi_note, -1);
        EXPECT_NEAR (modelOf (*set).fundamental_freq, 261.63, 0.01);
    }
    // One sample more than the window: there is a position to analyse.
    EXPECT_NEAR (detect_pitch (SampleData (signals::sine (440, 0.5, (double) (window + 1) / rate, rate), 1, rate, 16), {}), 69.0, 1.0);
}

// The stored note is the detection rounded and held to 0..127: a 13 kHz sine (note 127.6) is 127.
TEST (PitchDetection, StoredNoteIsClamped)
{
    Encoding e;
    e.samples = signals::sine (13000, 0.5, 0.5, 44100);
    e.autoPitch = true;
    testing::internal::CaptureStdout();
    ASSERT_EQ (e.run(), EncodeResult::Written);
    EXPECT_NE (testing::internal::GetCapturedStdout().find ("rounded to 127, fundamental frequency 12543.85"), std::string::npos);
    EXPECT_EQ (e.note, 127);
    const auto set = e.load();
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->waves.at (0).midi_note, 127);
    EXPECT_NEAR (modelOf (*set).fundamental_freq, 12543.85, 0.01);
}

// More channels are analysed one after another, as one longer signal.
TEST (PitchDetection, ChannelsAreAppended)
{
    const auto left = signals::sine (440, 0.5, 0.5, 44100);
    const auto right = signals::sawtooth (220, 20, 0.3, 0.5, 44100);
    std::vector<float> interleaved, appended = left;
    for (size_t i = 0; i < left.size(); ++i)
    {
        interleaved.push_back (left[i]);
        interleaved.push_back (right[i]);
    }
    appended.insert (appended.end(), right.begin(), right.end());
    EXPECT_EQ (detect_pitch (SampleData (interleaved, 2, 44100, 16), {}), estimate_note (SampleData (appended, 1, 44100, 16), {}));
}

// A cancel check answering true stops the detection with -1; one that never does changes nothing.
TEST (PitchDetection, Cancel)
{
    const SampleData input (signals::sine (440, 0.5, 1.0, 44100), 1, 44100, 16);
    int calls = 0;
    EXPECT_EQ (detect_pitch (input, [&] { return ++calls > 100; }), -1.0);
    EXPECT_EQ (calls, 101);
    EXPECT_EQ (detect_pitch (input, [] { return false; }), detect_pitch (input, {}));
}

// The per-position estimate finds the fundamental of a harmonic peak list, also when its own
// peak is the weakest, never one of its subharmonics, and nothing in an empty list.
TEST (PitchDetection, FrameFundamental)
{
    std::vector<SegmentPeak> peaks;
    for (int k = 1; k <= 8; ++k)
        peaks.push_back ({ 150.0 * k, 0.5 / k, 0.0 });
    EXPECT_NEAR (estimate_frame_fundamental (peaks).first, 150.0, 0.2);
    peaks[0].mag = 0.02;
    EXPECT_NEAR (estimate_frame_fundamental (peaks).first, 150.0, 0.2);
    EXPECT_EQ (estimate_frame_fundamental ({}), std::make_pair (-1.0, -1.0));
    EXPECT_NEAR (estimate_frame_fundamental ({ { 1234.0, 0.3, 0.0 } }).first, 1234.0, 0.8);

    // The segment peaks of a windowed sine: its frequency and amplitude.
    const auto x = signals::sine (1000, 0.25, 0.02, 48000, 0.5);
    std::vector<float> w (x.size());
    for (size_t j = 0; j < w.size(); ++j)
        w[j] = (float) (0.5 - 0.5 * std::cos (2 * signals::pi * (double) j / (double) w.size()));
    const auto found = find_segment_peaks (48000, x, w);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_NEAR (found[0].freq, 1000.0, 0.5);
    EXPECT_NEAR (found[0].mag, 0.25, 0.005);
}
