/*
 * Checks the triangles the fretless keyboard is drawn from, without drawing them. capture copies
 * model and scale, and each build call then fills the vertex and index arrays for one pass from
 * that copy, replacing the pass before; a later change to the model needs another capture. The
 * tests group the vertices back into shapes and compare place, size and colour, with the
 * keyboard's surface running from 0 to 1 both ways. The atlas the note names come from is checked
 * pixel by pixel, and the last test builds frames on one thread while another changes the
 * keyboard.
 */
#include "keyboard/FretlessKeyboard3D.h"
#include "keyboard/FretlessKeyboardGeometry.h"
#include "keyboard/FretlessScale.h"
#include "support/ProcessorHarness.h"
#include "support/UiSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumivane::test;
using quarn::FretlessKeyboardGeometry;
using quarn::KeyboardColour;
using quarn::KeyboardVertex;

namespace
{
// One quad (two triangles) or diamond (four) of a draw, as the vertices give it.
struct Shape
{
    float x0, y0, x1, y1; // bounds
    KeyboardVertex first;
    float centreX() const { return (x0 + x1) / 2.0f; }
    float centreY() const { return (y0 + y1) / 2.0f; }
};

// Cuts the vertex list into runs of equal length, 6 for a quad and 12 for a diamond, which works
// because shapes follow one another and share no vertices. The bounds start inverted at 1e9 and
// -1e9, so the first vertex replaces all four. An incomplete tail fails the check and is left out.
std::vector<Shape> shapesOf (const FretlessKeyboardGeometry& g, int verticesPerShape)
{
    EXPECT_EQ (g.getVertexCount() % verticesPerShape, 0);
    std::vector<Shape> shapes;
    for (int s = 0; s + verticesPerShape <= g.getVertexCount(); s += verticesPerShape)
    {
        Shape shape { 1e9f, 1e9f, -1e9f, -1e9f, g.getVertices()[s] };
        for (int i = s; i < s + verticesPerShape; ++i)
        {
            const auto& v = g.getVertices()[i];
            shape.x0 = std::min (shape.x0, v.x);
            shape.y0 = std::min (shape.y0, v.y);
            shape.x1 = std::max (shape.x1, v.x);
            shape.y1 = std::max (shape.y1, v.y);
        }
        shapes.push_back (shape);
    }
    return shapes;
}

// Drops shapes whose centre lies beyond the left or right edge, so that counts cover only the
// cells in view.
std::vector<Shape> onSurface (std::vector<Shape> shapes)
{
    shapes.erase (std::remove_if (shapes.begin(), shapes.end(), [] (const Shape& s) { return s.centreX() < 0.0f || s.centreX() > 1.0f; }),
                  shapes.end());
    return shapes;
}

// Vertex colours run from 0 to 1 and the constants from 0 to 255. The tolerance of 0.01 is far
// below one colour step.
bool hasColour (const KeyboardVertex& v, KeyboardColour c)
{
    return std::abs (v.r * 255.0f - (float) c.r) < 0.01f && std::abs (v.g * 255.0f - (float) c.g) < 0.01f
        && std::abs (v.b * 255.0f - (float) c.b) < 0.01f && std::abs (v.a * 255.0f - (float) c.a) < 0.01f;
}

// A fretboard and scale of their own, set as the hub sets them: chromatic from C, base note 47,
// 13 semitones, one row.
struct Board
{
    // Must come before the scale, which is constructed from it; members are built in the order of
    // declaration.
    FretboardModel model { {} };
    FretlessScale scale { model };
    FretlessKeyboardGeometry geometry;

    Board (int scaleIndex = 0, float span = 13.0f, float rows = 1.0f)
    {
        scale.setScale (scaleIndex);
        scale.setRootNote (0);
        model.setBaseNote (47);
        model.setSpan (span);
        model.setRows (rows);
        model.setAutoOctave (0);
        // Comes last so that the copy holds the settings above. A test that changes the model
        // afterwards has to capture again.
        geometry.capture (model, scale);
    }
};
} // namespace

TEST (KeyboardGeometry, ChromaticKeyBoxesAreCentredInTheirCellsAndColouredByWeight)
{
    Board board;
    board.geometry.buildKeyBoxes();
    const auto boxes = onSurface (shapesOf (board.geometry, 6));
    ASSERT_EQ (boxes.size(), 13u);
    for (int k = 0; k < 13; ++k)
    {
        SCOPED_TRACE (k);
        const auto& box = boxes[(size_t) k];
        // A cell is 1 / 13 wide and the box sits in its middle: key 0 at 0.5 / 13, about 0.0385.
        EXPECT_NEAR (box.centreX(), ((float) k + 0.5f) / 13.0f, 1.0e-5f);
        EXPECT_NEAR (box.x1 - box.x0, 0.038f, 1.0e-5f);
        EXPECT_NEAR (box.y0, 0.01f, 1.0e-5f);
        EXPECT_NEAR (box.y1, 0.99f, 1.0e-5f);
        // 47 % 12 = 11, so key 0 is a B and key 1 the root C. The root colour goes before the
        // choice between black and white keys.
        const int pitchClass = (47 + k) % 12;
        const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        EXPECT_TRUE (hasColour (box.first, pitchClass == 0 ? FretlessKeyboardGeometry::rootColour
                                                          : (black ? FretlessKeyboardGeometry::sharpColour : FretlessKeyboardGeometry::naturalColour)));
    }
    // Texture coordinates run 0..1 across each box, for the rim.
    const auto& v = board.geometry.getVertices();
    EXPECT_EQ (v[0].u, 0.0f);
    EXPECT_EQ (v[0].v, 0.0f);
    EXPECT_EQ (v[2].u, 1.0f);
    EXPECT_EQ (v[2].v, 1.0f);
    // The indices simply count up: no vertex is shared between triangles, which shapesOf relies
    // on.
    for (int i = 0; i < board.geometry.getIndexCount(); ++i)
        ASSERT_EQ (board.geometry.getIndices()[i], i);
}

TEST (KeyboardGeometry, AMajorScaleHasSevenBoxesPerOctave)
{
    // Scale number and notes per octave. The span of 12 shows exactly one octave, so the boxes in
    // view are the notes of the scale.
    for (const auto& [index, perOctave] : { std::pair { 0, 12u }, std::pair { 2, 7u }, std::pair { 16, 5u } })
    {
        Board board (index, 12.0f);
        board.geometry.buildKeyBoxes();
        EXPECT_EQ (onSurface (shapesOf (board.geometry, 6)).size(), perOctave) << FretlessScale::getScaleName (index);
    }
}

TEST (KeyboardGeometry, EveryCellOfTheScaleShowsItsOwnNameFromTheAtlas)
{
    Board board;
    board.geometry.buildNoteNames (2.0f);
    const auto labels = shapesOf (board.geometry, 6);
    ASSERT_EQ (labels.size(), 13u);
    for (int k = 0; k < 13; ++k)
    {
        SCOPED_TRACE (k);
        const auto& label = labels[(size_t) k];
        EXPECT_NEAR (label.centreX(), ((float) k + 0.5f) / 13.0f, 1.0e-5f);
        EXPECT_NEAR (label.centreY(), 0.5f, 1.0e-5f);
        EXPECT_NEAR (label.x1 - label.x0, 0.024f, 1.0e-5f);
        // The argument 2 is the surface's width over its height; a label twice as high in surface
        // units, 0.048 to 0.024, looks square on screen.
        EXPECT_NEAR (label.y1 - label.y0, 2.0f * 0.024f, 1.0e-5f); // times the aspect
        // The atlas is 16 cells wide and its cell is the pitch class: key 0 starts at 11 / 16 =
        // 0.6875, key 1 at 0.
        EXPECT_FLOAT_EQ (label.first.u, (float) ((47 + k) % 12) / 16.0f); // cells 11, 0, 1 ... 11
        EXPECT_TRUE (hasColour (label.first, { 255, 255, 255, 255 }));
    }

    // Two rows a fourth apart: the upper row's names start at E.
    Board twoRows (2, 13.0f, 2.0f);
    twoRows.geometry.buildNoteNames (1.0f);
    const auto named = shapesOf (twoRows.geometry, 6);
    ASSERT_FALSE (named.empty());
    // Rows count upwards, so centres above 0.5 belong to the second row, and the first one found
    // is its leftmost name.
    const auto upper = std::find_if (named.begin(), named.end(), [] (const Shape& s) { return s.centreY() > 0.5f; });
    ASSERT_NE (upper, named.end());
    EXPECT_NEAR (upper->centreY(), 0.75f, 1.0e-5f);
    // A fourth is 5 semitones: 47 + 5 = 52 and 52 % 12 = 4.
    EXPECT_FLOAT_EQ (upper->first.u, 4.0f / 16.0f); // 52, E
}

TEST (KeyboardGeometry, StringsRunThroughEveryRowAndDiamondsMarkTheRoots)
{
    Board board (0, 13.0f, 3.0f);
    board.geometry.buildStringsAndRoots();
    const auto& v = board.geometry.getVertices();
    // Three rows, two quads each, then a diamond per root.
    const auto strings = shapesOf (board.geometry, 6);
    // One quad goes up from the row's middle line and one down, 0.01 each; for row 0 the line is
    // at 0.5 / 3, about 0.167.
    for (int row = 0; row < 3; ++row)
    {
        const float y = ((float) row + 0.5f) / 3.0f;
        EXPECT_NEAR (strings[(size_t) (2 * row)].y0, y, 1.0e-5f);
        EXPECT_NEAR (strings[(size_t) (2 * row)].y1, y + 0.01f, 1.0e-5f);
        EXPECT_NEAR (strings[(size_t) (2 * row + 1)].y0, y - 0.01f, 1.0e-5f);
        EXPECT_EQ (strings[(size_t) (2 * row)].x0, 0.0f);
        EXPECT_EQ (strings[(size_t) (2 * row)].x1, 1.0f);
    }
    EXPECT_TRUE (hasColour (v[0], { 200, 200, 200, 127 })); // centre line
    EXPECT_TRUE (hasColour (v[2], { 100, 100, 100, 127 })); // outer edge

    // The strings come first and take 36 vertices; what follows are diamonds of 12 each.
    const int stringVertices = 3 * 2 * 6;
    ASSERT_EQ ((board.geometry.getVertexCount() - stringVertices) % 12, 0);
    bool rootOfFirstRow = false;
    for (int s = stringVertices; s < board.geometry.getVertexCount(); s += 12)
    {
        EXPECT_TRUE (hasColour (v[s], { 255, 0, 0, 200 }));
        // The centre vertex comes first in a diamond; the alpha falls from 200 there to 0 at the
        // rim, so the mark fades out.
        EXPECT_TRUE (hasColour (v[s + 1], { 255, 0, 0, 0 }));
        // The lowest root: C is key 1 above the base B, hence 1.5 / 13 across, in the middle of
        // the bottom row.
        if (std::abs (v[s].x - 1.5f / 13.0f) < 1.0e-5f && std::abs (v[s].y - 0.5f / 3.0f) < 1.0e-5f)
        {
            rootOfFirstRow = true;
            float dy = 0.0f, dx = 0.0f;
            for (int i = s; i < s + 12; ++i)
            {
                dy = std::max (dy, std::abs (v[i].y - v[s].y));
                dx = std::max (dx, std::abs (v[i].x - v[s].x));
            }
            // The half height of 0.56 of a row reaches a little into the next row, as half a row
            // is 0.5.
            EXPECT_NEAR (dy, 0.56f / 3.0f, 1.0e-5f);
            // The half width grows with the glow of degree 0 and is 0.02 when that is zero.
            EXPECT_NEAR (dx, (board.model.getDegreeGlow (0) + 1.0f) * 0.02f, 1.0e-5f);
        }
    }
    EXPECT_TRUE (rootOfFirstRow);
}

TEST (KeyboardGeometry, FingersGetADiamondAtTheirPitchAndABlobWhoseTimeIsTheirHeight)
{
    Board board;
    board.model.setSnap (0);
    board.model.touch (0, 0, 0.3f, 1.0f);
    board.model.touch (1, 0, 0.7f, 0.0f);
    board.model.touch (2, 0, 0.5f, 0.25f);
    board.model.release (2);
    // The board captured itself before the touches, so without this second copy there would be no
    // fingers to draw.
    board.geometry.capture (board.model, board.scale);

    board.geometry.buildFingerDiamonds();
    const auto diamonds = shapesOf (board.geometry, 12);
    // Three fingers went down and one was lifted again.
    ASSERT_EQ (diamonds.size(), 2u);
    EXPECT_NEAR (diamonds[0].centreX(), board.model.getFinger (0).displayX, 1.0e-5f);
    EXPECT_NEAR (diamonds[0].x1 - diamonds[0].x0, 0.025f, 1.0e-5f);
    EXPECT_NEAR (diamonds[0].y1 - diamonds[0].y0, 2.0f, 1.0e-5f);
    EXPECT_TRUE (hasColour (diamonds[0].first, { 137, 71, 230, 255 }));

    // A finger at the top, height 1, gives 19 and one at the bottom gives 0.
    EXPECT_FLOAT_EQ (board.geometry.blobTime (0), 19.0f);
    EXPECT_FLOAT_EQ (board.geometry.blobTime (1), 0.0f);
    ASSERT_TRUE (board.geometry.buildBlob (0, 2.0f));
    const auto blob = shapesOf (board.geometry, 6);
    ASSERT_EQ (blob.size(), 1u);
    EXPECT_NEAR (blob[0].centreX(), 0.3f, 1.0e-5f);
    EXPECT_NEAR (blob[0].centreY(), 1.0f, 1.0e-5f);
    EXPECT_NEAR (blob[0].x1 - blob[0].x0, 0.1f, 1.0e-5f);
    // Twice the width of 0.1, again to make up for the aspect of 2.
    EXPECT_NEAR (blob[0].y1 - blob[0].y0, 0.2f, 1.0e-5f);
    EXPECT_FALSE (board.geometry.buildBlob (2, 2.0f)); // lifted
    // A refused blob also empties the arrays, so the previous blob is not left behind to be drawn
    // again.
    EXPECT_EQ (board.geometry.getVertexCount(), 0);
}

TEST (KeyboardGeometry, TheLargestKeyboardFitsTheVertexArraysWhole)
{
    Board board (0, 75.0f, 7.0f);
    board.geometry.buildKeyBoxes();
    // Strictly less: a count equal to the maximum could also come from a build that stopped when
    // the arrays were full.
    EXPECT_LT (board.geometry.getVertexCount(), FretlessKeyboardGeometry::maxVertices);
    EXPECT_GE (onSurface (shapesOf (board.geometry, 6)).size(), 7u * 75u);
    board.geometry.buildNoteNames (1.0f);
    // 7 rows of 75 cells make 525 labels, 3150 vertices.
    EXPECT_EQ (board.geometry.getVertexCount(), 7 * 75 * 6);
}

TEST (KeyboardGeometry, TheNoteNameAtlasHasTwelveBadgesAnEmptyOneAndWhite)
{
    const auto& atlas = quarn::V2FretlessKeyboard3D::getNoteNameAtlas();
    writeImage (atlas, "keyboard-note-name-atlas");
    ASSERT_EQ (atlas.getWidth(), 4096);
    ASSERT_EQ (atlas.getHeight(), 256);
    EXPECT_TRUE (atlas.hasAlphaChannel());

    // The 4096 pixels hold 16 square cells of 256; cells 0 to 11 are the pitch classes from C.
    const auto cell = [&] (int index) { return juce::Rectangle<int> (index * 256, 0, 256, 256); };
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        const bool sharp = i == 1 || i == 3 || i == 6 || i == 8 || i == 10;
        const auto badge = sharp ? juce::Colour (116, 60, 194) : juce::Colour (148, 77, 246);
        EXPECT_EQ (atlas.getPixelAt (i * 256 + 128, 20), badge);          // the badge's top
        EXPECT_GT (countPixels (atlas, juce::Colours::white, 8, cell (i)), 2000); // the name
        EXPECT_EQ (atlas.getPixelAt (i * 256 + 2, 2).getAlpha(), 0);       // round: transparent corners
    }
    // Cell 12 is a badge without a name: no white in it, but opaque in the middle.
    EXPECT_EQ (countPixels (atlas, juce::Colours::white, 8, cell (12)), 0);
    EXPECT_EQ (atlas.getPixelAt (12 * 256 + 128, 128).getAlpha(), 255);
    // Cells 13 and 14 are fully transparent, 2 * 256 * 256 pixels counted with no tolerance.
    EXPECT_EQ (countPixels (atlas, juce::Colours::transparentBlack, 0, cell (13).getUnion (cell (14))), 2 * 256 * 256);
    EXPECT_EQ (countPixels (atlas, juce::Colours::white, 0, cell (15)), 256 * 256);
}

// The render thread builds every pass of its frames while the message thread plays and changes
// the keyboard's settings through the processor: each frame works on its own copy, taken whole.
TEST (KeyboardDrawingConcurrency, FramesBuildFromTheirCopyWhileTheKeyboardIsPlayedAndChanged)
{
    ProcessorHarness h;
    auto& synth = h.processor->getSynth();
    TouchDispatcher dispatcher (synth.getFretlessController());
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 }, emptyScales { 0 };

    std::thread renderer ([&] {
        FretlessKeyboardGeometry geometry;
        while (! done.load())
        {
            // Runs against the setters below. A copy taken halfway through a scale change could
            // show up without degrees or pitch classes, which is what the next check counts.
            geometry.capture (synth.getFretboardModel(), synth.getFretlessScale());
            if (geometry.getDrawnModel().getDegreeCount() == 0 || geometry.getPitchClassCount() == 0)
                ++emptyScales;
            geometry.buildKeyBoxes();
            geometry.buildStringsAndRoots();
            geometry.buildNoteNames (1.5f);
            geometry.buildFingerDiamonds();
            // Goes through all finger numbers whether touched or not, as buildBlob simply refuses
            // those that are up.
            for (int finger = 0; finger < 16; ++finger)
                geometry.buildBlob (finger, 1.5f);
            ++frames;
        }
    });

    // Only the addresses count: they tell the dispatcher two sources of touches apart.
    int a = 0, b = 0;
    // Holds back what the loop prints to standard output, which would otherwise flood the test
    // log.
    testing::internal::CaptureStdout();
    // Runs at least 300 rounds and until 100 frames are built. The limit of 20000 rounds inside
    // ends the loop if the renderer stalls, and the frame check then fails instead of the test
    // hanging.
    for (int round = 0; round < 300 || frames.load() < 100; ++round)
    {
        // The five settings have different periods, so a combination returns only after 6300
        // rounds.
        setPlain (*h.processor, "fretless scale", (float) (round % 90));
        setPlain (*h.processor, "fretless root note", (float) (round % 12));
        setPlain (*h.processor, "fretless width", (float) (1 + round % 75));
        setPlain (*h.processor, "fretless height", (float) (1 + round % 7));
        setPlain (*h.processor, "fretless octave", (float) (round % 9));
        dispatcher.touchesDown (&a, 0, 0.2f, 0.3f);
        dispatcher.touchesDown (&b, 0, 0.6f, 0.9f);
        dispatcher.touchesDown (&a, 1, 0.25f, 0.5f);
        dispatcher.refresh();
        dispatcher.touchesUp (&a);
        dispatcher.touchesUp (&b);
        h.process (64);
        if (round > 20000)
            break;
    }
    testing::internal::GetCapturedStdout();
    // Set before the join, since the renderer leaves its loop only when it sees this.
    done = true;
    renderer.join();

    EXPECT_GE (frames.load(), 100);
    EXPECT_EQ (emptyScales.load(), 0);
}
