/*
 * Checks how the model turns a position into a pitch, a row and a glow, with no engine behind it.
 * The raw pitch is the base note plus x times the span plus five semitones for each row up. A new
 * finger plays the raw pitch less a half or, with snapping, the scale pitch nearest to that. Later
 * moves keep an offset between played and raw pitch, which drifts towards the scale at the
 * rounding rate. Automatic octave shifts change the base note for new fingers and are reported
 * through the callback that ModelRig records.
 */
#include "KeyboardEngineRig.h"

#include <cmath>

using namespace keyboard_test;

namespace
{
// A chromatic fretboard of one row, 13 semitones wide, from note 47; no automatic octave.
struct ModelRig
{
    ModelRig()
    {
        model.setRows (1.0f);
        model.setSpan (13.0f);
        model.setBaseNote (47);
        model.setAutoOctave (0);
        model.setSnap (1);
        model.setRoundingRate (0.0f);
    }

    std::vector<int> octaveCalls;
    // The callback writes to octaveCalls, which is declared first so that it exists before the
    // model can call back. The scale is built on the model and so has to come after it.
    FretboardModel model { [this] (int baseNote) { octaveCalls.push_back (baseNote); } };
    FretlessScale scale { model };
};
} // namespace

TEST (FretboardModel, NewTouchesLandOnTheScale)
{
    struct Case
    {
        int snap;
        float span, x, pitch;
    };
    // Taking off the half makes a cell's centre sound its note: raw 53.5 plays 53. Raw 54.15
    // becomes 53.65, which is nearer to 54, and an exact tie goes to the lower note.
    const Case cases[] = {
        { 1, 13.0f, 0.5f, 53.0f },   // raw 53.5
        { 1, 13.0f, 0.55f, 54.0f },  // raw 54.15
        { 1, 14.0f, 0.5f, 53.0f },   // raw 54.0: 53 and 54 lie equally far from 53.5
        { 0, 13.0f, 0.5f, 53.0f },   // without snapping the cell's centre
        { 0, 13.0f, 0.55f, 53.65f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "snap " << c.snap << " span " << c.span << " x " << c.x);
        ModelRig rig;
        rig.model.setSnap (c.snap);
        rig.model.setSpan (c.span);
        EXPECT_NEAR (rig.model.touch (0, 0, c.x, 0.5f).pitch, c.pitch, 1e-4);
    }
}

TEST (FretboardModel, HeldFingersGlideAtTheRoundingRate)
{
    struct Case
    {
        int snap;
        float rate;
    };
    for (const auto& c : { Case { 0, 0.0f }, Case { 1, 1.0f }, Case { 1, 0.1f }, Case { 1, 0.5f } })
    {
        SCOPED_TRACE (c.rate);
        ModelRig rig;
        rig.model.setSnap (c.snap);
        rig.model.setRoundingRate (c.rate);

        const auto& first = rig.model.touch (0, 0, 0.5f, 0.5f);
        float offset = first.pitch - first.rawPitch;
        EXPECT_FLOAT_EQ (offset, -0.5f);

        // The finger moves to raw 54.15 (scale pitch 54) and rests there.
        for (int update = 0; update < 5; ++update)
        {
            const auto& r = rig.model.touch (0, 1, 0.55f, 0.5f);
            const float d = r.scalePitch - r.rawPitch;
            // At rate 0.5 the first update takes the offset from -0.5 to 0.5 * -0.5 + 0.5 * (54 -
            // 54.15) = -0.325. The next update starts from there, so a resting finger keeps
            // closing in. Rate 1 lands on 54 at once.
            const float expected = (1.0f - c.rate) * offset + c.rate * d;
            EXPECT_NEAR (r.pitch - r.rawPitch, expected, 1e-5) << update;
            offset = r.pitch - r.rawPitch;
            if (c.snap == 0)
                EXPECT_FLOAT_EQ (offset, -0.5f);
            if (c.rate == 1.0f)
                EXPECT_FLOAT_EQ (r.pitch, 54.0f);
        }
    }
}

TEST (FretboardModel, RowsAndRowFractions)
{
    ModelRig rig;
    rig.model.setRows (3.0f);

    struct Case
    {
        int moving;
        float y;
        int row, previousRow;
        float fraction;
    };
    // y times the three rows splits into row and fraction: 0.5 gives 1.5, so row 1 and 0.5. At y
    // 1.0 the product is 3, past the last row, and row 2 is kept with a fraction of 1. The cases
    // must run in order on one finger, since previousRow comes from the case before.
    const Case cases[] = {
        { 0, 0.2f, 0, 0, 0.6f },
        { 1, 0.5f, 1, 0, 0.5f }, // up a row: the position within the new row
        { 1, 0.3f, 0, 1, 0.9f },
        { 1, 1.0f, 2, 0, 1.0f }, // the top edge selects the top row
        { 1, 0.0f, 0, 2, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        const auto& r = rig.model.touch (0, c.moving, 0.5f, c.y);
        EXPECT_EQ (r.row, c.row);
        EXPECT_EQ (r.previousRow, c.previousRow);
        EXPECT_NEAR (r.rowFraction, c.fraction, 1e-5);
        EXPECT_NEAR (r.rowPitch, 6.5f + 5.0f * (float) c.row, 1e-5); // rows lie a fourth apart
    }
    EXPECT_FLOAT_EQ (rig.model.pitchAt (0.0f, 0.0f), 47.0f);
    EXPECT_FLOAT_EQ (rig.model.pitchAt (1.0f, 0.99f), 47.0f + 13.0f + 10.0f);
}

TEST (FretboardModel, AutomaticOctaveFoldsJumpsOfTheLeadFinger)
{
    ModelRig rig;
    rig.model.setSnap (0);
    rig.model.setBaseNote (59);
    rig.model.setAutoOctave (1);

    EXPECT_NEAR (rig.model.touch (0, 0, 0.0f, 0.5f).pitch, 58.5f, 1e-4); // takes the anchor

    // 7 semitones above the anchor: the keyboard moves an octave down.
    EXPECT_NEAR (rig.model.touch (1, 0, 7.0f / 13.0f, 0.5f).pitch, 53.5f, 1e-4);
    // Finger 1 would have played 59 + 7 - 0.5 = 65.5 against the anchor's 58.5. An octave lower it
    // plays 53.5, and the base note goes from 59 to 47.
    EXPECT_EQ (rig.model.getBaseNote(), 47);
    EXPECT_EQ (rig.octaveCalls, std::vector<int> { 47 });

    // 6 above: plays where it lies.
    EXPECT_NEAR (rig.model.touch (2, 0, 1.0f, 0.5f).pitch, 59.5f, 1e-4);
    EXPECT_EQ (rig.model.getBaseNote(), 47);

    // 7 below: an octave up.
    EXPECT_NEAR (rig.model.touch (3, 0, 0.0f, 0.5f).pitch, 58.5f, 1e-4);
    EXPECT_EQ (rig.model.getBaseNote(), 59);
    EXPECT_EQ (rig.octaveCalls, (std::vector<int> { 47, 59 }));

    // A finger held from before keeps the base note it started with.
    EXPECT_NEAR (rig.model.touch (1, 1, 7.0f / 13.0f, 0.5f).pitch, 53.5f, 1e-4);
}

TEST (FretboardModel, OctaveShiftsStopAtTheEnds)
{
    struct Case
    {
        int base;
        float x;
        int newBase;
    };
    // From base 11 a finger 7.8 semitones above the anchor asks for 11 - 12 = -1, which stops at
    // 0. From 88 a finger 7.8 below asks for 100, which stops at 96.
    for (const auto& c : { Case { 11, 0.6f, 0 }, Case { 88, 0.0f, 96 } })
    {
        SCOPED_TRACE (c.base);
        ModelRig rig;
        rig.model.setSnap (0);
        rig.model.setAutoOctave (1);
        rig.model.setBaseNote (c.base);
        rig.model.touch (0, 0, c.x == 0.0f ? 0.6f : 0.0f, 0.5f); // anchor
        rig.model.touch (1, 0, c.x, 0.5f);
        EXPECT_EQ (rig.model.getBaseNote(), c.newBase);
        EXPECT_EQ (rig.octaveCalls, std::vector<int> { c.newBase });
    }
}

TEST (FretboardModel, TheLeadFingerIsFoldedIntoTheMidiRangeSilently)
{
    ModelRig rig;
    rig.model.setSnap (0);
    rig.model.setBaseNote (-20);
    // The pitch would be -20.5; two octaves up give 3.5 and base note 4. From base 130, 129.5
    // drops one octave to 117.5. Unlike the automatic octave, this shift makes no callback.
    EXPECT_NEAR (rig.model.touch (0, 0, 0.0f, 0.5f).pitch, 3.5f, 1e-4);
    EXPECT_EQ (rig.model.getBaseNote(), 4);

    rig.model.setBaseNote (130);
    EXPECT_NEAR (rig.model.touch (1, 0, 0.0f, 0.5f).pitch, 117.5f, 1e-4);
    EXPECT_EQ (rig.model.getBaseNote(), 118);
    EXPECT_TRUE (rig.octaveCalls.empty());
}

TEST (FretboardModel, TouchesLightTheirDegreeAndRefreshesFadeIt)
{
    ModelRig rig;
    const float start = rig.model.getDegreeGlow (5); // pitch class 5, a white key: 1 / 2
    EXPECT_FLOAT_EQ (start, 0.5f);

    rig.model.touch (0, 0, 0.5f, 0.5f); // plays 53: pitch class 5
    EXPECT_FLOAT_EQ (rig.model.getDegreeGlow (5), start + 0.25f);

    // One refresh takes a twelfth off the glow of touched and untouched degrees alike: 0.75
    // becomes 0.6875.
    rig.model.decayGlow();
    EXPECT_FLOAT_EQ (rig.model.getDegreeGlow (5), (start + 0.25f) * 11.0f / 12.0f);
    EXPECT_FLOAT_EQ (rig.model.getDegreeGlow (6), (1.0f / 3.0f) * 11.0f / 12.0f);
}

TEST (FretboardModel, TheFretWalkPlacesEachCellOfTheRowAtItsCentre)
{
    ModelRig rig;
    rig.model.setBaseNote (59);

    std::vector<float> offsets;
    int entries = 0;
    rig.model.startFretIteration();
    float offset = 0, x = 0, y = 0, glow = 0;
    int weight = 0, degree = 0;
    while (rig.model.nextFret (offset, x, y, weight, glow, degree))
    {
        ASSERT_LT (++entries, 1000);
        EXPECT_FLOAT_EQ (y, 0.5f);
        // Cells outside the row are skipped before the checks below, which are meant for offsets 0
        // to 12: x then runs from 0.5 / 13 to 12.5 / 13.
        if (x < 0.0f || x > 1.0f)
            continue;
        offsets.push_back (offset);
        EXPECT_FLOAT_EQ (x, (offset + 0.5f) / 13.0f);
        EXPECT_EQ (degree, (59 + (int) offset) % 12);
        EXPECT_EQ (weight, rig.model.getDegreeWeight (degree));
    }

    std::vector<float> expected;
    for (int e = 0; e < 13; ++e)
        expected.push_back ((float) e);
    EXPECT_EQ (offsets, expected);

    rig.model.clear();
    rig.model.startFretIteration();
    EXPECT_FALSE (rig.model.nextFret (offset, x, y, weight, glow, degree));
}

TEST (FretboardModel, ResetClearsTheFingersAndKeepsTheSettings)
{
    ModelRig rig;
    rig.model.touch (3, 0, 0.5f, 0.5f);
    ASSERT_EQ (rig.model.getFinger (3).active, 1);
    rig.model.reset();
    EXPECT_EQ (rig.model.getFinger (3).active, 0);
    EXPECT_EQ (rig.model.getBaseNote(), 47);
    EXPECT_FLOAT_EQ (rig.model.getSpan(), 13.0f);
    EXPECT_FLOAT_EQ (rig.model.getRowWidth (2), 5.0f);

    // Slots outside 0..15 answer an inactive record and touch nothing.
    EXPECT_EQ (rig.model.getFinger (16).active, 0);
    rig.model.release (-1);
}
