/*
 * Tests how the matrix turns source values into destination values, mostly without a parameter
 * tree. A table of rows, each with a curve and routes, is installed, source values are written to
 * sources, and the two passes of process fill destinations. Most sources are read through a
 * 128-entry lookup, whose top value after fitting is 126/127, so many expected results contain
 * that factor. Other tests cover the fitting of transform curves, tempo divisions and the random
 * source, whose state is shared by all matrices.
 */
#include "modulation/ModulationMatrix.h"

#include "ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using quarn::Destinations;
using quarn::ModulationMatrix;
using quarn::Sources;
using SegmentList = quarn::MultiSegmentEnvelopeGenerator::SegmentList;

namespace
{
// The order of the fields is destination, intensity and two flags; both flags are on for every
// route built here.
ModulationMatrix::ModRoute route (int destination, double intensity) { return { destination, intensity, true, true }; }

// A matrix with one row's routes replaced (the rest of the table as given).
void setRoutes (ModulationMatrix& m, ModulationMatrix::SourceTable table, int row, std::vector<ModulationMatrix::ModRoute> routes)
{
    // The table arrives by value, so the caller's copy keeps its own routes.
    table[(size_t) row].routes = std::move (routes);
    m.setSources (table);
}

// Rows without routes or segments. setSources gives such a row the identity curve, so a test that
// adds only routes still gets a straight lookup.
ModulationMatrix::SourceTable emptyTable() { return {}; }

void tick (ModulationMatrix& m)
{
    // Each pass fills its own range of destinations, so both are needed before an arbitrary
    // destination can be read. Pass 1 also clears what pass 0 filled, so a pass 0 destination has
    // to be read between the two.
    m.process (0);
    m.process (1);
}
} // namespace

TEST (ModulationMatrix, DefaultAmplitudeIsEnvelopeTimesVelocity)
{
    modulation_test::Tree tree;
    ModulationMatrix m;
    m.init_parameters (&tree.state, nullptr, "MM");

    // The table installed at registration is fitted as a loaded one is: every curve 127 steps
    // long, entry k = k / 127, with entry 127 repeating 126/127.
    m.sources[Sources::eg1] = 1.0;
    m.sources[Sources::velocity] = 127.0 / 127.0;
    tick (m);
    // The envelope adds 126/127 to the level and velocity multiplies it by another 126/127, giving
    // about 0.9843.
    EXPECT_NEAR (m.destinations[Destinations::vcaLevel], (126.0 / 127.0) * (126.0 / 127.0), 1e-6);

    // Handed back through setSources, nothing changes.
    ModulationMatrix::SourceTable defaults;
    ModulationMatrix::makeDefaultSources (defaults);
    m.setSources (defaults);
    tick (m);
    EXPECT_NEAR (m.destinations[Destinations::vcaLevel], (126.0 / 127.0) * (126.0 / 127.0), 1e-6);

    const auto& rows = m.getSources();
    EXPECT_FLOAT_EQ (rows[Sources::eg1].generator.lookup[63], 63.0f / 127.0f);
    EXPECT_FLOAT_EQ (rows[Sources::eg1].generator.lookup[127], 126.0f / 127.0f);
    // The identity has one segment, so it takes the whole fitted total of 127.
    EXPECT_EQ (rows[Sources::eg1].segments.front().lengthSamples, 127.0f);
    EXPECT_TRUE (rows[23].routes.empty());
    EXPECT_TRUE (rows[23].segments.size() == 1u) << "an empty row gets the identity";

    // The slide row's dead zones: 19 steps at the bottom, 21 at the top.
    EXPECT_EQ (defaults[Sources::slide].generator.lookup[18], 0.0f);
    EXPECT_EQ (defaults[Sources::slide].generator.lookup[19], 0.0f);
    // Entry 64 lies 64 - 19 = 45 steps into a rise of 87. Entry 19 is still 0 because the rise
    // begins with its start level. The three lengths 19 + 87 + 21 already add up to 127.
    EXPECT_NEAR (defaults[Sources::slide].generator.lookup[64], 45.0f / 87.0f, 1e-6f);
    EXPECT_EQ (defaults[Sources::slide].generator.lookup[127], 1.0f);
}

TEST (ModulationMatrix, RoutesAccumulatePerRule)
{
    struct Case
    {
        const char* name;
        int row;
        double value;
        std::vector<ModulationMatrix::ModRoute> routes;
        int destination;
        double expected;
    };

    // The highest value a fitted straight curve gives: 127 samples from 0 to 1 stop one step short
    // of 1.
    const double top = 126.0 / 127.0;
    // Traced for the LFO into pitch: source 1 reads 126/127, becomes 0.98425 as a bipolar value,
    // and three routes at 12 semitones each add up to about 35.4, as pitch has no clamp here.
    // Traced for the two mod wheel routes: 0.75 x 126/127 twice is about 1.49, which the clamp
    // brings down to 1. Pitch bend skips the lookup: 2 semitones at 0.5 give exactly 1.
    const Case cases[] = {
        { "pitch bend is semitones, no curve", Sources::pitchBend, 2.0, { route (Destinations::pitch, 0.5) }, Destinations::pitch, 1.0 },
        { "pitch bend into another destination, clamped", Sources::pitchBend, 2.0, { route (Destinations::vcaPan, 1.0) }, Destinations::vcaPan, 1.0 },
        { "three LFO routes to pitch pass 12 semitones", Sources::lfo1, 1.0,
          { route (Destinations::pitch, 1.0), route (Destinations::pitch, 1.0), route (Destinations::pitch, 1.0) },
          Destinations::pitch, 3.0 * 12.0 * (2.0 * top - 1.0) },
        { "two routes to one destination add, then clamp", Sources::modWheel, 1.0,
          { route (Destinations::filterCutoff, 0.75), route (Destinations::filterCutoff, 0.75) }, Destinations::filterCutoff, 1.0 },
        { "negative intensities clamp at -1", Sources::modWheel, 1.0,
          { route (Destinations::filterCutoff, -1.0), route (Destinations::filterCutoff, -1.0) }, Destinations::filterCutoff, -1.0 },
        { "LFO at -1 gives -1", Sources::lfo2, -1.0, { route (Destinations::morphVectorX, 1.0) }, Destinations::morphVectorX, -1.0 },
        { "LFO at +1 gives 2 x 126/127 - 1", Sources::lfo2, 1.0, { route (Destinations::morphVectorX, 1.0) }, Destinations::morphVectorX,
          2.0 * top - 1.0 },
        { "unipolar source into pan is made bipolar", Sources::modWheel, 0.0, { route (Destinations::vcaPan, 1.0) }, Destinations::vcaPan, -1.0 },
        { "MIDI note 60 reads entry 63", Sources::midiNote, 60.0, { route (Destinations::morphVectorY, 1.0) }, Destinations::morphVectorY,
          63.0 / 127.0 },
        { "MIDI note 124 reads the last entry", Sources::midiNote, 124.0, { route (Destinations::morphVectorY, 1.0) },
          Destinations::morphVectorY, top },
        { "MIDI note 127 reads the last entry", Sources::midiNote, 127.0, { route (Destinations::morphVectorY, 1.0) },
          Destinations::morphVectorY, top },
        { "MIDI note into pan is added as looked up", Sources::midiNote, 60.0, { route (Destinations::vcaPan, 1.0) }, Destinations::vcaPan,
          63.0 / 127.0 },
        { "pitch from a unipolar source is x 12", Sources::aftertouch, 1.0, { route (Destinations::pitch, 1.0) }, Destinations::pitch, 12.0 * top },
        { "velocity into an unfed destination stays 0", Sources::velocity, 1.0, { route (Destinations::distMix, 1.0) }, Destinations::distMix, 0.0 },
        { "NaN reads as 0", Sources::pitchBend, std::numeric_limits<double>::quiet_NaN(), { route (Destinations::pitch, 1.0) },
          Destinations::pitch, 0.0 },
        { "NaN from a curved row reads as 0", Sources::modWheel, std::numeric_limits<double>::quiet_NaN(),
          { route (Destinations::arpTune, std::numeric_limits<double>::quiet_NaN()) }, Destinations::arpTune, 0.0 },
        { "row 23 is never applied", Sources::spare, 1.0, { route (Destinations::vcaPan, 1.0) }, Destinations::vcaPan, 0.0 },
        { "destination 0 is never applied", Sources::pitchBend, 1.0, { route (Destinations::none, 1.0) }, Destinations::none, 0.0 },
    };

    for (const auto& c : cases)
    {
        // A new matrix per case, so no source value or route is carried over from the one before.
        ModulationMatrix m;
        setRoutes (m, emptyTable(), c.row, c.routes);
        m.sources[(size_t) c.row] = c.value;
        tick (m);
        EXPECT_NEAR (m.destinations[(size_t) c.destination], c.expected, 1e-6) << c.name;
    }
}

TEST (ModulationMatrix, VelocityScalesWhatEarlierRowsAdded)
{
    ModulationMatrix m;
    auto table = emptyTable();
    // Rows are applied in table order, and velocity multiplies what a destination holds when its
    // turn comes. Moving a row to the other side of velocity would change the result.
    table[Sources::lfo1].routes = { route (Destinations::morphVectorX, 1.0) };
    table[Sources::velocity].routes = { route (Destinations::morphVectorX, 1.0) };
    table[Sources::modWheel].routes = { route (Destinations::morphVectorX, 0.25) }; // after velocity: added unscaled
    m.setSources (table);
    m.sources[Sources::lfo1] = 1.0;
    m.sources[Sources::velocity] = 0.5;
    m.sources[Sources::modWheel] = 1.0;
    tick (m);

    const double top = 126.0 / 127.0;
    // Velocity 0.5 reads entry 63, as 63.5 is cut to a whole index. So 0.98425 x 63/127 is about
    // 0.488, and the mod wheel adds 0.25 x 126/127, about 0.248, for a total near 0.736.
    EXPECT_NEAR (m.destinations[Destinations::morphVectorX], (2.0 * top - 1.0) * (63.0 / 127.0) + 0.25 * top, 1e-6);
}

TEST (ModulationMatrix, EachPassClearsAndFillsItsOwnRange)
{
    ModulationMatrix m;
    auto table = emptyTable();
    // The last three destinations, -3, 63 and 1000, are not usable ones; the passes have to get
    // past them and still fill the two good routes of the same row.
    table[Sources::modWheel].routes = { route (Destinations::eg1Attack, 1.0), route (Destinations::filterCutoff, 1.0),
                                        route (-3, 1.0), route (63, 1.0), route (1000, 1.0) };
    m.setSources (table);
    m.sources[Sources::modWheel] = 1.0;

    m.process (0);
    EXPECT_GT (m.destinations[Destinations::eg1Attack], 0.9);
    EXPECT_EQ (m.destinations[Destinations::filterCutoff], 0.0);
    m.process (1);
    // The second pass resets the first pass's destinations, so a reader of eg1Attack has to run
    // between the passes.
    EXPECT_EQ (m.destinations[Destinations::eg1Attack], 0.0);
    EXPECT_GT (m.destinations[Destinations::filterCutoff], 0.9);
}

TEST (ModulationMatrix, TransformCurvesAreFittedAndRendered)
{
    ModulationMatrix m;
    m.setTransformCurve (3, { { 0, 0, 0, 10 }, { 0, 1, 0, 10 } });
    const auto curve = m.getTransformCurve (3);
    ASSERT_EQ (curve.size(), 2u);
    // Two equal lengths would each get 63.5. They become 63 and 64, whole numbers that still add
    // up to 127.
    EXPECT_EQ (curve[0].lengthSamples, 63.0f);
    EXPECT_EQ (curve[1].lengthSamples, 64.0f);
    const auto lookup = m.getSources()[3].generator.lookup;
    EXPECT_EQ (lookup[62], 0.0f);
    // Entry 63 is the first sample of the second segment, so it shows that segment's start level
    // 0; one step of 1/64 follows at entry 64.
    EXPECT_EQ (lookup[63], 0.0f);
    EXPECT_NEAR (lookup[64], 1.0f / 64.0f, 1e-6f);

    // Empty, unplayable and unfittable lists become the identity.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In order: no segments, a NaN level, lengths that add up to 0, and lengths that add up to -4.
    const SegmentList replaced[] = { {}, { { 0, nan, 0, 10 } }, { { 0, 1, 0, 0 }, { 1, 0, 0, 0 } }, { { 0, 1, 0, 5 }, { 1, 0, 0, -9 } } };
    for (const auto& list : replaced)
    {
        m.setTransformCurve (5, list);
        const auto got = m.getTransformCurve (5);
        ASSERT_EQ (got.size(), 1u);
        EXPECT_EQ (got[0], (quarn::MultiSegmentEnvelopeGenerator::SegmentDescriptor { 0, 1, 0, 127 }));
        EXPECT_NEAR (m.getSources()[5].generator.lookup[100], 100.0f / 127.0f, 1e-6f);
    }

    // Extreme curvatures stay finite.
    for (float c : { 1e-9f, -5e-8f, 100.0f, -100.0f })
    {
        m.setTransformCurve (6, { { 0, 1, c, 64 }, { 1, 0, -c, 64 } });
        // The local keeps the table alive for the whole loop below, which walks over a member of
        // one of its rows.
        const auto table = m.getSources();
        for (float v : table[6].generator.lookup)
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << c;
    }

    // Rows outside the table are ignored.
    m.setTransformCurve (24, { { 0, 1, 0, 10 } });
    m.setTransformCurve (-1, { { 0, 1, 0, 10 } });
    // Row 24 is one past the last. Asking for it returns an empty list, which no row inside the
    // table does after a curve has been set.
    EXPECT_TRUE (m.getTransformCurve (24).empty());
}

TEST (ModulationMatrix, SyncDivisionsGiveRates)
{
    // Cycles per quarter note, in index order, which is not sorted by speed. The rate is tempo /
    // 60 x factor: index 12, the dotted quarter, gives 2 x 2/3 = 4/3 Hz at 120.
    const double factors[] = { 0.1875, 0.125, 0.375, 1.0 / 12.0, 0.25, 0.75, 1.0 / 6.0, 0.5, 1.5,
                               1.0 / 3.0, 1.0, 3.0, 2.0 / 3.0, 2.0, 6.0, 4.0 / 3.0, 4.0, 8.0 / 3.0 };
    const char* labels[] = { "2/1T", "2/1", "1/1T", "2/1.", "1/1", "1/2T", "1/1.", "1/2", "1/4T",
                             "1/2.", "1/4", "1/8T", "1/4.", "1/8", "1/16T", "1/8.", "1/16", "1/16." };
    for (int i = 0; i < 18; ++i)
    {
        juce::String label;
        // Adding 0.9 shows that the index is cut to its whole part, not rounded: 10.9 still means
        // "1/4".
        EXPECT_DOUBLE_EQ (ModulationMatrix::syncDivisionToRate (i + 0.9, 120.0, &label), 2.0 * factors[i]) << i;
        EXPECT_EQ (label, labels[i]);
    }
    EXPECT_DOUBLE_EQ (ModulationMatrix::syncDivisionToRate (10, 120.0), 2.0);
    EXPECT_DOUBLE_EQ (ModulationMatrix::syncDivisionToRate (12, 120.0), 4.0 / 3.0);
    EXPECT_TRUE (std::isfinite (ModulationMatrix::syncDivisionToRate (std::nan (""), 120.0)));
}

TEST (ModulationMatrix, RandomHoldsEachDrawForItsPeriod)
{
    // The state is shared by all matrices, so it is reset first; otherwise draws made by earlier
    // tests would change the expected values.
    ModulationMatrix::setRandomState (0);
    ModulationMatrix m; // 1 Hz, free running
    m.prepare (48000.0, 512);

    std::vector<double> values;
    for (int i = 0; i < 48000 * 3; ++i)
    {
        m.process (0);
        // Only changes are stored, so values lists the held levels in order, whatever their
        // duration.
        if (values.empty() || values.back() != m.sources[Sources::random])
            values.push_back (m.sources[Sources::random]);
        if (i == 47998)
            EXPECT_EQ (m.sources[Sources::random], 0.0) << "nothing drawn before 48000 samples";
    }
    // Draws fall due at 48000, 96000 and 144000 samples. The last one coincides with the final
    // call of the loop, so a draw even one sample late would leave only three values.
    ASSERT_EQ (values.size(), 4u); // the 0 before the first draw, then one draw per second
    // From state 0 the first step yields just the added constant. Scaled from the full 32-bit
    // range to -1..1, it is about -0.528.
    EXPECT_DOUBLE_EQ (values[1], 1013904223.0 / 4294967295.0 * 2.0 - 1.0);
    for (double v : values)
        EXPECT_TRUE (v >= -1.0 && v <= 1.0);

    // The state is shared: another matrix continues the same sequence.
    const auto state = ModulationMatrix::getRandomState();
    // Three steps of state x 1664525 + 1013904223 written out from 0. The unsigned arithmetic
    // wraps at 32 bits, as the generator's does.
    EXPECT_EQ (state, 1013904223u * 1664525u * 1664525u + 1013904223u * 1664525u + 1013904223u);
}
