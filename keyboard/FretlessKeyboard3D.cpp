/*
 * Draws the keyboard with OpenGL and turns view positions into touches for the dispatcher. The
 * render thread creates the resources, draws and releases them, while touches, refresh steps and
 * the question whether a frame is needed come from the message thread. A frame takes one snapshot
 * of the model, then builds and draws it layer by layer through a single pair of vertex and index
 * buffers. needsFrame() works on two snapshots of its own, apart from the one being drawn, and
 * compares the present state with the last one it asked to have drawn.
 */
#include "keyboard/FretlessKeyboard3D.h"

#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "ui/toolkit/LookAndFeel.h"

#include <cstdio>

namespace quarn
{
using namespace juce::gl;

namespace
{
    // GLSL 1.x, translated to the context's version when it is 3.2 or later. Texture coordinates
    // reach the fragment shaders as fragCoord.
    const char* const vertexShader = R"(
attribute vec4 Position;
attribute vec4 Colour;
attribute vec2 TexCoord;
uniform vec2 scale;
varying vec4 colour;
varying vec2 fragCoord;

void main()
{
    colour = Colour;
    fragCoord = TexCoord;
    gl_Position = vec4 (2.0 * scale.x * Position.x - 1.0, 2.0 * scale.y * Position.y - 1.0, Position.z, 1.0);
}
)";

    // The vertex colour multiplies the atlas texel: white leaves the badge as it was painted, and
    // a lower alpha fades it.
    const char* const textShader = R"(
varying vec4 colour;
varying vec2 fragCoord;
uniform sampler2D tex;

void main()
{
    gl_FragColor = texture2D (tex, fragCoord) * colour;
}
)";

    const char* const colourShader = R"(
varying vec4 colour;
varying vec2 fragCoord;
uniform sampler2D tex;

void main()
{
    gl_FragColor = colour;
}
)";

    // The inside of a box is a translucent dark grey, the rim its own colour.
    const char* const keyBoxShader = R"(
varying vec4 colour;
varying vec2 fragCoord;
uniform sampler2D tex;

void main()
{
    if (fragCoord.x > 0.025 && fragCoord.x < 0.975 && fragCoord.y > 0.00625 && fragCoord.y < 0.99375)
        gl_FragColor = vec4 (0.164, 0.164, 0.164, 0.5);
    else
        gl_FragColor = colour;
}
)";

    // A shape that turns, warps and morphs between rings, diamonds and boxes as iTime runs: a
    // white outline with a violet glow outside and white inside.
    const char* const blobShader = R"(
varying vec2 fragCoord;
uniform float iTime;

float shapeDistance (float shape, vec2 p, float R, float r)
{
    if (shape < 0.5)
        return abs (length (p) - R) - r;
    if (shape < 1.5)
        return abs (abs (p.x) + abs (p.y) - R) - r;
    if (shape < 2.5)
    {
        vec2 d = abs (p) - vec2 (R * 0.5, 30.0);
        return length (max (d, 0.0)) + min (max (d.x, d.y), 0.0);
    }
    return length (max (abs (p) - vec2 (R, R) + vec2 (r, r), 0.0)) - r;
}

float compose (float op, float first, float second, vec2 p)
{
    float k = op > 2.5 ? 0.4 : (op > 1.5 ? 1.2 : 1.0);
    float a = shapeDistance (first, p, 4.0, 1.5);
    float b = shapeDistance (second, p, 4.0 * k, 1.5 * k);
    if (op < 0.5)
        return a;
    if (op < 1.5)
        return min (a, b);
    if (op < 2.5)
        return max (a, b);
    return max (a, -b);
}

float sgn (float x)
{
    return x > 0.0 ? 1.0 : -1.0;
}

void main()
{
    float t = iTime;
    vec2 q = 2.0 * fragCoord - 1.0;

    float turn = mod (t, 23.0);
    if (turn < 8.0)
    {
        float a = smoothstep (0.0, 1.0, turn * 0.125) * 3.14159265;
        q = vec2 (q.x * cos (a) + q.y * sin (a), q.y * cos (a) - q.x * sin (a));
    }

    float warp = floor (mod (t, 40.0) / 4.0);
    float m = mod (t, 4.0) * 0.5;
    if (m > 1.0)
        m = 2.0 - m;
    float s = smoothstep (0.0, 1.0, m);
    if (warp < 0.5)
        q.x += q.y * s;
    else if (warp < 1.5)
        q.y += (0.045 - abs (q.x)) * s;
    else if (warp < 2.5)
        q.x -= sgn (q.x) * (0.05 - 0.5 * abs (q.y)) * s;
    else if (warp < 3.5)
        q.y -= sgn (q.y) * 0.5 * abs (q.x) * s;

    vec2 p = q * 0.1 * 100.0;
    float T = t * 0.45;
    float blend = smoothstep (0.0, 1.0, fract (T));
    float first = compose (floor (mod (T, 4.0)), floor (mod (T, 4.0)), floor (mod (T + 5.0, 4.0)), p);
    float second = compose (floor (mod (T + 1.0, 4.0)), floor (mod (T + 1.0, 4.0)), floor (mod (T + 6.0, 4.0)), p);
    float d = mix (first, second, blend) * 0.01;

    float border = 1.0 - smoothstep (0.0, 1.0, abs (d) * 300.0);
    vec4 fill = vec4 (1.0);
    if (d > 0.0)
    {
        float o = 1.0 - smoothstep (0.0, 1.0, d < 0.0033 ? 0.0 : (d - 0.0033) * 40.0);
        fill = o * vec4 (148.0, 77.0, 246.0, 255.0) / 255.0;
    }
    gl_FragColor = border * vec4 (1.0) + (1.0 - border) * fill;
}
)";

    // The offset counts bytes into whichever buffer is bound to GL_ARRAY_BUFFER, so the vertex
    // buffer must be bound first. A location of -1 means the linked program has no such attribute,
    // and passing it on would raise a GL error.
    void pointAttribute (GLint location, int components, int offset)
    {
        if (location < 0)
            return;
        glVertexAttribPointer ((GLuint) location, components, GL_FLOAT, GL_FALSE, (GLsizei) sizeof (KeyboardVertex),
                               reinterpret_cast<const void*> ((std::size_t) offset));
        glEnableVertexAttribArray ((GLuint) location);
    }

    // Enabled arrays are context state, not program state. Left on, they would carry over into the
    // next program, whose locations may differ.
    void releaseAttribute (GLint location)
    {
        if (location >= 0)
            glDisableVertexAttribArray ((GLuint) location);
    }
} // namespace

V2FretlessKeyboard3D::V2FretlessKeyboard3D (TavorineAudioProcessor& processor, juce::OpenGLContext& c)
    : context (c),
      model (processor.getSynth().getFretboardModel()),
      scale (processor.getSynth().getFretlessScale()),
      dispatcher (processor.getSynth().getFretlessController())
{
    // Drawn here, on the message thread, so that the render thread only uploads it.
    getNoteNameAtlas();
}

V2FretlessKeyboard3D::~V2FretlessKeyboard3D()
{
    // Releasing needs the context: its closing does it before this object goes.
    jassert (! resourcesCreated);
}

// Painted once, on the first call, and shared by every renderer after that. The strip is 4096 by
// 256 pixels: cells 0 to 11 hold the note names from C to B, 12 a dark disc, 15 solid white, and
// 13 and 14 stay transparent. The geometry's texture coordinates have to agree with this layout.
const juce::Image& V2FretlessKeyboard3D::getNoteNameAtlas()
{
    static const juce::Image atlas = [] {
        constexpr int cell = 256;
        juce::Image image (juce::Image::ARGB, 16 * cell, cell, true);
        juce::Graphics g (image);

        const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto cellArea = [] (int index) { return juce::Rectangle<float> ((float) (index * cell), 0.0f, (float) cell, (float) cell); };

        for (int i = 0; i < 12; ++i)
        {
            // The 6 pixel inset leaves a transparent border, so a disc never touches the
            // neighbouring cell.
            const auto badge = cellArea (i).reduced (6.0f);
            // For a natural such as "C" the second character is the terminating zero, so the test
            // is valid for one-letter names too.
            const bool sharp = names[i][1] == '#';
            g.setColour (sharp ? juce::Colour (116, 60, 194) : juce::Colour (148, 77, 246));
            g.fillEllipse (badge);
            // Heavy strokes, so that the names stay legible when the cell is drawn a few pixels wide.
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (getSharedFont (sharp ? 136.0f : 168.0f), names[i], badge.getX(), badge.getY(), badge.getWidth(),
                                  badge.getHeight(), juce::Justification::centred, 1);
            juce::Path outline;
            glyphs.createPath (outline);
            g.setColour (juce::Colours::white);
            g.fillPath (outline);
            g.strokePath (outline, juce::PathStrokeType (sharp ? 10.0f : 12.0f, juce::PathStrokeType::curved));
        }

        g.setColour (juce::Colour (38, 34, 48));
        g.fillEllipse (cellArea (12).reduced (6.0f));
        g.setColour (juce::Colours::white);
        g.fillRect (cellArea (15));
        return image;
    }();
    return atlas;
}

bool V2FretlessKeyboard3D::buildProgram (juce::OpenGLShaderProgram& shader, const char* name, const juce::String& vertexCode,
                                         const juce::String& fragmentCode)
{
    // The chain stops at the first step that fails, so getLastError() reports that step.
    const bool built = shader.addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (vertexCode))
                    && shader.addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (fragmentCode)) && shader.link();
    if (! built)
        std::fprintf (stderr, "keyboard: the %s shader program failed: %s\n", name, shader.getLastError().trim().toRawUTF8());
    return built;
}

void V2FretlessKeyboard3D::compile (Program& program, const char* name, const juce::String& vertexCode, const juce::String& fragmentCode)
{
    // Replacing the whole record drops the old program and its locations. usable is set only at
    // the very end, once linking has succeeded and the locations are read.
    program = Program();
    program.shader = std::make_unique<juce::OpenGLShaderProgram> (context);
    auto& shader = *program.shader;

    // A program that fails is not used: its draws are skipped, the rest of the keyboard draws.
    if (! buildProgram (shader, name, vertexCode, fragmentCode))
        return;

    // Names a program does not use come back as -1, and draw() skips them. The text shader has no
    // iTime, for example, and the blob shader has no tex.
    const auto id = shader.getProgramID();
    program.position = glGetAttribLocation (id, "Position");
    program.colour = glGetAttribLocation (id, "Colour");
    program.texCoord = glGetAttribLocation (id, "TexCoord");
    program.scale = glGetUniformLocation (id, "scale");
    program.tex = glGetUniformLocation (id, "tex");
    program.time = glGetUniformLocation (id, "iTime");
    program.usable = true;
}

void V2FretlessKeyboard3D::createResources()
{
    // Frees what an earlier context setup left, so a second call does not leak buffers or
    // programs.
    releaseResources();

    atlas.loadImage (getNoteNameAtlas());

    compile (textProgram, "text", vertexShader, textShader);
    compile (colourProgram, "colour", vertexShader, colourShader);
    compile (keyBoxProgram, "key box", vertexShader, keyBoxShader);
    // Each finger slot has its own program from the same source. The shape depends on iTime alone:
    // at 9 the turn phase is past 8, so nothing rotates, warp is floor (9 / 4) = 2, and its
    // strength s is smoothstep (0.5) = 0.5, halfway into that warp.
    for (auto& program : blobProgram)
        compile (program, "blob", vertexShader, blobShader);

    // Storage is reserved once at a fixed size and left unfilled; draw() overwrites the front of
    // it. The largest layer must therefore fit in vertexBufferBytes and indexBufferBytes, because
    // glBufferSubData does not grow a buffer.
    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, vertexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers (1, &indexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, indexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);

    resourcesCreated = true;
}

// Must run with the context current, since programs, texture and buffers are deleted through it.
// The flag makes a repeated call do nothing.
void V2FretlessKeyboard3D::releaseResources()
{
    if (! resourcesCreated)
        return;

    textProgram = Program();
    colourProgram = Program();
    keyBoxProgram = Program();
    for (auto& program : blobProgram)
        program = Program();
    atlas.release();

    glDeleteBuffers (1, &vertexBuffer);
    glDeleteBuffers (1, &indexBuffer);
    vertexBuffer = indexBuffer = 0;
    resourcesCreated = false;
}

// Takes effect without a redraw request here: needsFrame() notices that the size differs from the
// one last shown.
void V2FretlessKeyboard3D::setViewSize (float width, float height)
{
    viewWidth = width;
    viewHeight = height;
}

// Draws everything geometry holds at the moment of the call, from its first vertex, with the given
// program. A program that failed to build or an empty layer draws nothing.
void V2FretlessKeyboard3D::draw (Program& program, float time)
{
    const int count = geometry.getVertexCount();
    if (! program.usable || count == 0)
        return;

    program.shader->use();

    // The same two buffers serve all layers of a frame. GL executes commands in order, so a draw
    // already issued keeps the data it was given even though the next layer overwrites it.
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) count * (GLsizeiptr) sizeof (KeyboardVertex), geometry.getVertices());
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferSubData (GL_ELEMENT_ARRAY_BUFFER, 0, (GLsizeiptr) geometry.getIndexCount() * (GLsizeiptr) sizeof (std::uint16_t),
                     geometry.getIndices());

    // Three position floats take bytes 0 to 11, four colour floats 12 to 27 and two texture floats
    // 28 to 35. These offsets must change together with KeyboardVertex.
    pointAttribute (program.position, 3, 0);
    pointAttribute (program.colour, 4, 12);
    pointAttribute (program.texCoord, 2, 28);

    if (program.tex >= 0)
        glUniform1i (program.tex, 0);
    // At scale 1 the vertex shader maps 0 to 1 onto -1 to 1 on both axes, so x = 0.25 lands at
    // -0.5, a quarter of the way across.
    if (program.scale >= 0)
        glUniform2f (program.scale, 1.0f, 1.0f);
    if (program.time >= 0)
        glUniform1f (program.time, time);

    // With index buffer bound, nullptr means offset 0 into it. Indices are 16 bits wide, so a
    // layer can address at most 65536 vertices.
    glDrawElements (GL_TRIANGLES, geometry.getIndexCount(), GL_UNSIGNED_SHORT, nullptr);

    releaseAttribute (program.position);
    releaseAttribute (program.colour);
    releaseAttribute (program.texCoord);
}

void V2FretlessKeyboard3D::render()
{
    // Read once, so that the viewport and the aspect ratio of this frame agree even if the message
    // thread changes the size meanwhile.
    const float width = viewWidth, height = viewHeight;
    const auto renderScale = (float) context.getRenderingScale();

    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    // The viewport is in physical pixels: a view 1024 wide at a rendering scale of 2 needs 2048.
    glViewport (0, 0, juce::roundToInt (width * renderScale), juce::roundToInt (height * renderScale));
    glEnable (GL_BLEND);
    // Colours carry straight alpha, not premultiplied. With the depth test off, the order of the
    // draws below decides what lies on top.
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable (GL_DEPTH_TEST);

    // Comes after the clear, so a frame without resources is black instead of undefined. Written
    // as a negation, the size test also rejects NaN, and it protects the division by height below.
    if (! resourcesCreated || ! (width > 0.0f) || ! (height > 0.0f))
        return;

    glActiveTexture (GL_TEXTURE0);
    // The texture parameters below apply to the bound texture, so the atlas has to be bound first,
    // on the unit 0 that draw() gives to tex.
    atlas.bind();
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // One snapshot serves all layers, so a finger moving during the frame cannot appear at two
    // places.
    geometry.capture (model, scale);
    const float aspect = width / height;

    if (showFrets)
    {
        // Each build is followed by its draw before the next build, because draw() sends whatever
        // geometry holds at that time.
        geometry.buildKeyBoxes();
        draw (keyBoxProgram);
        geometry.buildStringsAndRoots();
        draw (colourProgram);
    }

    if (showNoteNames)
    {
        geometry.buildNoteNames (aspect);
        draw (textProgram);
    }

    geometry.buildFingerDiamonds();
    draw (colourProgram);

    // Blobs come last and so cover the other layers. A slot for which buildBlob() returns false is
    // skipped.
    for (int finger = 0; finger < blobPrograms; ++finger)
        if (geometry.buildBlob (finger, aspect))
            draw (blobProgram[(std::size_t) finger], geometry.blobTime (finger));

    // JUCE paints components through this same context after renderOpenGL(), so the bindings are
    // cleared for it.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram (0);
    atlas.unbind();
}

// Positions count downwards from the top of the view, the keyboard upwards from the bottom, hence
// the flipped y. In a 1024 by 595 view, (256, 0) becomes (0.25, 1). A drag that leaves the view is
// held at its edge, and a dimension that is not positive gives 0.
juce::Point<float> V2FretlessKeyboard3D::normalised (juce::Point<float> position) const
{
    const float width = viewWidth, height = viewHeight;
    const float x = width > 0.0f ? juce::jlimit (0.0f, width, position.x) / width : 0.0f;
    const float y = height > 0.0f ? 1.0f - juce::jlimit (0.0f, height, position.y) / height : 0.0f;
    return { x, y };
}

void V2FretlessKeyboard3D::touchDownOrMove (TouchPointer pointer, int moving, juce::Point<float> position)
{
    const auto at = normalised (position);
    dispatcher.touchesDown (pointer, moving, at.x, at.y);
    // Draining right away lets the touch's MIDI reach the next audio block; left to the refresh
    // step, it could wait about 67 ms.
    dispatcher.drainMidi();
}

void V2FretlessKeyboard3D::touchUp (TouchPointer pointer)
{
    dispatcher.touchesUp (pointer);
    dispatcher.drainMidi();
}

void V2FretlessKeyboard3D::refresh() { dispatcher.refresh(); }

// Answering true also records the present state as shown, so the caller must follow it with a
// repaint; otherwise that change would not be asked for again.
bool V2FretlessKeyboard3D::needsFrame()
{
    latest.geometry->capture (model, scale);
    latest.width = viewWidth;
    latest.height = viewHeight;
    latest.frets = showFrets;
    latest.noteNames = showNoteNames;

    // An active finger needs a new frame even at rest, since its blob changes with time. anyShown
    // is false until the first call has passed, which forces the first frame before shown holds
    // anything to compare with.
    const bool same = anyShown && ! latest.geometry->hasActiveFinger() && latest.width == shown.width && latest.height == shown.height
                   && latest.frets == shown.frets && latest.noteNames == shown.noteNames
                   && latest.geometry->drawsLike (*shown.geometry, latest.width);
    if (same)
        return false;

    // Swapping hands the older snapshot to latest, where the next capture overwrites it.
    std::swap (shown, latest);
    anyShown = true;
    return true;
}
} // namespace quarn
