/*
 * Checks the matrix's parameters from the host's side and from the matrix's side: identity and
 * order in the processor, conversion between text and value, and what a change does to the
 * matrices. Several matrices register with one tree, so a single set has to reach them all. Route
 * parameters act on whichever row "MM row" selects, which makes the order of sets part of the
 * tests. The last test follows the random source's rate from the parameters down to the number of
 * draws.
 */
#include "modulation/ModulationMatrix.h"
#include "modulation/ModulationMatrixParameters.h"

#include "ModulationTestSupport.h"
#include "support/GoldenParameterIds.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using quarn::Destinations;
using quarn::ModulationMatrix;
using quarn::Sources;

namespace
{
// Several matrices listening to one tree, as the voices do.
struct Matrices
{
    explicit Matrices (int count = 3)
    {
        for (int i = 0; i < count; ++i)
        {
            // Each matrix is allocated on its own, so its address stays the same after it has
            // registered with the tree, even when the vector grows.
            all.push_back (std::make_unique<ModulationMatrix>());
            all.back()->init_parameters (&tree.state, nullptr, "MM");
        }
    }

    void setSourcesEverywhere (const ModulationMatrix::SourceTable& table)
    {
        for (auto& m : all)
            m->setSources (table);
    }

    modulation_test::Tree tree;
    // Declared after tree, so the matrices are destroyed while the tree they registered with still
    // exists.
    std::vector<std::unique_ptr<ModulationMatrix>> all;
};

ModulationMatrix::SourceTable tableWithRoutes (int row, int count)
{
    ModulationMatrix::SourceTable t;
    ModulationMatrix::makeDefaultSources (t);
    // The default routes are removed first, so the number in a parameter such as "MM1 intensity"
    // is also the index of the route added here. Intensities rise by 0.1: route 0 has 0.1, route 1
    // has 0.2.
    t[(size_t) row].routes.clear();
    for (int i = 0; i < count; ++i)
        t[(size_t) row].routes.push_back ({ Destinations::morphVectorX, 0.1 * (i + 1), true, true });
    return t;
}
} // namespace

TEST (ModulationMatrixParameters, AreTheFirstInHostOrder)
{
    lumivane::test::ProcessorHarness h;
    const auto& golden = lumivane::test::goldenParameterIds();
    const auto params = h.processor->getParameters();
    // Stops the test before the loop below could index past the end of the list.
    ASSERT_GE (params.size(), 23);

    const auto ids = quarn::ModulationMatrixParameters::makeSpecs ("MM");
    for (int i = 0; i < 23; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        // Two references are compared: makeSpecs is the code's own list and would follow a renamed
        // id, while the golden list would not.
        EXPECT_EQ (p->getParameterID(), ids[(size_t) i].id) << i;
        EXPECT_EQ (p->getParameterID().toStdString(), golden[(size_t) i]) << i;
    }

    // Names, ranges and flags as the host sees them.
    auto& row = lumivane::test::param (*h.processor, "MM row");
    EXPECT_EQ (row.getName (64), "MM Row");
    EXPECT_FALSE (row.isAutomatable());
    EXPECT_EQ (lumivane::test::param (*h.processor, "MM0 enable").getName (64), "MM0 Enable 0");
    EXPECT_EQ (lumivane::test::param (*h.processor, "MM3 destination").getName (64), "MM3 Destination 3");
    EXPECT_EQ (lumivane::test::param (*h.processor, "MM2 cc").getName (64), "MM2 CC 2");
    // getDefaultValue is normalised to 0..1, so it is converted back before being compared with
    // the plain value 16.
    EXPECT_EQ (lumivane::test::param (*h.processor, "MM2 cc").convertFrom0to1 (lumivane::test::param (*h.processor, "MM2 cc").getDefaultValue()), 16.0f);
    EXPECT_EQ (lumivane::test::param (*h.processor, "MM freq").getName (64), "MM Rate");
    EXPECT_EQ (lumivane::test::param (*h.processor, "MM freq").getLabel(), "Hz");
    EXPECT_TRUE (lumivane::test::param (*h.processor, "MM freq").isAutomatable());
    EXPECT_TRUE (lumivane::test::param (*h.processor, "MM sync").isAutomatable());
    EXPECT_FALSE (lumivane::test::param (*h.processor, "MM4 intensity").isAutomatable());
}

TEST (ModulationMatrixParameters, TextsConvertBothWays)
{
    Matrices m (1);
    auto& t = m.tree;

    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };
    // plain is the parameter's own value, not always the number in the text: "MM freq" runs from 0
    // to 1 while its text is in Hz. Texts below its range, such as "0.1" and "-5", end at 0.
    const Case reads[] = {
        { "MM freq", "1.03", 0.5f },      { "MM freq", "100", 1.0f },     { "MM freq", "0.1", 0.0f },
        { "MM freq", "0.1944172", 0.0f }, { "MM freq", "-5", 0.0f },      { "MM freq sync", "1/4.", 12.0f },
        { "MM freq sync", "2/1T", 0.0f }, { "MM sync", "On", 1.0f },      { "MM0 enable", "Off", 0.0f },
        { "MM1 destination", "VCA Pan", 40.0f }, { "MM1 destination", "Arp Expr", 62.0f }, { "MM2 intensity", "-0.25", -0.25f },
        { "MM row", "22.7", 22.0f },      { "MM3 cc", "74.00", 74.0f },
    };
    for (const auto& c : reads)
    {
        auto& p = t[c.id];
        // Text gives a normalised value, which then becomes a plain one, so both conversions are
        // tested. The tolerance covers rounded texts: "1.03" stands for a rate of about 1.028 Hz.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plain, 0.003f) << c.id << " '" << c.text << "'";
    }

    EXPECT_EQ (t["MM freq"].getText (t["MM freq"].convertTo0to1 (0.5f), 64), "1.03");
    EXPECT_EQ (t["MM freq"].getText (1.0f, 64), "100.00");
    EXPECT_EQ (t["MM freq sync"].getText (t["MM freq sync"].convertTo0to1 (12.0f), 64), "1/4.");
    EXPECT_EQ (t["MM1 destination"].getText (1.0f, 64), "Arp Expr") << "63 shows the last entry";
    EXPECT_EQ (t["MM0 intensity"].getText (t["MM0 intensity"].convertTo0to1 (0.5f), 64), "0.50");
    EXPECT_EQ (t["MM row"].getText (t["MM row"].convertTo0to1 (7.0f), 64), "7");
}

TEST (ModulationMatrixParameters, EditTheSelectedRowsRoutes)
{
    Matrices m;
    m.setSourcesEverywhere (tableWithRoutes (Sources::lfo3, 2));

    // Row 1 is selected after registration; it has no routes, so nothing changes.
    for (auto& matrix : m.all)
        EXPECT_EQ (matrix->getSelectedRow(), 1);

    m.tree.set ("MM row", 22.7f);
    for (auto& matrix : m.all)
        EXPECT_EQ (matrix->getSelectedRow(), 22);
    // Called directly, so the raw 21.7 reaches the matrix without passing through the parameter's
    // own range. Only this matrix changes; the next set on the tree brings all of them back to one
    // row.
    m.all[0]->handleParameterChange ("MM row", 21.7f);
    EXPECT_EQ (m.all[0]->getSelectedRow(), 21) << "the integer part";
    m.all[0]->handleParameterChange ("MM row", 99.0f);
    // A row above the range is held at the highest selectable one, 22.
    EXPECT_EQ (m.all[0]->getSelectedRow(), 22);

    // The row has to be set before the edits, because each edit goes to the row selected at that
    // moment.
    m.tree.set ("MM row", (float) Sources::lfo3);
    m.tree.set ("MM1 intensity", -0.75f);
    m.tree.set ("MM0 enable", 0.0f);
    m.tree.set ("MM2 intensity", 0.9f); // beyond the row's two routes: ignored
    m.tree.set ("MM4 enable", 0.0f);
    m.tree.set ("MM0 destination", 40.0f); // destinations change through the table only

    for (auto& matrix : m.all)
    {
        const auto routes = matrix->getSources()[Sources::lfo3].routes;
        ASSERT_EQ (routes.size(), 2u);
        EXPECT_FALSE (routes[0].enabled);
        EXPECT_TRUE (routes[1].enabled);
        EXPECT_NEAR (routes[1].mod_intensity, -0.75, 1e-6);
        // This intensity was not edited, so the double 0.1 from the table must still be there,
        // hence the tighter tolerance than for the value that came through a float parameter.
        EXPECT_NEAR (routes[0].mod_intensity, 0.1, 1e-9);
        EXPECT_EQ (routes[0].destination_index, Destinations::morphVectorX);

        // A disabled route is not evaluated.
        matrix->sources[Sources::lfo3] = 1.0;
        matrix->process (0);
        matrix->process (1);
        // Source 1.0 reads 126/127, made bipolar 0.98425, times -0.75 is about -0.738. Had the
        // disabled route counted, its 0.1 would have added about 0.098.
        EXPECT_NEAR (matrix->destinations[Destinations::morphVectorX], -0.75 * (2.0 * 126.0 / 127.0 - 1.0), 1e-6);
    }
}

TEST (ModulationMatrixParameters, RandomRateFollowsFreeRateSyncAndTempo)
{
    Matrices m (2);
    for (auto& matrix : m.all)
        EXPECT_NEAR (matrix->getRandomRate(), 1.028, 0.001);

    m.tree.set ("MM freq", 1.0f);
    EXPECT_NEAR (m.all[0]->getRandomRate(), 100.0, 0.01);
    m.tree.set ("MM freq", 0.0f);
    EXPECT_NEAR (m.all[1]->getRandomRate(), 0.2014, 0.0001);

    m.tree.set ("MM freq sync", 10.0f); // "1/4"
    m.tree.set ("MM sync", 1.0f);
    // A quarter note at 120 beats per minute comes twice a second. No tempo has been set yet, so
    // this also pins the default of 120.
    EXPECT_DOUBLE_EQ (m.all[0]->getRandomRate(), 2.0);
    m.all[0]->setTempo (90.0);
    // Tempo belongs to the single matrix, unlike the parameters: 90 / 60 = 1.5 here, while the
    // other matrix stays at 120. That is why the dotted quarter below gives 1.5 x 2/3 = 1 for one
    // and 2 x 2/3 = 4/3 for the other.
    EXPECT_DOUBLE_EQ (m.all[0]->getRandomRate(), 1.5);
    m.tree.set ("MM freq sync", 12.0f); // "1/4."
    EXPECT_DOUBLE_EQ (m.all[0]->getRandomRate(), 1.0);
    EXPECT_DOUBLE_EQ (m.all[1]->getRandomRate(), 4.0 / 3.0);

    m.tree.set ("MM sync", 0.0f);
    // Turning sync off brings back the free rate set before it, at position 0.
    EXPECT_NEAR (m.all[1]->getRandomRate(), 0.2014, 0.0001);

    // At 100 Hz and 48 kHz a new value every 480 samples.
    m.tree.set ("MM freq", 1.0f);
    auto& matrix = *m.all[0];
    matrix.prepare (48000.0, 256);
    int draws = 0;
    double last = matrix.sources[Sources::random];
    for (int i = 0; i < 4800; ++i)
    {
        // Pass 0 advances the random source by one sample, so 4800 calls at one draw per 480
        // samples give about 10 changes.
        matrix.process (0);
        if (matrix.sources[Sources::random] != last)
            ++draws;
        last = matrix.sources[Sources::random];
    }
    EXPECT_NEAR (draws, 10, 1);
}
