#include "EncoderTestSupport.h"

#include "sources/encoder/EncodeSample.h"
#include "spectral/Utils.h"
#include "support/EncoderSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

using namespace VedudIzura;
using namespace encoder_test;
namespace signals = lumivane::signals;

namespace
{
bool allFinite (const Audio& model)
{
    for (const float v : model.original_samples)
        if (! std::isfinite (v))
            return false;
    return std::isfinite (model.original_samples_norm_db) && std::isfinite (model.fundamental_freq);
}
} // namespace

// A written set holds one wave named as asked: the root note, channel 0, all velocities, no
// path, and its model with the frame set-up of the note's frequency.
TEST (EncodeSample, WritesOneWaveSet)
{
    Encoding e;
    e.samples = signals::sawtooth (261.63, 10, 0.3, 0.5, 44100);
    e.note = 60;
    e.name = "Ünïcode Saw";
    testing::internal::CaptureStdout();
    ASSERT_EQ (e.run(), EncodeResult::Written);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");   // nothing without Auto Pitch
    EXPECT_EQ (e.note, 60);
    EXPECT_EQ (e.volume, 12345.0f);   // untouched without Normalize

    const auto set = e.load();
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->name, e.name);
    EXPECT_EQ (set->short_name, e.name);
    ASSERT_EQ (set->waves.size(), 1u);
    const auto& wave = set->waves[0];
    EXPECT_EQ (wave.midi_note, 60);
    EXPECT_EQ (wave.channel, 0);
    EXPECT_EQ (wave.velocity_range_min, 0);
    EXPECT_EQ (wave.velocity_range_max, 127);
    EXPECT_EQ (wave.path, "");
    const auto& model = *wave.audio;
    EXPECT_NEAR (model.fundamental_freq, 261.63, 0.005);
    EXPECT_EQ (model.mix_freq, 44100.0f);
    EXPECT_EQ (model.original_samples.size(), e.samples.size());
    EXPECT_GT (model.contents.size(), 40u);
    for (const auto& frame : model.contents)
    {
        ASSERT_EQ (frame.noise.size(), 32u);
        ASSERT_EQ (frame.phases.size(), frame.freqs.size());
        ASSERT_TRUE (std::is_sorted (frame.freqs.begin(), frame.freqs.end()));
    }

    // Without a root note in range the analysis assumes A4.
    for (const int note : { -1, 128, 1000 })
    {
        Encoding a4;
        a4.samples = e.samples;
        a4.note = note;
        ASSERT_EQ (a4.run(), EncodeResult::Written);
        EXPECT_EQ (a4.note, 69);
        EXPECT_EQ (modelOf (*a4.load()).fundamental_freq, 440.0f);
    }
}

// Markers become frame positions after the leading padding (a marker at sample 0 is frame 3 at
// 44.1 kHz and 440 Hz), clamped to the frames; the sample positions stay as they were given. An
// empty sample still has its padding's four frames.
TEST (EncodeSample, MarkersBecomeFrames)
{
    struct Case
    {
        size_t length;
        int start, end, loopType, loopStart, loopEnd;
        int frameStart, frameEnd, frameLoopType, frameLoopStart, frameLoopEnd;
    };
    // 44100 samples: 1543 padding + 44100 values, 45643 / 441 -> 104 frames (0 .. 103).
    const Case cases[] = {
        { 44100, 0, 44100, 1, 4410, 39690, 3, 103, 1, 13, 93 },
        { 44100, 441, 22050, 2, 4410, 39690, 4, 53, 2, 13, 93 },
        { 44100, 0, 100000, 1, 100000, 200000, 3, 103, 0, 103, 101 },   // both clamped: end before start
        { 44100, 0, 44100, 1, 39690, 4410, 3, 103, 0, 93, 13 },        // reversed markers
        { 44100, 0, 44100, 0, 4410, 39690, 3, 103, 0, 13, 93 },        // no loop, positions kept
        { 44100, 0, 44100, 1, -1, 39690, 3, 103, 0, 3, 93 },           // no loop start
        { 44100, 0, 44100, 1, -44100, 39690, 3, 103, 0, 0, 93 },       // a marker before the padding
        { 0, 0, 0, 1, 0, 0, 3, 3, 0, 3, 1 },                           // four frames, the loop inverted
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " " << c.start << " " << c.end << " loop " << c.loopType << " "
                                         << c.loopStart << " " << c.loopEnd);
        Encoding e;
        e.samples = signals::sine (440, 0.3, (double) c.length / 44100, 44100);
        e.start = c.start;
        e.end = c.end;
        e.loopType = c.loopType;
        e.loopStart = c.loopStart;
        e.loopEnd = c.loopEnd;
        ASSERT_EQ (e.run(), EncodeResult::Written);
        const auto set = e.load();
        ASSERT_NE (set, nullptr);
        const auto& model = modelOf (*set);
        EXPECT_EQ (model.zero_values_at_start, 1543);
        if (c.length == 0)
            EXPECT_EQ (model.contents.size(), 4u);
        EXPECT_EQ (model.start, c.frameStart);
        EXPECT_EQ (model.end, c.frameEnd);
        EXPECT_EQ (model.loop_type, c.frameLoopType);
        EXPECT_EQ (model.loop_start, c.frameLoopStart);
        EXPECT_EQ (model.loop_end, c.frameLoopEnd);
        EXPECT_EQ (model.original_start, c.start);
        EXPECT_EQ (model.original_end, c.end);
        EXPECT_EQ (model.original_loop_start, c.loopStart);
        EXPECT_EQ (model.original_loop_end, c.loopEnd);
    }
}

// Normalize: the level reaches the caller and the model; a second encoding gives the same file.
TEST (EncodeSample, NormalizeReportsTheVolume)
{
    Encoding e;
    e.samples = signals::sine (440, 0.05, 1.0, 44100);
    e.normalize = true;
    ASSERT_EQ (e.run(), EncodeResult::Written);
    const auto set = e.load();
    ASSERT_NE (set, nullptr);
    const auto& model = modelOf (*set);
    EXPECT_EQ (e.volume, model.original_samples_norm_db);
    EXPECT_GT (e.volume, 10.0f);   // a quiet sine is raised

    Encoding again = e;
    again.path = scratchPath ("again.smset");
    ASSERT_EQ (again.run(), EncodeResult::Written);
    EXPECT_EQ (bytesOf (e.path), bytesOf (again.path));
}

// Input the encoder refuses fails at once and writes nothing.
TEST (EncodeSample, RefusedInput)
{
    struct Case
    {
        float rate;
        int channels;
    };
    for (const auto& c : { Case { 0.0f, 1 }, Case { 7999.0f, 1 }, Case { NAN, 1 }, Case { INFINITY, 1 }, Case { 400000.0f, 1 },
                           Case { -44100.0f, 1 }, Case { 44100.0f, 0 }, Case { 44100.0f, -2 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        Encoding e;
        e.samples = signals::sine (440, 0.3, 1.0, 44100);
        e.rate = c.rate;
        e.channels = c.channels;
        e.autoPitch = true;
        e.normalize = true;
        e.note = 50;
        e.path = scratchPath ("refused.smset");
        const auto began = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_EQ (e.run(), EncodeResult::Failed);
        EXPECT_NE (testing::internal::GetCapturedStderr().find ("error: can't encode"), std::string::npos);
        EXPECT_LT (std::chrono::steady_clock::now() - began, std::chrono::milliseconds (50));
        EXPECT_FALSE (juce::File (e.path).exists());
        EXPECT_EQ (e.note, 50);
        EXPECT_EQ (e.volume, 12345.0f);
    }
    // The ends of the range are taken.
    for (const float rate : { 8000.0f, 384000.0f })
    {
        Encoding e;
        e.samples = signals::sine (440, 0.3, 0.1, rate);
        e.rate = rate;
        EXPECT_EQ (e.run(), EncodeResult::Written) << rate;
    }
}

// A cancel during the detection: note -1, nothing written, the volume untouched, and the run ends
// at the first check, before any analysis. A cancel later, in the analysis: the note of the
// detection, nothing written.
TEST (EncodeSample, Cancel)
{
    Encoding e;
    e.samples = signals::sine (440, 0.3, 1.0, 44100);
    e.autoPitch = true;
    e.normalize = true;
    int asked = 0;
    e.cancel = [&] { ++asked; return true; };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ (e.run(), EncodeResult::Cancelled);
    EXPECT_EQ (testing::internal::GetCapturedStderr().find ("pitch detection failed"), std::string::npos)
        << "a stopped detection has not failed";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (e.note, -1);
    EXPECT_EQ (e.volume, 12345.0f);
    EXPECT_FALSE (juce::File (e.path).exists());

    // Count the checks of a whole run, then stop at each stage boundary in turn.
    int checks = 0;
    Encoding counted;
    counted.samples = e.samples;
    counted.path = scratchPath ("counted.smset");
    counted.cancel = [&] { ++checks; return false; };
    ASSERT_EQ (counted.run(), EncodeResult::Written);
    ASSERT_GT (checks, 10);
    for (const int stop : { 1, checks / 2, checks })
    {
        int calls = 0;
        Encoding later;
        later.samples = e.samples;
        later.path = scratchPath ("later.smset");
        later.cancel = [&] { return ++calls >= stop; };
        EXPECT_EQ (later.run(), EncodeResult::Cancelled) << stop;
        EXPECT_EQ (later.note, 69);
        EXPECT_FALSE (juce::File (later.path).exists());
    }
}

// Non-finite samples are read as silence: the model stays finite and loads.
TEST (EncodeSample, NonFiniteSamples)
{
    Encoding e;
    e.samples = signals::sine (440, 0.3, 0.5, 44100);
    for (size_t i = 0; i < e.samples.size(); i += 97)
        e.samples[i] = i % 2 ? NAN : (i % 3 ? INFINITY : -INFINITY);
    e.normalize = true;
    e.autoPitch = true;
    testing::internal::CaptureStdout();
    ASSERT_EQ (e.run(), EncodeResult::Written);
    testing::internal::GetCapturedStdout();
    EXPECT_GE (e.note, -1);
    EXPECT_LE (e.note, 127);
    EXPECT_TRUE (std::isfinite (e.volume));
    const auto set = e.load();
    ASSERT_NE (set, nullptr);
    EXPECT_TRUE (allFinite (modelOf (*set)));
    EXPECT_EQ (modelOf (*set).original_samples[97], 0.0f);
}

// Channels: the analysis takes channel 0 of interleaved frames.
TEST (EncodeSample, TakesTheFirstChannel)
{
    const auto left = signals::sine (440, 0.3, 0.5, 44100);
    const auto right = signals::sine (1500, 0.3, 0.5, 44100);
    Encoding e;
    for (size_t i = 0; i < left.size(); ++i)
    {
        e.samples.push_back (left[i]);
        e.samples.push_back (right[i]);
    }
    e.channels = 2;
    ASSERT_EQ (e.run(), EncodeResult::Written);
    const auto set = e.load();
    ASSERT_NE (set, nullptr);
    const auto& model = modelOf (*set);
    EXPECT_EQ (model.original_samples, left);
    const auto& middle = model.contents[model.contents.size() / 2];
    ASSERT_FALSE (middle.freqs.empty());
    for (const auto code : middle.freqs)
        EXPECT_NEAR (ifreq_decode (code), 1.0, 0.01);
}

// A target that cannot be written fails and leaves what was there: a read-only file (whoever
// runs the encoder), a folder in its place, a folder that does not exist.
TEST (EncodeSample, FailedSaveKeepsTheOlderFile)
{
    Encoding first;
    first.samples = signals::sine (440, 0.3, 0.3, 44100);
    first.path = scratchPath ("kept.smset");
    ASSERT_EQ (first.run(), EncodeResult::Written);
    const auto before = bytesOf (first.path);
    namespace fs = std::filesystem;
    fs::permissions (first.path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    Encoding second;
    second.samples = signals::sine (880, 0.3, 0.3, 44100);
    second.path = first.path;
    testing::internal::CaptureStderr();
    EXPECT_EQ (second.run(), EncodeResult::Failed);
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("read-only"), std::string::npos);
    EXPECT_EQ (bytesOf (first.path), before);
    fs::permissions (first.path, fs::perms::owner_write, fs::perm_options::add);

    const auto folder = scratchFolder().getChildFile ("a folder.smset");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& path : { folder.getFullPathName().toStdString(), scratchPath ("missing/x.smset") })
    {
        Encoding e;
        e.samples = second.samples;
        e.path = path;
        testing::internal::CaptureStderr();
        EXPECT_EQ (e.run(), EncodeResult::Failed) << path;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
