// The encoder's output kept as it was: three fixtures, each encoded with every option set on one
// thread and on eight, give the sets recorded in data/encodings.txt (the set file's SHA-256 and, per frame, the partial
// count and the sums of the frequency, level and noise codes, which show where a differing set
// differs); and the loop finder finds the loops recorded there for each fixture.
// DISABLED_WriteRecord writes the record anew from the code as it stands.
#include "EncoderTestSupport.h"

#include "sources/encoder/EncoderPool.h"
#include "sources/encoder/LoopPointFinder.h"
#include "sources/encoder/PitchDetection.h"
#include "spectral/Sha256.h"
#include "support/EncoderSignals.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace encoder_test;
namespace signals = lumivane::signals;

namespace
{
constexpr float rate = 48000.0f;

struct Fixture
{
    const char* name;
    int note;   // the root note without Auto Pitch
    std::vector<float> (*make)();
};

const Fixture fixtures[] = {
    { "harmonic", 57, [] { return signals::sawtooth (220, 12, 0.3, 0.5, rate); } },
    { "vibrato", 57, [] { return signals::vibrato_tone (220, 20, 0.25, 5.5, 0.01, 40, 0.5, rate); } },
    { "plucked", 64, [] { return signals::plucked (329.63, 16, 0.4, 3.0, 0.5, rate); } },
};

struct Options
{
    const char* name;
    bool autoPitch, normalize, loop;
};

const Options optionSets[] = {
    { "plain", false, false, false },
    { "pitch", true, false, false },
    { "normalize", false, true, false },
    { "pitch+normalize+loop", true, true, true },
};

// What an encoding gave, as the record keeps it.
struct Outcome
{
    std::string sha;
    int note = 0;
    float volume = 0;
    std::vector<std::string> frames;   // "count freqs mags noise" per frame
};

std::string frameSums (const VedudIzura::SpectralFrame& frame)
{
    std::uint64_t freqs = 0, mags = 0, noise = 0;
    for (auto c : frame.freqs)
        freqs += c;
    for (auto c : frame.mags)
        mags += c;
    for (auto c : frame.noise)
        noise += c;
    char line[96];
    std::snprintf (line, sizeof line, "%zu %" PRIu64 " %" PRIu64 " %" PRIu64, frame.freqs.size(), freqs, mags, noise);
    return line;
}

Outcome encode (const Fixture& fixture, const Options& options, VedudIzura::EncodingReuse* reuse = nullptr)
{
    Encoding e;
    e.reuse = reuse;
    e.samples = fixture.make();
    e.rate = rate;
    e.note = fixture.note;
    e.autoPitch = options.autoPitch;
    e.normalize = options.normalize;
    if (options.loop)
    {
        e.loopType = 1;
        e.loopStart = (int) e.samples.size() / 5;
        e.loopEnd = (int) e.samples.size() * 4 / 5;
    }
    e.path = scratchPath (juce::String (fixture.name) + " " + options.name + ".smset");

    Outcome out;
    testing::internal::CaptureStdout();
    const auto result = e.run();
    testing::internal::GetCapturedStdout();
    if (result != VedudIzura::EncodeResult::Written)
        return out;

    const auto bytes = bytesOf (e.path);
    out.sha = VedudIzura::sha256_hex (bytes.getData(), bytes.getSize());
    out.note = e.note;
    out.volume = options.normalize ? e.volume : 0.0f;
    if (const auto set = e.load())
        for (const auto& frame : modelOf (*set).contents)
            out.frames.push_back (frameSums (frame));
    return out;
}

std::string key (const Fixture& fixture, const Options& options)
{
    return std::string (fixture.name) + " " + options.name;
}

std::string recordPath()
{
    return std::string (LUMIVANE_TEST_SOURCE_DIR) + "/data/encodings.txt";
}

// The loops of a fixture, searched in all of it with short loops allowed, as "start end quality".
std::string loopsOf (const Fixture& fixture)
{
    const auto x = fixture.make();
    const std::vector<double> values (x.begin(), x.end());
    LoopPointFinder finder;
    finder.setMinLoopSeconds (0.05);
    finder.setMinSpacingSeconds (0.01);
    finder.setQualityLimit (40);
    std::vector<FoundLoop> loops;
    finder.findLoops (values.data(), (int) values.size(), 1, (int) rate, loops, false, 0, 100, {});
    std::string text = std::to_string (loops.size());
    for (const auto& loop : loops)
    {
        char entry[96];
        std::snprintf (entry, sizeof entry, " %d %d %.17g", loop.start, loop.end, loop.quality);
        text += entry;
    }
    return text;
}

// The record: "set <fixture> <options> <sha> <note> <volume> <frames>" and that many frame
// lines, "pitch <fixture> <detected note>" and "loops <fixture> <loopsOf>".
struct Record
{
    std::map<std::string, Outcome> sets;
    std::map<std::string, double> pitches;
    std::map<std::string, std::string> loops;
};

Record readRecord()
{
    Record record;
    std::ifstream in (recordPath());
    std::string word;
    while (in >> word)
    {
        if (word == "pitch")
        {
            std::string fixture;
            double note = 0;
            in >> fixture >> note;
            record.pitches[fixture] = note;
            continue;
        }
        if (word == "loops")
        {
            std::string fixture;
            in >> fixture >> std::ws;
            std::getline (in, record.loops[fixture]);
            continue;
        }
        std::string fixture, options;
        Outcome o;
        size_t frames = 0;
        in >> fixture >> options >> o.sha >> o.note >> o.volume >> frames;
        std::getline (in, word);
        for (size_t i = 0; i < frames && std::getline (in, word); ++i)
            o.frames.push_back (word);
        record.sets[fixture + " " + options] = o;
    }
    return record;
}

std::vector<std::uint64_t> numbers (const std::string& line)
{
    std::istringstream in (line);
    std::vector<std::uint64_t> v;
    std::uint64_t x = 0;
    while (in >> x)
        v.push_back (x);
    return v;
}

// Equal bytes, or else every frame with the same partial count and code sums that differ by no
// more than one code step per partial (per band for the noise).
void expectSameSet (const Outcome& got, const Outcome& want, const std::string& name)
{
    SCOPED_TRACE (name);
    ASSERT_FALSE (got.sha.empty()) << "not written";
    EXPECT_EQ (got.note, want.note);
    EXPECT_NEAR (got.volume, want.volume, 0.001);
    if (got.sha == want.sha)
        return;
    ASSERT_EQ (got.frames.size(), want.frames.size());
    for (size_t i = 0; i < got.frames.size(); ++i)
    {
        const auto g = numbers (got.frames[i]), w = numbers (want.frames[i]);
        ASSERT_EQ (g.size(), 4u);
        ASSERT_EQ (w.size(), 4u);
        ASSERT_EQ (g[0], w[0]) << "partials of frame " << i;
        for (size_t k = 1; k < 3; ++k)
            EXPECT_LE ((double) std::max (g[k], w[k]) - (double) std::min (g[k], w[k]), (double) g[0]) << "frame " << i << " sum " << k;
        EXPECT_LE ((double) std::max (g[3], w[3]) - (double) std::min (g[3], w[3]), 32.0) << "noise of frame " << i;
    }
}

double detected (const Fixture& fixture, int threads)
{
    const auto x = fixture.make();
    VedudIzura::EncoderPool pool (threads);
    return VedudIzura::detect_pitch (VedudIzura::SampleData (x, 1, rate, 16), {}, &pool);
}

// The encodings that follow use that many threads; the default again at the end of the scope.
struct EncoderThreads
{
    explicit EncoderThreads (int count) { VedudIzura::set_encoder_threads (count); }
    ~EncoderThreads() { VedudIzura::set_encoder_threads (0); }
};
} // namespace

TEST (SameSet, EveryFixtureAndOptionSet)
{
    const auto record = readRecord();
    ASSERT_EQ (record.sets.size(), std::size (fixtures) * std::size (optionSets)) << recordPath();
    for (const int threads : { 1, 8 })
    {
        SCOPED_TRACE (testing::Message() << threads << " threads");
        const EncoderThreads setting (threads);
        for (const auto& fixture : fixtures)
        {
            ASSERT_TRUE (record.pitches.count (fixture.name));
            ASSERT_TRUE (record.loops.count (fixture.name));
            EXPECT_EQ (loopsOf (fixture), record.loops.at (fixture.name)) << fixture.name;
            EXPECT_NEAR (detected (fixture, threads), record.pitches.at (fixture.name), 1e-9) << fixture.name;
            for (const auto& options : optionSets)
            {
                const auto name = key (fixture, options);
                expectSameSet (encode (fixture, options), record.sets.at (name), name);
            }
        }
    }
}

// Encodings of one sample in a row, each starting from what the one before left, write the
// sets whole encodings write: the option sets in turn, back and forth, with and without Auto
// Pitch; another root note or another sample is analysed anew.
TEST (SameSet, ReusedAnalysis)
{
    const auto record = readRecord();
    VedudIzura::EncodingReuse reuse;
    for (const auto& fixture : fixtures)
    {
        for (const int pass : { 0, 1 })
            for (const auto& options : optionSets)
            {
                const auto name = key (fixture, options);
                SCOPED_TRACE (testing::Message() << "pass " << pass);
                expectSameSet (encode (fixture, options, &reuse), record.sets.at (name), name);
                EXPECT_NE (reuse.frames, nullptr);
            }

        // Another root note: the frames of that note.
        Fixture other = fixture;
        other.note = fixture.note + 3;
        const auto fresh = encode (other, optionSets[0]);
        const auto reused = encode (other, optionSets[0], &reuse);
        EXPECT_EQ (reused.sha, fresh.sha) << fixture.name;
    }

    // Reused frames are not analysed again: the cancel check is asked once, before the model is
    // built. A stop asked for there: nothing written.
    Encoding e;
    e.samples = fixtures[0].make();
    e.rate = rate;
    e.note = fixtures[0].note;
    e.reuse = &reuse;
    ASSERT_EQ (e.run(), VedudIzura::EncodeResult::Written);
    int checks = 0;
    e.cancel = [&] { ++checks; return false; };
    ASSERT_EQ (e.run(), VedudIzura::EncodeResult::Written);
    EXPECT_EQ (checks, 1);
    e.path = scratchPath ("stopped.smset");
    e.cancel = [] { return true; };
    EXPECT_EQ (e.run(), VedudIzura::EncodeResult::Cancelled);
    EXPECT_FALSE (juce::File (e.path).exists());
}

TEST (SameSet, DISABLED_WriteRecord)
{
    const EncoderThreads setting (1);
    std::ofstream out (recordPath());
    for (const auto& fixture : fixtures)
    {
        char line[128];
        std::snprintf (line, sizeof line, "pitch %s %.17g\n", fixture.name, detected (fixture, 1));
        out << line << "loops " << fixture.name << " " << loopsOf (fixture) << "\n";
        for (const auto& options : optionSets)
        {
            const auto o = encode (fixture, options);
            ASSERT_FALSE (o.sha.empty());
            std::snprintf (line, sizeof line, " %d %.9g %zu\n", o.note, (double) o.volume, o.frames.size());
            out << "set " << key (fixture, options) << " " << o.sha << line;
            for (const auto& frame : o.frames)
                out << frame << "\n";
        }
    }
}
