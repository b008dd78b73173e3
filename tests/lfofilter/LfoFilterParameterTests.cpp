/*
 * Checks what the LFO and the filter register with the host's parameter tree and how those
 * parameters turn values into text and back. Each test builds its own TreeHost, lets one or more
 * objects register under a prefix, and then works through the tree by parameter id. Tests with two
 * objects on one prefix show that the second adds no parameters yet still follows changes made
 * through the host.
 */
#include "LfoFilterTestSupport.h"

#include "modulation/Filter.h"

#include <gtest/gtest.h>

using lfofilter_test::TreeHost;

namespace
{
// Range and default are in plain units, not in the normalised 0 to 1 form the host uses.
struct Expected
{
    const char* id;
    const char* name;
    const char* label;
    float start, end, interval, defaultValue;
};

// Compares the registered ids in order, so both a changed position and an extra parameter fail. A
// failed ASSERT only leaves this helper; the calling test carries on.
void expectParameters (TreeHost& host, std::initializer_list<Expected> expected)
{
    const auto ids = host.registeredIds();
    // Comes before the loop because ids is indexed once for each expected entry. It also shows
    // that a second object registered nothing new.
    ASSERT_EQ (ids.size(), (int) expected.size());
    int i = 0;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        EXPECT_EQ (ids[i++], e.id);
        auto* p = host.tree.getParameter (e.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getNormalisableRange().start, e.start);
        EXPECT_EQ (p->getNormalisableRange().end, e.end);
        EXPECT_EQ (p->getNormalisableRange().interval, e.interval);
        // The default is stored normalised and is converted back here, hence the comparison with a
        // rounding tolerance.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
    }
}

// The id must be registered, since the parameter is used without a null check. The 100 is the
// maximum text length.
juce::String textOf (TreeHost& host, const juce::String& id, float plain)
{
    auto* p = host.tree.getParameter (id);
    return p->getText (p->convertTo0to1 (plain), 100);
}

float plainOf (TreeHost& host, const juce::String& id, const juce::String& text)
{
    auto* p = host.tree.getParameter (id);
    return p->convertFrom0to1 (p->getValueForText (text));
}
} // namespace

TEST (LfoFilterParameters, LfoRegistersOnceAndEveryLfoListens)
{
    TreeHost host;
    quarn::ModulationMatrix matrix;
    quarn::Lfo first (0), second (0);
    first.init_parameters (&host.tree, nullptr, nullptr, "LFO1", 1);
    second.init_parameters (&host.tree, nullptr, nullptr, "LFO1", 1);

    expectParameters (host, {
        { "LFO1 freq", "LFO1 Rate", "Hz", 0.0f, 1.0f, 0.0078125f, 0.5f },
        { "LFO1 freq sync", "LFO1 Rate Sync", "", 0.0f, 17.0f, 1.0f, 0.0f },
        { "LFO1 sync", "LFO1 Sync", "", 0.0f, 1.0f, 1.0f, 0.0f },
        { "LFO1 reset", "LFO1 Reset", "", 0.0f, 1.0f, 1.0f, 0.0f },
    });

    // The synced rate only counts with sync on, so both parameters are set before the rate is
    // read.
    host.set ("LFO1 sync", 1.0f);
    host.set ("LFO1 freq sync", 8.0f); // "1/4T"
    host.set ("LFO1 reset", 1.0f);
    for (auto* lfo : { &first, &second })
    {
        lfo->setTempo (120.0);
        // At 120 bpm a quarter note lasts 0.5 s and its triplet two thirds of that, 1/3 s, which
        // gives 3 Hz.
        EXPECT_DOUBLE_EQ (lfo->getBaseRate(), 3.0);
        EXPECT_TRUE (lfo->resetsOnNote());
    }
}

TEST (LfoFilterParameters, LfoTexts)
{
    TreeHost host;
    quarn::Lfo lfo (0);
    lfo.init_parameters (&host.tree, nullptr, nullptr, "LFO2", 2);

    EXPECT_EQ (textOf (host, "LFO2 freq", 0.5f), "1.03");
    EXPECT_EQ (textOf (host, "LFO2 freq", 1.0f), "100.00");
    // The text is rounded to two decimals, so reading it back may miss the original value by up to
    // one interval, 1/128.
    EXPECT_NEAR (plainOf (host, "LFO2 freq", "1.03"), 0.5f, 0.0078125f);
    EXPECT_EQ (plainOf (host, "LFO2 freq", "0.1"), 0.0f); // below the formula's floor: the bottom
    EXPECT_EQ (textOf (host, "LFO2 freq sync", 0.0f), "2/1T");
    EXPECT_EQ (textOf (host, "LFO2 freq sync", 10.0f), "1/4");
    EXPECT_EQ (textOf (host, "LFO2 freq sync", 17.0f), "1/16.");
    EXPECT_EQ (plainOf (host, "LFO2 freq sync", "1/8"), 13.0f);
    EXPECT_EQ (textOf (host, "LFO2 sync", 1.0f), "On");
    EXPECT_EQ (plainOf (host, "LFO2 reset", "On"), 1.0f);
}

TEST (LfoFilterParameters, FilterRegistersOnceWithItsTexts)
{
    TreeHost host;
    quarn::Filter first, second;
    first.init_parameters (&host.tree, nullptr, "FLT1");
    second.init_parameters (&host.tree, nullptr, "FLT1");

    expectParameters (host, {
        { "FLT1 mode", "FLT1 Multi", "%", 0.0f, 1.0f, 0.0f, 0.0f },
        { "FLT1 bp", "FLT1 BP", "", 0.0f, 1.0f, 1.0f, 0.0f },
        { "FLT1 4pole", "FLT1 24dB", "", 0.0f, 1.0f, 1.0f, 0.0f },
        { "FLT1 cutoff", "FLT1 Cutoff", "Hz", 0.0f, 1.0f, 0.0f, 1.0f },
        { "FLT1 res", "FLT1 Res", "%", 0.0f, 1.0f, 0.0f, 0.0f },
    });

    EXPECT_EQ (textOf (host, "FLT1 cutoff", 0.5f), "632");
    EXPECT_EQ (textOf (host, "FLT1 cutoff", 0.0f), "20");
    EXPECT_NEAR (plainOf (host, "FLT1 cutoff", "1000"), 0.5663f, 1e-4f);
    EXPECT_NEAR (plainOf (host, "FLT1 cutoff", "19969"), 0.99978f, 1e-4f);
    EXPECT_EQ (textOf (host, "FLT1 mode", 0.5f), "0.50");
    // The number is taken as it stands: the percent sign is ignored and does not divide by 100.
    EXPECT_FLOAT_EQ (plainOf (host, "FLT1 res", "0.25 %"), 0.25f);
    EXPECT_EQ (textOf (host, "FLT1 bp", 1.0f), "On");
    EXPECT_EQ (plainOf (host, "FLT1 4pole", "On"), 1.0f);

    // Both filters follow the shared parameters.
    host.set ("FLT1 4pole", 1.0f);
    host.set ("FLT1 bp", 1.0f);
    EXPECT_TRUE (first.isFourPole());
    EXPECT_TRUE (second.isFourPole());
    EXPECT_TRUE (second.isBandPass());

    host.set ("FLT1 cutoff", 0.5f);
    // Only the second filter is prepared and run, which shows that the object that registered last
    // also receives the cutoff.
    second.prepare (48000.0, 64);
    float in[64] {}, out[64] {};
    second.process (in, out, 64);
    EXPECT_NEAR (second.getCutoffFrequency(), 632.5, 0.5);
}

// A stored text reads back to a value that shows the same text, so states and presets keep their
// cutoff however often they are saved and loaded.
TEST (LfoFilterParameters, CutoffTextsReadBackAsWritten)
{
    TreeHost host;
    quarn::Filter filter;
    filter.init_parameters (&host.tree, nullptr, "FLT1");

    for (int i = 0; i <= 1000; ++i)
    {
        const float value = (float) i / 1000.0f;
        const auto text = textOf (host, "FLT1 cutoff", value);
        const float back = plainOf (host, "FLT1 cutoff", text);
        // Texts are compared rather than values, because rounding to whole Hz loses precision on
        // the first write. For example 0.5 shows "632", which reads back as about 0.4999 and shows
        // "632" again.
        ASSERT_EQ (textOf (host, "FLT1 cutoff", back), text) << value;
    }
    EXPECT_EQ (textOf (host, "FLT1 cutoff", 1.0f), "20000");
    // The ends must come back exactly, so a fully open or closed cutoff does not drift, and a
    // negative frequency stops at the bottom.
    EXPECT_EQ (plainOf (host, "FLT1 cutoff", "20000"), 1.0f);
    EXPECT_EQ (plainOf (host, "FLT1 cutoff", "20"), 0.0f);
    EXPECT_EQ (plainOf (host, "FLT1 cutoff", "-5"), 0.0f);
}
