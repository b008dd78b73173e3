#pragma once

#include "keyboard/FretboardModel.h"

#include <cstdint>
#include <vector>

class FretlessScale;

namespace quarn
{
// One vertex of the keyboard's draws: position, colour (0..1) and texture coordinates, 36 bytes.
struct KeyboardVertex
{
    float x, y, z;
    float r, g, b, a;
    float u, v;
};
static_assert (sizeof (KeyboardVertex) == 36, "the renderer's vertex layout is 36 bytes");

// A colour given in 0..255 per channel.
struct KeyboardColour
{
    int r, g, b, a;
};

// The vertices of the keyboard's draws, built on the CPU for each draw from scratch, in
// coordinates that run 0..1 across the view with y upwards. A frame first captures what it draws
// (the fretboard model and the scale's pitch classes, copied under the model's drawing lock),
// then builds and draws its passes one after another from that copy alone. Each new vertex
// appends its own index, so a draw is a plain triangle list.
class FretlessKeyboardGeometry
{
public:
    static constexpr int maxVertices = 8192;
    static constexpr int maxIndices = 24576;

    static constexpr KeyboardColour rootColour { 113, 36, 51, 255 };
    static constexpr KeyboardColour sharpColour { 108, 60, 140, 255 };
    static constexpr KeyboardColour naturalColour { 222, 214, 150, 255 };

    FretlessKeyboardGeometry();

    void capture (const FretboardModel& model, const FretlessScale& scale);

    // A box at every place where a scale degree falls on a row, coloured by its weight.
    void buildKeyBoxes();
    // A line through the middle of every row and a diamond on every root, in one draw.
    void buildStringsAndRoots();
    // The name of every cell whose note is in the scale; aspect is the view's width / height.
    void buildNoteNames (float aspect);
    // A diamond where each active finger's sounding pitch lies.
    void buildFingerDiamonds();
    // The blob quad under the finger; false, with nothing built, when the finger is not active.
    bool buildBlob (int finger, float aspect);
    // The blob shader's time for the finger: 19 at the top of the surface, 0 at the bottom.
    float blobTime (int finger) const;

    int getVertexCount() const { return vertexCount; }
    int getIndexCount() const { return vertexCount; }
    const KeyboardVertex* getVertices() const { return vertices.data(); }
    const std::uint16_t* getIndices() const { return indices.data(); }

    // Whether passes built from this capture would draw what those of the other draw, in a view
    // that many pixels wide: the same scale and model, root diamonds within a fraction of a pixel.
    bool drawsLike (const FretlessKeyboardGeometry& other, float viewPixelsWide) const;
    bool hasActiveFinger() const;

    // The captured state.
    const FretboardModel& getDrawnModel() const { return drawn; }
    int getPitchClassCount() const { return pitchClassCount; }

private:
    void begin() { vertexCount = 0; }
    bool hasRoom (int count) const { return vertexCount + count <= maxVertices; }
    void add (float x, float y, KeyboardColour colour, float u = 0.0f, float v = 0.0f);
    // Two triangles from (x0, y0) to (x1, y1), the lower edge in one colour, the upper in another.
    void quad (float x0, float y0, float x1, float y1, KeyboardColour lower, KeyboardColour upper, float u0 = 0.0f, float v0 = 0.0f,
               float u1 = 1.0f, float v1 = 1.0f);
    // Four triangles around the centre.
    void diamond (float x, float y, float dx, float dy, KeyboardColour centre, KeyboardColour tips);
    bool inScale (int pitchClass) const;
    int rowCount() const;

    FretboardModel drawn { {} };
    int pitchClasses[12] {};
    int pitchClassCount = 0;

    std::vector<KeyboardVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::uint16_t vertexCount = 0;
};
} // namespace quarn
