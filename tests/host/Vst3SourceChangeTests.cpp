// Source selection and the shared reverb settings as a host meets them through the built bundle:
// a restored state, a fresh instance and host automation, rendered at real-time pace and offline.

#include "HostSupport.h"
#include "support/ToneAnalysis.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace lumivane::host;
using lumivane::test::amplitude_at;
using lumivane::test::db;
using lumivane::test::harmonic_db;
using lumivane::test::rms;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// The value a source slot takes for a source of the library: the slots' range is 0 .. 65535 in
// steps of one, an index into the sorted source list.
float sourceValue (juce::AudioProcessorParameter& slot, const juce::String& source)
{
    for (int i = 0; i < 4096; ++i)
        if (slot.getText ((float) i / 65535.0f, 64) == source)
            return (float) i / 65535.0f;
    ADD_FAILURE() << "no source " << source;
    return 0.0f;
}

enum class Pace { realTime, offline };

// Called before every block with its index; it may set parameters, as a host's automation does.
using Automation = std::function<void (juce::AudioPluginInstance&, int block)>;

// Renders `seconds` through the instance with one note from the first sample, released at
// `noteSeconds`; returns the left output. Real-time pace sleeps until each block's time is due.
std::vector<float> render (juce::AudioPluginInstance& instance, Pace pace, double seconds, double noteSeconds, int note,
                           const Automation& automation = {})
{
    const int blocks = (int) std::ceil (seconds * rate / blockSize);
    const int noteOffSample = (int) (noteSeconds * rate);
    juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    std::vector<float> out;
    out.reserve ((size_t) (blocks * blockSize));

    const auto start = std::chrono::steady_clock::now();
    const auto blockTime = std::chrono::duration<double> (blockSize / rate);
    for (int block = 0; block < blocks; ++block)
    {
        if (automation)
            automation (instance, block);

        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        const int first = block * blockSize;
        if (noteOffSample >= first && noteOffSample < first + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), noteOffSample - first);

        buffer.clear();
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

        if (pace == Pace::realTime)
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime * (block + 1)));
    }
    return out;
}

// A fresh instance as a host creates and prepares it, offline or not.
std::unique_ptr<juce::AudioPluginInstance> preparedInstance (Host& host, Pace pace, const juce::MemoryBlock* state = nullptr)
{
    auto instance = host.create (rate, blockSize);
    if (instance == nullptr)
        return nullptr;
    instance->setNonRealtime (pace == Pace::offline);
    if (state != nullptr)
        setComponentState (*instance, *state);
    instance->prepareToPlay (rate, blockSize);
    return instance;
}

// A fresh instance's state document with some parameters' texts replaced.
juce::MemoryBlock stateWith (Host& host, std::initializer_list<std::pair<const char*, const char*>> values)
{
    auto fresh = host.create (rate, blockSize);
    return fresh != nullptr ? lumivane::host::stateWith (*fresh, values) : juce::MemoryBlock();
}

double secondHarmonicDb (const std::vector<float>& x, int from, int to, double fundamental)
{
    return harmonic_db (x, from, to, 2, fundamental, rate);
}

// Which source plays in x[end - 10 ms, end): a sine has no second harmonic, the saw one 6 dB
// below the first.
enum class Heard { sine, saw, neither };

Heard heardAt (const std::vector<float>& x, int end, double fundamental)
{
    const int from = end - (int) (0.010 * rate);
    if (from < 0 || end > (int) x.size())
        return Heard::neither;
    const double h2 = secondHarmonicDb (x, from, end, fundamental);
    return h2 < -30.0 ? Heard::sine : (h2 > -10.0 ? Heard::saw : Heard::neither);
}

// The factory sources in place before the fixture's host first loads the bundle.
struct FactoryLibrary
{
    FactoryLibrary() { EXPECT_TRUE (installFactorySources()); }
    ~FactoryLibrary() { installFactorySources(); }
};

struct SourceChangeHostTest : ::testing::Test, FactoryLibrary
{
    Host host;
};
} // namespace

// A state whose four slots name the sine, restored and played: a sine for the whole note, in
// every render, at real-time pace and offline, bit for bit the same; the state still names it.
TEST_F (SourceChangeHostTest, RestoredStatePlaysItsSourcesForTheWholeNoteOnEveryRun)
{
    const auto state = stateWith (host, { { "model1", "/Synth/Sine" }, { "model2", "/Synth/Sine" },
                                          { "model3", "/Synth/Sine" }, { "model4", "/Synth/Sine" } });
    ASSERT_GT (state.getSize(), 8u);

    std::vector<float> first;
    for (const auto pace : { Pace::realTime, Pace::offline })
    {
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE (testing::Message() << (pace == Pace::offline ? "offline" : "real time") << " run " << run);
            auto instance = preparedInstance (host, pace, &state);
            ASSERT_NE (instance, nullptr);
            const auto out = render (*instance, pace, 3.1, 3.0, 57);

            const int window = 2048, noteEnd = (int) (3.0 * rate);
            for (int from = 0; from + window <= noteEnd; from += window)
            {
                ASSERT_GT (rms (out, from, from + window), 0.01) << "at " << from / rate << " s";
                ASSERT_LT (secondHarmonicDb (out, from, from + window, 220.0), -40.0) << "at " << from / rate << " s";
            }
            for (const char* id : { "model1", "model2", "model3", "model4" })
                EXPECT_EQ (stateValue (*instance, id), "/Synth/Sine") << id;

            if (first.empty())
                first = out;
            else
                ASSERT_TRUE (out == first) << "the render differs from the first one";
        }
    }
}

// A fresh instance plays the source its slots name from its first block: each factory source in
// turn is the first of the library, so every slot of a new instance names it.
TEST_F (SourceChangeHostTest, FreshInstancePlaysItsSlotsSourcesFromTheFirstBlock)
{
    struct Case
    {
        const char* file;
        double h2, h3; // dB below the first harmonic; below -40 means absent
    };
    const Case cases[] = {
        { "Sine.smset", -100.0, -100.0 },
        { "Saw.smset", db (1.0 / 2), db (1.0 / 3) },
        { "Square.smset", -100.0, db (1.0 / 3) },
        { "Triangle.smset", -100.0, db (1.0 / 9) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_TRUE (installFactorySources ({ c.file }));
        auto instance = preparedInstance (host, Pace::realTime);
        ASSERT_NE (instance, nullptr);
        const auto out = render (*instance, Pace::realTime, 0.05, 1.0, 57);

        const int end = (int) (0.05 * rate);
        const double h1 = amplitude_at (out, 0, end, 220.0, rate);
        ASSERT_GT (h1, 0.01);
        const double h2 = db (amplitude_at (out, 0, end, 440.0, rate) / h1);
        const double h3 = db (amplitude_at (out, 0, end, 660.0, rate) / h1);
        for (const auto& [measured, expected] : { std::pair { h2, c.h2 }, std::pair { h3, c.h3 } })
        {
            if (expected < -40.0)
                EXPECT_LT (measured, -40.0);
            else
                EXPECT_NEAR (measured, expected, 1.5);
        }
    }
}

// The host automates "Source A" between the saw and the sine every 200 ms for 4 s. At real-time
// pace each change is heard within 50 ms of the block it came with, in order; offline it is
// heard from that very block, and every offline render is the same.
TEST_F (SourceChangeHostTest, AutomatedSourceChangesAreHeardSoonInOrderAndOfflineAlwaysAlike)
{
    // "Vector Y" at 1 morphs to the slot of "Source A" alone.
    const auto state = stateWith (host, { { "model1", "/Synth/Sine" }, { "model2", "/Synth/Saw" }, { "model3", "/Synth/Saw" },
                                          { "model4", "/Synth/Saw" }, { "vector y", "1.00" } });
    const double seconds = 4.0, fundamental = 440.0;

    std::vector<float> firstOffline;
    for (const auto pace : { Pace::realTime, Pace::offline, Pace::offline, Pace::offline })
    {
        SCOPED_TRACE (pace == Pace::offline ? "offline" : "real time");
        auto instance = preparedInstance (host, pace, &state);
        ASSERT_NE (instance, nullptr);
        auto* model1 = parameterNamed (*instance, "Source A");
        ASSERT_NE (model1, nullptr);
        const float saw = sourceValue (*model1, "/Synth/Saw"), sine = sourceValue (*model1, "/Synth/Sine");

        // The block each change comes with, and the source it selects.
        std::vector<std::pair<int, Heard>> changes;
        const auto out = render (*instance, pace, seconds + 0.2, seconds + 0.2, 69, [&] (juce::AudioPluginInstance&, int block) {
            const int step = (int) (block * blockSize / rate / 0.2);
            if (step > (int) changes.size() && step * 0.2 < seconds)
            {
                const Heard next = step % 2 == 1 ? Heard::saw : Heard::sine;
                changes.emplace_back (block, next);
                model1->setValue (next == Heard::saw ? saw : sine);
            }
        });
        ASSERT_EQ (changes.size(), 19u);

        Heard before = Heard::sine;
        for (size_t i = 0; i < changes.size(); ++i)
        {
            const auto [block, expected] = changes[i];
            const int at = block * blockSize;
            const int next = i + 1 < changes.size() ? changes[i + 1].first * blockSize : (int) out.size();
            SCOPED_TRACE (testing::Message() << "change " << i << " at " << at / rate << " s");

            EXPECT_EQ (heardAt (out, at, fundamental), before) << "the change is heard before its block";

            // Offline the change is made for its own block: the voices' crossfade to the new
            // source is over 20 ms after its start, before the next block's would be.
            const int limit = at + (int) ((pace == Pace::offline ? 0.020 : 0.050) * rate);
            int heard = at;
            while (heard < limit && heardAt (out, heard, fundamental) != expected)
                heard += 22;
            EXPECT_EQ (heardAt (out, heard, fundamental), expected) << "not heard within " << (limit - at) / rate * 1000 << " ms";

            for (int end = limit; end <= next; end += 441)
                ASSERT_EQ (heardAt (out, end, fundamental), expected) << "at " << end / rate << " s";
            before = expected;
        }

        if (pace == Pace::offline)
        {
            if (firstOffline.empty())
                firstOffline = out;
            else
                EXPECT_TRUE (out == firstOffline) << "an offline render differs from the first one";
        }
    }
}

// Right after registration the Vuzo reverb holds the plate's mix and enable; with the Vuzo reverb
// selected and the plate's mix at 0.5 and low cut at 0, a short note leaves a Vuzo tail, whether
// the host sets them or a preset does.
TEST_F (SourceChangeHostTest, ThePlatesMixAndEnableReachTheVuzoReverb)
{
    {
        auto fresh = host.create (rate, blockSize);
        ASSERT_NE (fresh, nullptr);
        auto* mix = parameterNamed (*fresh, "MFX_SHM Mix");
        auto* enable = parameterNamed (*fresh, "MFX_SHM Enable");
        ASSERT_TRUE (mix != nullptr && enable != nullptr);
        EXPECT_EQ (mix->getValue(), 0.1015625f);
        EXPECT_EQ (enable->getValue(), 1.0f);
        EXPECT_EQ (stateValue (*fresh, "MFX_SHM mix"), "0.10");
        EXPECT_EQ (stateValue (*fresh, "MFX_SHM enable"), "On");
    }

    const auto tail = [] (const std::vector<float>& out) { return rms (out, (int) (0.6 * rate), (int) (1.2 * rate)); };

    auto fromHost = preparedInstance (host, Pace::offline);
    ASSERT_NE (fromHost, nullptr);
    const auto hostOut = render (*fromHost, Pace::offline, 1.2, 0.1, 57, [] (juce::AudioPluginInstance& instance, int block) {
        if (block == 0)
        {
            parameterNamed (instance, "MFX Reverb Type")->setValue (1.0f);
            parameterNamed (instance, "MFX_RVB Mix")->setValue (0.5f);
            parameterNamed (instance, "MFX_RVB Low Cut")->setValue (0.0f);
        }
    });
    EXPECT_GT (tail (hostOut), 1e-4) << "no Vuzo tail with the values set by the host";
    EXPECT_EQ (stateValue (*fromHost, "MFX_SHM mix"), "0.50");
    EXPECT_EQ (stateValue (*fromHost, "MFX_SHM enable"), "On");

    // The preset keeps the Vuzo reverb's own stored values (those of a fresh instance: 0.10, On).
    const auto preset = stateWith (host, { { "MFX reverb type", "1.00" }, { "MFX_RVB mix", "0.50" }, { "MFX_RVB lowcut", "0.00" } });
    auto fromPreset = preparedInstance (host, Pace::offline, &preset);
    ASSERT_NE (fromPreset, nullptr);
    const double presetTail = tail (render (*fromPreset, Pace::offline, 1.2, 0.1, 57));
    EXPECT_GT (presetTail, 1e-4) << "no Vuzo tail with the values of a preset";

    const auto off = stateWith (host, { { "MFX reverb type", "1.00" }, { "MFX_RVB mix", "0.50" }, { "MFX_RVB lowcut", "0.00" }, { "MFX_SHM enable", "Off" } });
    auto withoutVuzo = preparedInstance (host, Pace::offline, &off);
    ASSERT_NE (withoutVuzo, nullptr);
    const double noTail = tail (render (*withoutVuzo, Pace::offline, 1.2, 0.1, 57));
    // What is left of the note itself when the Vuzo reverb is off (its bypass passes it on).
    EXPECT_GT (tail (hostOut), 50 * noTail);
    EXPECT_GT (presetTail, 50 * noTail);
}
