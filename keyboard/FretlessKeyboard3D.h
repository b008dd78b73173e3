#pragma once

#include "keyboard/FretlessKeyboardGeometry.h"
#include "keyboard/TouchDispatcher.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

class TavorineAudioProcessor;
class FretlessScale;

namespace quarn
{
// Draws the keyboard surface with OpenGL, over black: a key box wherever a scale degree falls on
// a row, a string through each row, a diamond on every root, the note names of the scale's cells,
// a diamond at each finger's sounding pitch and an animated blob under each finger. It also
// passes the view's pointer events to the keyboard's touch dispatcher.
//
// Threads: the object, and with it the dispatcher (whose creation resets the controller), is
// made and deleted on the message thread while no context renders it; pointer events, the flag
// and size setters and the refresh run there too. The render thread only creates and releases
// the drawing resources and draws, from a copy of the model and the scale taken at the start of
// each frame.
class V2FretlessKeyboard3D
{
public:
    static constexpr int blobPrograms = 16;
    static constexpr int vertexBufferBytes = FretlessKeyboardGeometry::maxVertices * (int) sizeof (KeyboardVertex);
    static constexpr int indexBufferBytes = FretlessKeyboardGeometry::maxIndices * (int) sizeof (std::uint16_t);

    V2FretlessKeyboard3D (TavorineAudioProcessor& processor, juce::OpenGLContext& context);
    ~V2FretlessKeyboard3D();

    // Render thread, with the context active. Creating again after a release is allowed.
    void createResources();
    void releaseResources();
    void render();

    // Message thread.
    void setViewSize (float width, float height);
    void setShowFrets (bool show) { showFrets = show; }
    void setShowNoteNames (bool show) { showNoteNames = show; }
    bool getShowFrets() const { return showFrets; }
    bool getShowNoteNames() const { return showNoteNames; }

    // A pointer goes down (moving 0) or moves (moving 1) at a position in view pixels; positions
    // outside the view count as on its edge, and y runs upwards from the bottom of the view.
    void touchDownOrMove (TouchPointer pointer, int moving, juce::Point<float> position);
    void touchUp (TouchPointer pointer);
    // The keyboard's glide and glow step.
    void refresh();
    // True when a frame drawn now would differ from the last one this answered true for: while
    // a finger is down, and after any change to the model, the scale, the display flags or the
    // size. The first call answers true.
    bool needsFrame();

    // The note-name artwork: 16 cells of 256 x 256 in a row, the twelve names from C in cells 0
    // to 11, an empty badge in 12, nothing in 13 and 14, opaque white in 15. Made once.
    static const juce::Image& getNoteNameAtlas();

    // Compiles and links GLSL 1.x sources (translated to the context's version) into the program;
    // on failure prints the log to standard error and answers false. Render thread.
    static bool buildProgram (juce::OpenGLShaderProgram& program, const char* name, const juce::String& vertexCode,
                              const juce::String& fragmentCode);

private:
    struct Program
    {
        std::unique_ptr<juce::OpenGLShaderProgram> shader;
        bool usable = false;
        GLint position = -1, colour = -1, texCoord = -1;
        GLint scale = -1, tex = -1, time = -1;
    };

    void compile (Program& program, const char* name, const juce::String& vertexCode, const juce::String& fragmentCode);
    void draw (Program& program, float time = 0.0f);
    juce::Point<float> normalised (juce::Point<float> position) const;

    juce::OpenGLContext& context;
    FretboardModel& model;
    FretlessScale& scale;
    TouchDispatcher dispatcher;

    std::atomic<float> viewWidth { 1024.0f };
    std::atomic<float> viewHeight { 595.0f };
    std::atomic<bool> showFrets { true };
    std::atomic<bool> showNoteNames { true };

    // Message thread only: what the frame asked for last showed, and a capture to compare with it.
    struct ShownFrame
    {
        std::unique_ptr<FretlessKeyboardGeometry> geometry = std::make_unique<FretlessKeyboardGeometry>();
        float width = 0.0f, height = 0.0f;
        bool frets = true, noteNames = true;
    };
    ShownFrame shown, latest;
    bool anyShown = false;

    // Render thread only.
    FretlessKeyboardGeometry geometry;
    juce::OpenGLTexture atlas;
    Program textProgram, colourProgram, keyBoxProgram;
    std::array<Program, blobPrograms> blobProgram;
    GLuint vertexBuffer = 0, indexBuffer = 0;
    bool resourcesCreated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2FretlessKeyboard3D)
};
} // namespace quarn
