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

// The mean frequency of the component near `expected` in x[from, to): the signal is shifted down
// by `expected` and summed in short windowed blocks, and the phase advance from block to block
// gives the offset. Unlike the strongest spectral peak, this reads a vibrato at its centre.
double meanFrequencyNear (const std::vector<float>& x, int from, int to, double expected, double rate)
{
    // Twenty periods a block: the neighbouring harmonics fall outside, and offsets up to about 40
    // cents advance less than half a cycle per block.
    const int block = (int) std::clamp (20.0 / expected * rate, 64.0, 0.05 * rate);
    double previous = 0.0, advance = 0.0;
    int blocks = 0;
    for (int start = from; start + block <= to; start += block, ++blocks)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < block; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * sound_test::pi * (i + 0.5) / block);
            const double phase = 2.0 * sound_test::pi * expected * (start + i) / rate;
            re += w * x[(size_t) (start + i)] * std::cos (phase);
            im -= w * x[(size_t) (start + i)] * std::sin (phase);
        }
        const double phase = std::atan2 (im, re);
        if (blocks > 0)
            advance += std::remainder (phase - previous, 2.0 * sound_test::pi);
        previous = phase;
    }
    return blocks > 1 ? expected + advance / (2.0 * sound_test::pi * (blocks - 1) * block / rate) : 0.0;
}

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
            render = renderHeld (h, { note }, 2.0, 0.0);
            lines = reports.take();
        }
        for (const auto& line : lines)
            EXPECT_FALSE (line.containsIgnoreCase ("fail") || line.contains ("value not found") || line.contains ("error")) << line;
        ASSERT_EQ (lumivane::test::param (*h.processor, "model1").getCurrentValueAsText(), text);

        const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const double found = meanFrequencyNear (render.left, (int) (0.4 * render.rate), (int) (1.9 * render.rate), expected, render.rate);
        EXPECT_LT (std::abs (centsBetween (found, expected)), 5.0) << found << " Hz for " << expected << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (All, FactorySource, ::testing::ValuesIn (sourceEntries()),
                          [] (const auto& instance) { return testName (instance.param); });
