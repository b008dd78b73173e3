/*
 * Hosts the OpenGL keyboard in a component and feeds it from three sources: mouse and touch
 * events, parameter changes and one timer. The constructor sets up the context, reads the
 * parameters, then makes the renderer and attaches the context, in that order. The renderer
 * pointer changes only on the message thread while the context is detached, which is why the
 * render callbacks can read it without a lock. Display flags and the view size are kept here as
 * well as in the renderer, so that a renderer made later starts with them.
 */
#include "keyboard/FretlessKeyboard.h"

#include "core/PluginProcessor.h"

namespace quarn
{
V2FretlessKeyboard::V2FretlessKeyboard (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : editor (e), processor (p), handOff ([this] (int index, float value) { handleMessage (AsyncCreateMessage (index, value)); })
{
    jassert (processor != nullptr);

    // The renderer and the pixel format settings have to be in place before attachTo(), which
    // setRenderingActive (true) calls further down.
    context.setRenderer (this);
    context.setComponentPaintingEnabled (true);
    context.setMultisamplingEnabled (false);
    // Frames are asked for by the timer, only when there is something new to show.
    context.setContinuousRepainting (false);
    context.setTextureMagnificationFilter (juce::OpenGLContext::nearest);

    auto& tree = processor->getValueTreeState();
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i] = tree.getParameter (displayParameterIds[i]);
        if (parameters[i] != nullptr)
        {
            // The index is registered before the listener is added, so no change can arrive for an
            // index that handOff has not been told about.
            handOff.watch (parameters[i]->getParameterIndex());
            parameters[i]->addListener (this);
        }
    }

    // What the parameters hold now, not what they held when the program started.
    showFrets = parameterIsOn (displayParameterIds[fretsParameter]);
    showNoteNames = parameterIsOn (displayParameterIds[noteNamesParameter]);

    if (editor != nullptr)
        editor->addListener (this);

    // Comes after the two flags are read, because createRenderer() copies them into the new
    // object.
    setRenderingActive (true);
    startTimerHz (framesPerSecond);
}

V2FretlessKeyboard::~V2FretlessKeyboard()
{
    // The sources of new calls stop first, then the context is detached. The pointer records go
    // last, since setRenderingActive (false) still walks them.
    stopTimer();
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);

    setRenderingActive (false);
    pointers.clear();
}

// A parameter that does not exist counts as on, which matches the flags' initial values.
bool V2FretlessKeyboard::parameterIsOn (const char* id) const
{
    auto* parameter = processor->getValueTreeState().getParameter (id);
    return parameter == nullptr || parameter->getValue() >= 0.5f;
}

void V2FretlessKeyboard::createRenderer()
{
    renderer = std::make_unique<V2FretlessKeyboard3D> (*processor, context);
    renderer->setViewSize (viewWidth, viewHeight);
    renderer->setShowFrets (showFrets);
    renderer->setShowNoteNames (showNoteNames);
}

void V2FretlessKeyboard::setRenderingActive (bool active)
{
    if (active == isRenderingActive())
        return;

    if (active)
    {
        createRenderer();
        // With no display there is nothing to draw on; the view still takes its pointers.
        if (! juce::Desktop::getInstance().isHeadless())
            context.attachTo (*this);
        return;
    }

    // Detaching waits for the render thread to leave the context and releases the drawing
    // resources; only then does the object go.
    context.detach();
    renderer.reset();
    // The records stay until their mouseUp, but no longer reach a renderer. A finger held across
    // off and on again has its drags ignored, and its release only deletes the record.
    for (auto* record : pointers)
        record->known = false;
}

void V2FretlessKeyboard::setViewSize (float width, float height)
{
    viewWidth = width;
    viewHeight = height;
    if (renderer != nullptr)
        renderer->setViewSize (width, height);
}

V2FretlessKeyboard::PointerRecord* V2FretlessKeyboard::findRecord (const juce::MouseInputSource& source) const
{
    for (auto* record : pointers)
        if (record->source == source)
            return record;
    return nullptr;
}

void V2FretlessKeyboard::mouseDown (const juce::MouseEvent& event)
{
    auto* record = findRecord (event.source);
    if (record == nullptr)
        record = pointers.add (new PointerRecord { event.source });

    record->known = renderer != nullptr;
    if (record->known)
        renderer->touchDownOrMove (record, 0, event.position);
}

void V2FretlessKeyboard::mouseDrag (const juce::MouseEvent& event)
{
    if (auto* record = findRecord (event.source); record != nullptr && record->known && renderer != nullptr)
        renderer->touchDownOrMove (record, 1, event.position);
}

void V2FretlessKeyboard::mouseUp (const juce::MouseEvent& event)
{
    auto* record = findRecord (event.source);
    if (record == nullptr)
        return;
    // The renderer is told before the record is deleted, because the record's address is what
    // identifies the finger there.
    if (record->known && renderer != nullptr)
        renderer->touchUp (record);
    pointers.removeObject (record);
}

void V2FretlessKeyboard::timerCallback()
{
    constexpr double period = 1000.0 / refreshesPerSecond;
    constexpr int mostStepsAtOnce = 8;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    // After a long stall (or at the first tick) the steps start again from now.
    if (nextRefreshTime <= 0.0 || now - nextRefreshTime > mostStepsAtOnce * period)
        nextRefreshTime = now;

    // A period is 66.7 ms. A tick 150 ms after the due time runs three steps (0, 66.7 and 133.3)
    // and leaves the next due at 200; one 600 ms late exceeds 8 periods (533 ms) and runs a single
    // step.
    for (; nextRefreshTime <= now; nextRefreshTime += period)
        if (renderer != nullptr)
            renderer->refresh();

    // The timer ticks a little faster than frames may come; late ticks are not made up for.
    constexpr double framePeriod = 1000.0 / framesPerSecond;
    if (renderer == nullptr || now < nextFrameTime)
        return;
    // With a 16.7 ms period, a frame due at 100 and ticked at 105 makes the next due at 116.7,
    // keeping the rhythm; ticked at 120 it is due at 136.7.
    nextFrameTime = now - nextFrameTime > framePeriod ? now + framePeriod : nextFrameTime + framePeriod;
    if (renderer->needsFrame())
        context.triggerRepaint();
}

void V2FretlessKeyboard::newOpenGLContextCreated()
{
    context.setSwapInterval (1);
    if (renderer != nullptr)
        renderer->createResources();
}

void V2FretlessKeyboard::renderOpenGL()
{
    if (renderer != nullptr)
        renderer->render();
    ++framesDrawn;
}

void V2FretlessKeyboard::openGLContextClosing()
{
    if (renderer != nullptr)
        renderer->releaseResources();
}

// JUCE may call this from the audio thread, so the value is only passed on here; the lambda given
// to handOff brings it to handleMessage().
void V2FretlessKeyboard::parameterValueChanged (int parameterIndex, float newValue) { handOff.parameterChanged (parameterIndex, newValue); }

void V2FretlessKeyboard::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    const bool on = change->newValue >= 0.5f;
    if (parameters[fretsParameter] != nullptr && change->parameterIndex == parameters[fretsParameter]->getParameterIndex())
    {
        showFrets = on;
        if (renderer != nullptr)
            renderer->setShowFrets (on);
    }
    else if (parameters[noteNamesParameter] != nullptr && change->parameterIndex == parameters[noteNamesParameter]->getParameterIndex())
    {
        showNoteNames = on;
        if (renderer != nullptr)
            renderer->setShowNoteNames (on);
    }
}
} // namespace quarn
