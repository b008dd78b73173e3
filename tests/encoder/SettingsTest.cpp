/*
 * Checks what the encoder settings derive from a sample rate and a fundamental, then the window
 * builder and the parameter lookups. The geometry and window tests get their settings from one
 * helper, which runs setup on an empty sample, so the expected sizes depend on no audio. The
 * lookup test skips setup and starts from default-constructed settings. Messages are part of what
 * is checked: the window builder reports on stdout, the lookups on stderr.
 */
#include "sources/encoder/EncoderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VedudIzura;

namespace
{
EncoderSettings setUp (float rate, double fundamental)
{
    const std::vector<float> none;
    const SampleData input (none, 1, rate, 16);
    EncoderSettings settings;
    settings.setup (input, fundamental);
    return settings;
}
} // namespace

// Frame size (always odd), step and block follow from the rate and the fundamental, with the
// 40 ms floor above 100 Hz.
TEST (EncoderSettings, FrameGeometry)
{
    struct Case
    {
        float rate;
        double fundamental;
        std::uint64_t frameSize, frameStep, blockSize;
    };
    // 40 ms at 44100 Hz is 1764 samples, kept odd as 1763; the step is a quarter of 1764, 441. At
    // 55 Hz four periods are longer: 4 * 44100 / 55 = 3207.3, giving 3207 and a step of 801. Each
    // block is the next power of two above the frame.
    const Case cases[] = {
        { 44100.0f, 440.0, 1763, 441, 2048 },
        { 48000.0f, 440.0, 1919, 480, 2048 },
        { 96000.0f, 440.0, 3839, 960, 4096 },
        { 44100.0f, 55.0, 3207, 801, 4096 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz at " << c.fundamental << " Hz");
        const auto s = setUp (c.rate, c.fundamental);
        EXPECT_EQ (s.frame_size, c.frameSize);
        EXPECT_EQ (s.frame_step, c.frameStep);
        EXPECT_EQ (s.block_size, c.blockSize);
        EXPECT_EQ (s.zeropad, 4);
        EXPECT_EQ (s.mix_freq, c.rate);
        EXPECT_FLOAT_EQ (s.frame_step_ms, (float) c.frameStep * 1000.0f / c.rate);
        EXPECT_EQ (s.window.size(), c.blockSize);
    }
    const auto s = setUp (44100.0f, 440.0);
    EXPECT_FLOAT_EQ (s.frame_step_ms, 10.0f);
    // The odd frame gives 1763 / 44.1 = 39.977 ms, not the full 40.
    EXPECT_NEAR (s.frame_size_ms, 39.977, 0.001);
}

// The windows are 0 at both ends of the frame, 1 (Hann) in its middle and 0 past it.
TEST (EncoderSettings, Windows)
{
    const auto s = setUp (44100.0f, 440.0);
    // An odd size has one centre sample: index 881 of 1763, with 881 on each side.
    const auto middle = (s.frame_size - 1) / 2;
    EXPECT_EQ (s.window[0], 0.0f);
    EXPECT_EQ (s.window[s.frame_size - 1], 0.0f);
    EXPECT_EQ (s.window[middle], 1.0f);
    for (auto i = s.frame_size; i < s.block_size; ++i)
        ASSERT_EQ (s.window[i], 0.0f) << i;
    // Exact equality, so both halves must round alike.
    for (std::uint64_t i = 0; i < middle; ++i)
        ASSERT_EQ (s.window[i], s.window[s.frame_size - 1 - i]) << i;

    // Hamming ends at 0.54 - 0.46 = 0.08, not at 0.
    const auto hamming = make_window ("hamming", s.frame_size, s.block_size);
    EXPECT_NEAR (hamming[0], 0.08f, 1e-6f);
    EXPECT_NEAR (hamming[middle], 1.0f, 1e-6f);
    const auto blackman = make_window ("blackman", s.frame_size, s.block_size);
    EXPECT_NEAR (blackman[0], 0.0f, 1e-6f);
    EXPECT_NEAR (blackman[middle], 1.0f, 1e-6f);

    testing::internal::CaptureStdout();
    // An unknown name still gives a full block, all zeros.
    const auto unknown = make_window ("triangle", 5, 8);
    const auto said = testing::internal::GetCapturedStdout();
    EXPECT_EQ (unknown, std::vector<float> (8, 0.0f));
    EXPECT_NE (said.find ("unsupported window type in config."), std::string::npos);
}

// Declared parameters hold no value (the caller's default applies, silently); undeclared ones
// say so.
TEST (EncoderSettings, ParameterLookups)
{
    const EncoderSettings s;
    double number = 7;
    std::string text = "kept";

    testing::internal::CaptureStderr();
    EXPECT_FALSE (s.get_number ("peak-width", number));
    EXPECT_FALSE (s.get_number ("min-frame-periods", number));
    EXPECT_FALSE (s.get_string ("window", text));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    // A failed lookup must leave the caller's variable alone, since it holds the default.
    EXPECT_EQ (number, 7);
    EXPECT_EQ (text, "kept");

    testing::internal::CaptureStderr();
    // Each name is declared for one type only, so asking for the other type counts as undeclared.
    EXPECT_FALSE (s.get_number ("window", number));
    EXPECT_FALSE (s.get_string ("peak-width", text));
    const auto said = testing::internal::GetCapturedStderr();
    EXPECT_NE (said.find ("error: encoder parameter 'window' was not defined"), std::string::npos);
    EXPECT_NE (said.find ("error: encoder parameter 'peak-width' was not defined"), std::string::npos);

    EncoderSettings stored;
    stored.numbers["min-frame-size"] = 80;
    EXPECT_TRUE (stored.get_number ("min-frame-size", number));
    EXPECT_EQ (number, 80);
}
