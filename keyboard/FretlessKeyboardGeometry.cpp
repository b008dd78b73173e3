/*
 * Turns a captured copy of the fretboard model and scale into triangle lists for the keyboard's
 * draws. capture() has to come first, since the build methods read only that copy. Each build
 * method restarts the shared vertex array through begin(), so a pass must be drawn before the next
 * one is built. Shapes go through quad() or diamond(), which drop a shape whole when it doesn't
 * fit and otherwise append it with add().
 */
#include "keyboard/FretlessKeyboardGeometry.h"

#include "keyboard/FretlessScale.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quarn
{
namespace
{
    constexpr KeyboardColour white { 255, 255, 255, 255 };
    constexpr KeyboardColour stringCentre { 200, 200, 200, 127 };
    constexpr KeyboardColour stringEdge { 100, 100, 100, 127 };
    constexpr KeyboardColour rootCentre { 255, 0, 0, 200 };
    constexpr KeyboardColour rootTips { 255, 0, 0, 0 };
    constexpr KeyboardColour fingerCentre { 137, 71, 230, 255 };
    constexpr KeyboardColour fingerTips { 183, 143, 240, 0 };

    // These two values have to match the weights FretlessScale hands out for the root and the
    // black keys; other weights are coloured as naturals.
    constexpr int rootWeight = 4;
    constexpr int sharpWeight = 3;
    constexpr float stringHalfWidth = 0.01f;
    constexpr float rootHalfWidth = 0.02f; // at glow 0
    constexpr float boxHalfWidth = 0.019f;
    constexpr float boxHalfHeight = 0.49f; // of a row
    constexpr float labelHalfSize = 0.012f;
    constexpr float blobHalfSize = 0.05f;
    constexpr float fingerHalfWidth = 0.0125f;
    constexpr int atlasCells = 16;
} // namespace

FretlessKeyboardGeometry::FretlessKeyboardGeometry() : vertices ((std::size_t) maxVertices), indices ((std::size_t) maxIndices) {}

void FretlessKeyboardGeometry::capture (const FretboardModel& model, const FretlessScale& scale)
{
    // FretlessScale::rebuild() writes its pitch classes under its model's drawing lock, so one
    // hold across both copies keeps the model's degrees and the pitch classes from the same scale.
    const std::lock_guard<std::mutex> guard (model.getDrawingLock());
    model.copyDrawingStateTo (drawn);
    // Limited to the 12 entries of pitchClasses. Entries past the count keep old values, so
    // readers have to stop at the count.
    pitchClassCount = std::clamp (scale.getPitchClassCount(), 0, 12);
    std::copy (scale.getPitchClasses(), scale.getPitchClasses() + pitchClassCount, pitchClasses);
}

bool FretlessKeyboardGeometry::drawsLike (const FretlessKeyboardGeometry& other, float viewPixelsWide) const
{
    // A root diamond is (glow + 1) * rootHalfWidth wide: a glow step of this size moves its tips
    // by a quarter of a pixel.
    const float glowStep = 0.25f / (rootHalfWidth * std::max (viewPixelsWide, 1.0f));
    return pitchClassCount == other.pitchClassCount && std::equal (pitchClasses, pitchClasses + pitchClassCount, other.pitchClasses)
        && drawn.drawsLike (other.drawn, glowStep);
}

bool FretlessKeyboardGeometry::hasActiveFinger() const
{
    for (int finger = 0; finger < FretboardModel::fingerCount; ++finger)
        if (drawn.getFinger (finger).active != 0)
            return true;
    return false;
}

// Checks no bounds: callers must make sure of room first. The index is the vertex's own number,
// which fits 16 bits because maxVertices is 8192.
void FretlessKeyboardGeometry::add (float x, float y, KeyboardColour c, float u, float v)
{
    vertices[vertexCount] = { x, y, 0.0f, (float) c.r / 255.0f, (float) c.g / 255.0f, (float) c.b / 255.0f, (float) c.a / 255.0f, u, v };
    indices[vertexCount] = vertexCount;
    ++vertexCount;
}

void FretlessKeyboardGeometry::quad (float x0, float y0, float x1, float y1, KeyboardColour lower, KeyboardColour upper, float u0, float v0,
                                     float u1, float v1)
{
    if (! hasRoom (6))
        return;
    add (x0, y0, lower, u0, v0);
    add (x1, y0, lower, u1, v0);
    add (x1, y1, upper, u1, v1);
    add (x0, y0, lower, u0, v0);
    add (x1, y1, upper, u1, v1);
    add (x0, y1, upper, u0, v1);
}

void FretlessKeyboardGeometry::diamond (float x, float y, float dx, float dy, KeyboardColour centre, KeyboardColour tips)
{
    if (! hasRoom (12))
        return;
    // The tips run left, top, right, bottom, so these triangles wind clockwise while those of
    // quad() wind counter-clockwise; culling either face would lose one of the shapes.
    const float tipX[] = { x - dx, x, x + dx, x };
    const float tipY[] = { y, y + dy, y, y - dy };
    for (int i = 0; i < 4; ++i)
    {
        const int next = (i + 1) % 4;
        add (x, y, centre);
        add (tipX[i], tipY[i], tips);
        add (tipX[next], tipY[next], tips);
    }
}

int FretlessKeyboardGeometry::rowCount() const
{
    // Rows whose centre line lies below the top of the surface.
    const float rows = drawn.getRows();
    if (! (rows > 0.0f))
        return 0;
    int count = 0;
    // With 4.5 rows the fifth centre lies at 4.5 / 4.5 = 1, so the count is 4; with 4.6 rows it
    // lies near 0.98 and the count is 5.
    while (count < FretboardModel::maxRows && ((float) count + 0.5f) / rows < 1.0f)
        ++count;
    return count;
}

bool FretlessKeyboardGeometry::inScale (int pitchClass) const
{
    return std::find (pitchClasses, pitchClasses + pitchClassCount, pitchClass) != pitchClasses + pitchClassCount;
}

void FretlessKeyboardGeometry::buildKeyBoxes()
{
    begin();
    const float halfHeight = boxHalfHeight / drawn.getRows();
    float offset = 0.0f, x = 0.0f, y = 0.0f, glow = 0.0f;
    int weight = 0, degree = 0;

    // The walk goes through drawn, which buildStringsAndRoots() walks as well, so each of the two
    // passes has to start it again.
    drawn.startFretIteration();
    while (drawn.nextFret (offset, x, y, weight, glow, degree) && hasRoom (6))
    {
        const auto colour = weight == rootWeight ? rootColour : (weight == sharpWeight ? sharpColour : naturalColour);
        quad (x - boxHalfWidth, y - halfHeight, x + boxHalfWidth, y + halfHeight, colour, colour);
    }
}

void FretlessKeyboardGeometry::buildStringsAndRoots()
{
    begin();
    const float rows = drawn.getRows();
    for (int k = 0, n = rowCount(); k < n; ++k)
    {
        const float y = ((float) k + 0.5f) / rows;
        quad (0.0f, y, 1.0f, y + stringHalfWidth, stringCentre, stringEdge);
        quad (0.0f, y - stringHalfWidth, 1.0f, y, stringEdge, stringCentre);
    }

    float offset = 0.0f, x = 0.0f, y = 0.0f, glow = 0.0f;
    int weight = 0, degree = 0;
    // The roots follow the strings in the same triangle list, so they are rasterised after them.
    // Glow widens a diamond's half-width from 0.02 at glow 0 to 0.06 at glow 2, where it stops
    // growing.
    drawn.startFretIteration();
    while (drawn.nextFret (offset, x, y, weight, glow, degree) && hasRoom (12))
        if (weight == rootWeight)
            diamond (x, y, (std::min (glow, 2.0f) + 1.0f) * rootHalfWidth, 0.56f / rows, rootCentre, rootTips);
}

void FretlessKeyboardGeometry::buildNoteNames (float aspect)
{
    begin();
    const float span = drawn.getSpan();
    const float rows = drawn.getRows();
    if (pitchClassCount == 0 || ! (span > 0.0f))
        return;

    const float halfWidth = labelHalfSize;
    // Keeps the label square in pixels: in a 1000 by 500 view aspect is 2, and 0.012 * 1000 and
    // 0.024 * 500 both give 12.
    const float halfHeight = aspect * labelHalfSize;
    for (int r = 0, n = rowCount(); r < n; ++r)
    {
        const float y = ((float) r + 0.5f) / rows;
        for (int k = 0; ((float) k + 0.5f) / span < 1.0f && hasRoom (6); ++k)
        {
            const float x = ((float) k + 0.5f) / span;
            // With base note 48, row offset 5 and k = 2 this is 55.5, which truncates to 55: pitch
            // class 7, with u running from 0.4375 to 0.5.
            const float value = x * span + (float) drawn.getBaseNote() + drawn.getRowOffset (r);
            // The cast truncates towards zero, so -0.5 would pass for note 0 and lower values
            // could give a negative pitch class.
            if (value < 0.0f)
                continue;
            const int pitchClass = (int) value % 12;
            if (! inScale (pitchClass))
                continue;
            const float u0 = (float) pitchClass / (float) atlasCells;
            quad (x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight, white, white, u0, 0.0f,
                  u0 + 1.0f / (float) atlasCells, 1.0f);
        }
    }
}

void FretlessKeyboardGeometry::buildFingerDiamonds()
{
    begin();
    const float halfHeight = 1.0f / drawn.getRows();
    for (int i = 0; i < FretboardModel::fingerCount; ++i)
    {
        const auto& finger = drawn.getFinger (i);
        if (finger.active != 0)
            diamond (finger.displayX, finger.displayY, fingerHalfWidth, halfHeight, fingerCentre, fingerTips);
    }
}

bool FretlessKeyboardGeometry::buildBlob (int finger, float aspect)
{
    // Emptied before the active test, so a false answer leaves no vertices of the previous pass
    // behind.
    begin();
    const auto& record = drawn.getFinger (finger);
    if (record.active == 0)
        return false;

    const float halfHeight = aspect * blobHalfSize;
    quad (record.x - blobHalfSize, record.y - halfHeight, record.x + blobHalfSize, record.y + halfHeight, white, white);
    return true;
}

float FretlessKeyboardGeometry::blobTime (int finger) const { return drawn.getFinger (finger).y * 19.0f; }
} // namespace quarn
