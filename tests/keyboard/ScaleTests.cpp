/*
 * Checks how a scale, chosen by index and root, becomes the set of degrees that pitches are pulled
 * to. A FretlessScale is tied to the ScaleQuantizer it is built on: setScale and setRootNote
 * refill that quantizer, so the tests steer the first object and read the result from the second.
 * The scale lists its pitch classes in spelling order, while the quantizer holds them ascending,
 * with a weight and a glow for each. The last tests turn to the quantizer's own work: rounding,
 * degree numbers beyond one octave and the empty set.
 */
#include "KeyboardEngineRig.h"

#include "keyboard/ScaleQuantizer.h"

using namespace keyboard_test;

namespace
{
std::vector<int> pitchClassesOf (const FretlessScale& scale)
{
    return std::vector<int> (scale.getPitchClasses(), scale.getPitchClasses() + scale.getPitchClassCount());
}

// Degree numbers 0 to count - 1 cover the octave from 0, so their pitches are the pitch classes
// themselves and the cast to int loses nothing.
std::vector<int> degreesOf (const ScaleQuantizer& q)
{
    std::vector<int> degrees;
    for (int k = 0; k < q.getDegreeCount(); ++k)
        degrees.push_back ((int) q.getDegreePitch (k));
    return degrees;
}

std::vector<int> weightsOf (const ScaleQuantizer& q)
{
    std::vector<int> weights;
    for (int k = 0; k < q.getDegreeCount(); ++k)
        weights.push_back (q.getDegreeWeight (k));
    return weights;
}
} // namespace

TEST (FretlessScale, TellingRowsGiveTheirPitchClasses)
{
    struct Case
    {
        int index;
        const char* name;
        std::vector<int> pitchClasses;
    };
    const Case cases[] = {
        { 0, "chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 1, "lydian", { 0, 2, 4, 6, 7, 9, 11 } },
        { 2, "major", { 0, 2, 4, 5, 7, 9, 11 } },
        { 3, "mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { 10, "lydian augmented", { 0, 2, 4, 6, 8, 9, 11 } },
        { 15, "altered", { 0, 1, 3, 4, 6, 8, 10 } },
        { 31, "super locrian pentatonic", { 0, 3, 5, 6, 10 } }, // "4d": no accidental
        { 46, "composite blues", { 0, 2, 3, 4, 5, 6, 7, 9, 10 } },
        { 47, "augmented", { 0, 3, 4, 7, 8, 11 } },
        { 77, "bebop", { 0, 2, 4, 5, 7, 9, 10, 11 } },
        { 78, "bebop dominant", { 0, 2, 4, 5, 7, 9, 10, 11 } },
        { 89, "six tone symmetric", { 0, 1, 4, 5, 8, 9 } },
    };

    ScaleQuantizer quantizer;
    FretlessScale scale (quantizer);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (FretlessScale::getScaleName (c.index), c.name);
        scale.setScale (c.index);
        EXPECT_EQ (scale.getScaleIndex(), c.index);
        // One quantizer serves all the rows, so a degree left over from the row before would show
        // here: lydian's 7 must fully replace chromatic's 12.
        EXPECT_EQ (degreesOf (quantizer), c.pitchClasses);
        EXPECT_EQ (scale.getPitchClassCount(), (int) c.pitchClasses.size());
    }
}

TEST (FretlessScale, MajorOnDKeepsSpellingOrderAndWeighsTheRoot)
{
    ScaleQuantizer quantizer;
    FretlessScale scale (quantizer);
    scale.setScale (2);
    scale.setRootNote (2);

    EXPECT_EQ (pitchClassesOf (scale), (std::vector<int> { 2, 4, 6, 7, 9, 11, 1 }));
    EXPECT_EQ (degreesOf (quantizer), (std::vector<int> { 1, 2, 4, 6, 7, 9, 11 }));
    // In degree order: the root, 2, weighs 4; 1 and 6, the seventh and third of D major, weigh 3;
    // the others weigh 2. The glow is the reciprocal, 0.25 for the root.
    EXPECT_EQ (weightsOf (quantizer), (std::vector<int> { 3, 4, 2, 3, 2, 2, 2 }));
    for (int k = 0; k < quantizer.getDegreeCount(); ++k)
        EXPECT_FLOAT_EQ (quantizer.getDegreeGlow (k), 1.0f / (float) quantizer.getDegreeWeight (k));
}

TEST (FretlessScale, EveryRowBuildsASortedSetOfPitchClasses)
{
    ScaleQuantizer quantizer;
    FretlessScale scale (quantizer);
    ASSERT_EQ (FretlessScale::getScaleCount(), 90);
    for (int index = 0; index < FretlessScale::getScaleCount(); ++index)
    {
        SCOPED_TRACE (FretlessScale::getScaleName (index));
        scale.setScale (index);
        const auto degrees = degreesOf (quantizer);
        // Fatal, since front() and back() below need a filled vector.
        ASSERT_GE (degrees.size(), 5u);
        EXPECT_EQ (degrees.front(), 0); // every scale holds its root
        for (std::size_t i = 1; i < degrees.size(); ++i)
            EXPECT_LT (degrees[i - 1], degrees[i]);
        EXPECT_LE (degrees.back(), 11);
    }
}

TEST (FretlessScale, IndexesOutsideTheTableChangeNothing)
{
    EXPECT_EQ (FretlessScale::getScaleName (90), "");
    EXPECT_EQ (FretlessScale::getScaleName (-1), "");

    ScaleQuantizer quantizer;
    FretlessScale scale (quantizer);
    scale.setScale (16);
    const auto before = degreesOf (quantizer);
    for (const int index : { 90, -1, 1000 })
    {
        scale.setScale (index);
        EXPECT_EQ (scale.getScaleIndex(), 16);
        EXPECT_EQ (degreesOf (quantizer), before);
    }
}

TEST (ScaleQuantizer, PullsToTheNearestDegreeBelowTheHalfStep)
{
    struct Case
    {
        int scale;
        float pitch, expected;
    };
    // The expected values fit taking 0.5 off the pitch and choosing the nearest degree: 61.1
    // becomes 60.6 and goes to 61, while 61.5 in major becomes 61.0, midway between 60 and 62, and
    // drops to 60.
    const Case cases[] = {
        { 0, 60.4f, 60.0f }, { 0, 60.6f, 60.0f }, { 0, 61.0f, 60.0f }, // equal distance: the lower wins
        { 0, 61.1f, 61.0f }, { 0, -0.2f, -1.0f },                      { 2, 61.5f, 60.0f },
        { 2, 63.0f, 62.0f }, { 2, 64.9f, 64.0f },                      { 2, 65.2f, 65.0f },
    };

    ScaleQuantizer quantizer;
    FretlessScale scale (quantizer);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << FretlessScale::getScaleName (c.scale) << " " << c.pitch);
        scale.setScale (c.scale);
        int k = -99;
        EXPECT_FLOAT_EQ (quantizer.quantize (c.pitch, k), c.expected);
        // The number handed back in k runs on across octaves: with major's 7 degrees, pitch 60 is
        // degree 35.
        EXPECT_FLOAT_EQ (quantizer.getDegreePitch (k), c.expected);
    }
}

TEST (ScaleQuantizer, AnEmptySetLeavesPitchesAlone)
{
    ScaleQuantizer quantizer;
    int k = 7;
    EXPECT_FLOAT_EQ (quantizer.quantize (61.3f, k), 61.3f);
    EXPECT_EQ (k, 7);

    quantizer.addDegree (19.0f, 2); // pitch class 7
    quantizer.addDegree (7.0f, 3);  // the same class: only its weight changes
    quantizer.addDegree (2.0f, 2);
    EXPECT_EQ (degreesOf (quantizer), (std::vector<int> { 2, 7 }));
    EXPECT_EQ (weightsOf (quantizer), (std::vector<int> { 2, 3 }));
    // With 2 degrees in the octave, -1 is the upper one an octave down, 7 - 12 = -5, and 4 is the
    // lower one two octaves up, 2 + 24 = 26.
    EXPECT_FLOAT_EQ (quantizer.getDegreePitch (-1), -5.0f);
    EXPECT_FLOAT_EQ (quantizer.getDegreePitch (4), 26.0f);

    quantizer.clear();
    EXPECT_EQ (quantizer.getDegreeCount(), 0);
}
