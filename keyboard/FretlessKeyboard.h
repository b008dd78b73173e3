#pragma once

#include "keyboard/FretlessKeyboard3D.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

class TavorineAudioProcessor;

namespace quarn
{
// The on-screen keyboard of the standalone keyboard layout: owns the OpenGL context that draws
// the keyboard (V2FretlessKeyboard3D), turns each mouse or touch source that is down into a
// pointer of the keyboard's touch dispatcher, and follows the "display frets" and "display note
// names" parameters. The layout that creates it tells it its drawing size (setViewSize).
//
// The renderer object lives from each attach of the context to the next detach, made and
// deleted here on the message thread; a new one resets the keyboard's controller, so a finger
// that was down before it stays silent until it is pressed again. While the view exists a timer
// runs the keyboard's glide and glow step 15 times a second, whatever the frame rate; a tick that
// comes late (a busy message thread) makes up for the steps it missed, so that glides keep their
// speed. The same timer asks for the frames: at most 60 a second, whatever the driver makes of
// the swap interval, and none that would equal the last (nothing held, fading or changed).
class V2FretlessKeyboard : public juce::Component,
                           public TavorineAudioProcessorEditor::Listener,
                           public juce::OpenGLRenderer,
                           public juce::AudioProcessorParameter::Listener,
                           public juce::MessageListener,
                           private juce::Timer
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2FretlessKeyboard>;

    static constexpr int refreshesPerSecond = 15;
    static constexpr int framesPerSecond = 60;
    static constexpr const char* displayParameterIds[5] = { "display blobby", "display blobby colour", "display blobby size",
                                                            "display frets", "display note names" };
    static constexpr std::size_t fretsParameter = 3, noteNamesParameter = 4;

    V2FretlessKeyboard (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2FretlessKeyboard() override;

    // The drawing size in view pixels; the standalone layout passes the view's own size.
    void setViewSize (float width, float height);

    // Detaches the context and deletes the renderer object (false), or makes a new renderer
    // object and attaches the context again (true). The editor's alert dialog does this while it
    // shows.
    void setRenderingActive (bool active);
    bool isRenderingActive() const { return renderer != nullptr; }

    bool getShowFrets() const { return showFrets; }
    bool getShowNoteNames() const { return showNoteNames; }
    juce::OpenGLContext& getContext() { return context; }
    // Frames drawn by the render thread since the view was made.
    int getFramesDrawn() const { return framesDrawn.load(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    void keyboardRenderingChanged (bool active) override { setRenderingActive (active); }

private:
    // One mouse or touch source while it is down; its address is the dispatcher's pointer.
    struct PointerRecord
    {
        juce::MouseInputSource source;
        bool known = false; // pressed while the present renderer object existed
    };

    PointerRecord* findRecord (const juce::MouseInputSource& source) const;
    void createRenderer();
    void timerCallback() override;
    bool parameterIsOn (const char* id) const;

    TavorineAudioProcessorEditor* editor;
    TavorineAudioProcessor* processor;
    juce::OwnedArray<PointerRecord> pointers;
    double nextRefreshTime = 0.0; // milliseconds, on the high-resolution counter
    double nextFrameTime = 0.0;
    std::atomic<int> framesDrawn { 0 };
    juce::OpenGLContext context;
    std::unique_ptr<V2FretlessKeyboard3D> renderer;
    std::array<juce::RangedAudioParameter*, 5> parameters {};
    float viewWidth = 1024.0f, viewHeight = 595.0f;
    bool showFrets = true, showNoteNames = true;
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2FretlessKeyboard)
};
} // namespace quarn
