// Several instances of the plug-in in one process, as a host runs a song with the instrument on
// more than one track. The source lists are the process's: whatever rebuilds them leaves every
// instance on the sources it plays, under the names it shows and saves.

#include "HostSupport.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace lumivane::host;
using lumivane::test::amplitude_at;
using lumivane::test::db;
using lumivane::test::harmonic_db;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

juce::File userSources() { return juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_USER_ROOT", {})).getChildFile ("sources"); }
juce::File synthSource (const char* name) { return factoryRoot().getChildFile ("sources/Synth").getChildFile (name); }

// What an instance plays, told by the harmonics of a held A3: the sine has neither the second nor
// the third, the square the third alone (a third of the first), the saw both (a half, a third).
enum class Tone { sine, square, saw, other };

std::string nameOf (Tone tone)
{
    switch (tone)
    {
        case Tone::sine: return "sine";
        case Tone::square: return "square";
        case Tone::saw: return "saw";
        case Tone::other: break;
    }
    return "other";
}

Tone toneOf (juce::AudioPluginInstance& instance)
{
    instance.setNonRealtime (true);
    instance.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    std::vector<float> out;
    for (int block = 0; block < (int) (0.5 * rate / blockSize); ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        buffer.clear();
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
    buffer.clear();
    instance.processBlock (buffer, off);
    instance.releaseResources();

    const int from = (int) (0.2 * rate), to = (int) out.size();
    if (amplitude_at (out, from, to, 220.0, rate) < 0.01)
        return Tone::other;
    const double h2 = harmonic_db (out, from, to, 2, 220.0, rate), h3 = harmonic_db (out, from, to, 3, 220.0, rate);
    if (h2 < -30.0)
        return h3 < -30.0 ? Tone::sine : (std::abs (h3 - db (1.0 / 3)) < 3.0 ? Tone::square : Tone::other);
    return std::abs (h2 - db (1.0 / 2)) < 3.0 && std::abs (h3 - db (1.0 / 3)) < 3.0 ? Tone::saw : Tone::other;
}

juce::String slotText (juce::AudioPluginInstance& instance, const char* name)
{
    auto* slot = parameterNamed (instance, name);
    return slot != nullptr ? slot->getCurrentValueAsText() : juce::String();
}

// A state block of the instance's sound carrying a user source, as a project saved elsewhere
// stores one: every slot on it, the source's set inside.
juce::MemoryBlock stateCarrying (juce::AudioPluginInstance& instance, const juce::String& name, const juce::File& set)
{
    const auto entry = ("/sources/" + name).toStdString();
    auto document = documentOf (stateWith (instance, { { "model1", entry.c_str() }, { "model2", entry.c_str() },
                                                       { "model3", entry.c_str() }, { "model4", entry.c_str() } }));
    auto* models = document != nullptr ? document->getChildByName ("models") : nullptr;
    if (models == nullptr)
        return {};

    juce::ZipFile::Builder zip;
    zip.addFile (set, 9, name + ".smset");
    juce::MemoryOutputStream archive;
    if (! zip.writeToStream (archive, nullptr))
        return {};
    auto* model = models->createNewChildElement ("user_model");
    model->setAttribute ("name", name);
    model->addTextElement (archive.getMemoryBlock().toBase64Encoding());

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*document, state);
    return state;
}

struct SharedSourceListHostTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (installFactorySources());
        userSources().deleteRecursively();
        ASSERT_TRUE (userSources().createDirectory());
    }

    void TearDown() override { userSources().deleteRecursively(); }

    Host host;
};
} // namespace

// Instance A plays the user source "Mid" (the square's set) in slot B, the sine elsewhere. A
// second instance then changes the library or the lists. A's slots, its saved state and a fresh
// instance restored from that state name and play what they did, or the sine when A's source
// is gone.
TEST_F (SharedSourceListHostTest, EveryInstanceKeepsItsSourcesWhenTheProcessesListsAreRebuilt)
{
    using Instance = std::unique_ptr<juce::AudioPluginInstance>;
    struct Case
    {
        const char* what;
        std::function<void (Host&, Instance& second)> change;
        const char* slotB; // what A's slot B names afterwards
        Tone tone;
    };

    const auto aaa = [] { return synthSource ("Saw.smset").copyFileTo (userSources().getChildFile ("Aaa.smset")); };
    const Case cases[] = {
        { "a new user source sorting first, then a second instance",
          [&] (Host& h, Instance& second) {
              ASSERT_TRUE (aaa());
              second = h.create (rate, blockSize);
          },
          "/sources/Mid", Tone::square },
        { "a second instance restoring a state that carries a user source sorting first",
          [&] (Host& h, Instance& second) {
              second = h.create (rate, blockSize);
              ASSERT_NE (second, nullptr);
              const auto carried = stateCarrying (*second, "Aaa", synthSource ("Saw.smset"));
              ASSERT_GT (carried.getSize(), 8u);
              setComponentState (*second, carried);

              // The restored state plays and names the source it carries.
              EXPECT_TRUE (userSources().getChildFile ("Aaa.smset").existsAsFile());
              EXPECT_EQ (slotText (*second, "Source A"), "/sources/Aaa");
              EXPECT_EQ (stateValue (*second, "model4"), "/sources/Aaa");
              EXPECT_EQ (toneOf (*second), Tone::saw);
          },
          "/sources/Mid", Tone::square },
        { "A's source deleted, then a second instance",
          [&] (Host& h, Instance& second) {
              ASSERT_TRUE (aaa());
              ASSERT_TRUE (userSources().getChildFile ("Mid.smset").deleteFile());
              second = h.create (rate, blockSize);
          },
          "/Synth/Sine", Tone::sine },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        userSources().deleteRecursively();
        ASSERT_TRUE (userSources().createDirectory());
        ASSERT_TRUE (synthSource ("Square.smset").copyFileTo (userSources().getChildFile ("Mid.smset")));

        auto a = host.create (rate, blockSize);
        ASSERT_NE (a, nullptr);
        setComponentState (*a, stateWith (*a, { { "model1", "/Synth/Sine" }, { "model2", "/sources/Mid" }, { "model3", "/Synth/Sine" },
                                                { "model4", "/Synth/Sine" }, { "vector x", "0.00" }, { "vector y", "0.00" } }));
        ASSERT_EQ (slotText (*a, "Source B"), "/sources/Mid");
        ASSERT_EQ (toneOf (*a), Tone::square);
        auto* slotB = parameterNamed (*a, "Source B");
        ASSERT_NE (slotB, nullptr);
        const float before = slotB->getValue();

        Instance second;
        c.change (host, second);
        ASSERT_NE (second, nullptr);

        // Only the value the host sees moved: A's slot B sits at its source's new place.
        if (juce::String (c.slotB) == "/sources/Mid")
            EXPECT_NE (slotB->getValue(), before);
        for (const char* name : { "Source A", "Source C", "Source D" })
            EXPECT_EQ (slotText (*a, name), "/Synth/Sine") << name;
        EXPECT_EQ (slotText (*a, "Source B"), juce::String (c.slotB));
        EXPECT_EQ (stateValue (*a, "model2"), juce::String (c.slotB));
        EXPECT_EQ (nameOf (toneOf (*a)), nameOf (c.tone));

        // A change of the morph mode loads every slot again from its index.
        auto* morph = parameterNamed (*a, "Morph Linear");
        ASSERT_NE (morph, nullptr);
        const float mode = morph->getValue();
        morph->setValueNotifyingHost (0.0f);
        morph->setValueNotifyingHost (mode);
        EXPECT_EQ (nameOf (toneOf (*a)), nameOf (c.tone)) << "after the morph mode changed";

        // The project reopened: a fresh instance restored from A's state.
        auto reopened = host.create (rate, blockSize);
        ASSERT_NE (reopened, nullptr);
        setComponentState (*reopened, componentState (*a));
        EXPECT_EQ (slotText (*reopened, "Source B"), juce::String (c.slotB));
        EXPECT_EQ (nameOf (toneOf (*reopened)), nameOf (c.tone)) << "restored from A's state";
    }
}
