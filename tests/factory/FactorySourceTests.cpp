// Every factory source, played by the engine, sounds at the note played, over three octaves.

#include "FactoryTestSupport.h"

#include "core/PresetDocument.h"

using namespace lumivane::factory_test;

namespace
{
std::vector<std::string> sourceEntries() { return archiveEntries ("sources/", ".smset"); }

// The root note a source was recorded at, as its set stores it.
int rootNoteOf (const juce::File& file)
{
    VedudIzura::WavSet set;
    if (! set.load_file (file.getFullPathName().toStdString()).ok() || set.waves.empty())
        return -1;
    return set.waves.front().midi_note;
}

double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

class FactorySource : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override { ensureInstalled(); }
};
} // namespace

TEST_P (FactorySource, PlaysEachNoteAtItsPitch)
{
    const auto entry = juce::String (GetParam());
    const auto file = quarn::ContentFolders::getFactoryRoot().getChildFile (entry);
    const auto text = "/" + entry.fromFirstOccurrenceOf ("sources/", false, false).upToLastOccurrenceOf (".smset", false, false);
    const int root = rootNoteOf (file);
    ASSERT_GE (root, 0) << entry;

    for (int note = root - 12; note <= root + 24; note += 12)
    {
        SCOPED_TRACE (note);
        lumivane::test::ProcessorHarness h;
        Render render;
        juce::StringArray lines;
        {
            Reports reports;
            h.processor->loadStateFromXml (*PresetDocument::parse (PresetDocument::initDocumentText()));
            for (const char* slot : { "model1", "model2", "model3", "model4" })
                lumivane::test::param (*h.processor, slot).setValueNotifyingHost (lumivane::test::param (*h.processor, slot).getValueForText (text));
            render = renderHeld (h, { note }, 1.2, 0.0);
            lines = reports.take();
        }
        for (const auto& line : lines)
            EXPECT_FALSE (line.containsIgnoreCase ("fail") || line.contains ("value not found") || line.contains ("error")) << line;
        ASSERT_EQ (lumivane::test::param (*h.processor, "model1").getCurrentValueAsText(), text);

        const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const int from = (int) (0.3 * render.rate), to = (int) (1.1 * render.rate);
        const double found = sound_test::peak_frequency (render.left, from, to, expected * std::pow (2.0, -0.6 / 12.0),
                                                         expected * std::pow (2.0, 0.6 / 12.0), render.rate);
        EXPECT_LT (std::abs (centsBetween (found, expected)), 5.0) << found << " Hz for " << expected << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (All, FactorySource, ::testing::ValuesIn (sourceEntries()),
                          [] (const auto& instance) { return testName (instance.param); });
