// Every factory preset loads cleanly, names sources that play, and sounds: neither silent nor
// clipping, and no two alike. "4 WAY VELLOR" travels between its four sources.

#include "FactoryTestSupport.h"

#include "core/Synth.h"
#include "core/SynthInstrument.h"
#include "core/VoiceManager.h"

using namespace lumivane::factory_test;

namespace
{
// Reads the archive rather than the installed tree, because the parameterised tests are listed
// before any SetUp has installed it.
std::vector<std::string> presetEntries() { return archiveEntries ("presets/", ".lumivane2preset"); }

std::unique_ptr<juce::XmlElement> documentOf (const juce::File& file) { return juce::parseXML (file); }

// The first match wins. An absent id gives an empty string, so a preset without "ARP enabled" is
// played as a chord.
juce::String paramText (const juce::XmlElement& document, const juce::String& id)
{
    for (auto* e : document.getChildWithTagNameIterator ("param"))
        if (e->getStringAttribute ("id") == id)
            return e->getStringAttribute ("value");
    return {};
}

// What a player does with the preset: a held chord, or a held note for the arpeggiator.
std::vector<int> playedNotes (const juce::XmlElement& document)
{
    return paramText (document, "ARP enabled") == "On" ? std::vector<int> { 60 } : std::vector<int> { 48, 55, 60, 64 };
}

// Returns the first offending line, or an empty string when there is none. "ignore" counts only at
// the start of a line, and only "fail" is matched in any case.
juce::String problemIn (const juce::StringArray& lines)
{
    for (const auto& line : lines)
        if (line.containsIgnoreCase ("fail") || line.startsWith ("ignore") || line.contains ("value not found") || line.contains ("error"))
            return line;
    return {};
}

class FactoryPreset : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { ensureInstalled(); }
};
} // namespace

TEST_P (FactoryPreset, LoadsCleanlyResolvesItsSourcesAndSounds)
{
    const auto file = factoryPreset (GetParam());
    const auto document = documentOf (file);
    ASSERT_NE (document, nullptr) << file.getFullPathName();

    lumivane::test::ProcessorHarness h;
    Render render;
    juce::StringArray lines;
    {
        // Rendering stays inside the capture, so complaints made while playing count as well as
        // those made while loading.
        Reports reports;
        h.processor->getPresetManager().loadPresetFile (file);
        render = renderHeld (h, playedNotes (*document), 2.5, 1.0);
        lines = reports.take();
    }

    EXPECT_EQ (problemIn (lines), "") << lines.joinIntoString ("\n");
    EXPECT_EQ (h.processor->getPresetManager().getCurrentPresetName(), file.getFileNameWithoutExtension());

    int sources = 0;
    for (int slot = 1; slot <= 4; ++slot)
    {
        const auto id = "model" + juce::String (slot);
        const auto named = paramText (*document, id);
        EXPECT_EQ (lumivane::test::param (*h.processor, id).getCurrentValueAsText(), named) << id;
        if (named != "empty")
        {
            ++sources;
            // Drops the leading slash to make the path relative: "/Keys/Soft" is looked up as
            // "Keys/Soft.smset".
            EXPECT_TRUE (quarn::ContentFolders::getFactorySourcesFolder().getChildFile (named.substring (1) + ".smset").existsAsFile()) << named;
        }
    }
    EXPECT_GT (sources, 0);

    // Must hold before the peak is judged, since comparisons with NaN say nothing about loudness.
    // The limits below are peaks of about 0.063 and 0.89.
    ASSERT_TRUE (render.finite());
    const double peakDb = sound_test::db (render.peak());
    EXPECT_GE (peakDb, -24.0);
    EXPECT_LE (peakDb, -1.0);
}

INSTANTIATE_TEST_SUITE_P (All, FactoryPreset, ::testing::ValuesIn (presetEntries()),
                          [] (const auto& instance) { return testName (instance.param); });

TEST (FactoryPresets, NoTwoRenderTheSameAudio)
{
    ensureInstalled();
    const auto entries = presetEntries();
    ASSERT_FALSE (entries.empty());

    std::vector<std::vector<float>> renders;
    for (const auto& entry : entries)
    {
        lumivane::test::ProcessorHarness h;
        const auto file = factoryPreset (entry);
        const auto document = documentOf (file);
        ASSERT_NE (document, nullptr);
        // Lives for one iteration only: its destructor ends the capture, and googletest allows
        // just one capture of each stream at a time.
        Reports quiet;
        h.processor->getPresetManager().loadPresetFile (file);
        // Equal hold times and no tail give renders of equal length, which the comparison relies
        // on when it indexes both by the size of the first.
        renders.push_back (renderHeld (h, playedNotes (*document), 1.5, 0.0).left);
    }

    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
        {
            // Energy of the difference over the energy of the louder sample at each position. A
            // plain gain change counts too: half the amplitude gives 0.5, about -6 dB, and passes,
            // while a factor of 0.97 gives 0.03, about -30.5 dB, and fails. The floor avoids 0/0
            // for two silent renders.
            double difference = 0.0, level = 0.0;
            for (size_t i = 0; i < renders[a].size(); ++i)
            {
                const double d = renders[a][i] - renders[b][i];
                difference += d * d;
                level += std::max (renders[a][i] * renders[a][i], renders[b][i] * renders[b][i]);
            }
            EXPECT_GT (sound_test::db (std::sqrt (difference / std::max (level, 1e-30))), -30.0) << entries[a] << " and " << entries[b];
        }
}

TEST (FactoryPresets, FourWayVellorTakesEachOfItsFourSourcesInTurn)
{
    ensureInstalled();
    lumivane::test::ProcessorHarness h;
    {
        Reports quiet;
        ASSERT_TRUE (h.processor->getPresetManager().loadPresetByName ("Sarvik", "4 WAY VELLOR"));
    }

    auto& voices = h.processor->getSynth().getInstrument().getVoiceManager();
    int loudest[4] = {};
    int counted = 0;
    renderHeld (h, { 60 }, 8.0, 0.0, [&] (int position) {
        // Skips the first quarter second. The callback runs before its block is processed, so the
        // levels read are those the previous block left.
        if (position < (int) (0.25 * h.sampleRate))
            return;
        float levels[4] = {};
        for (int v = 0; v < quarn::VoiceManager::numVoices; ++v)
            for (int k = 0; k < 4; ++k)
                levels[k] += voices.getVoice (v).getNodeLevel (k);
        // Levels are summed over all voices first, so it does not matter which voice took the
        // note. A tie goes to the lowest source.
        ++loudest[std::max_element (levels, levels + 4) - levels];
        ++counted;
    });

    // Each source must lead in at least a twentieth of the counted blocks: of 668 blocks, 33.
    for (int k = 0; k < 4; ++k)
        EXPECT_GE (loudest[k], counted / 20) << "source " << char ('A' + k) << " is the loudest in " << loudest[k] << " of " << counted << " blocks";
}
