#pragma once

#include "modulation/ModulationMatrix.h"
#include "ui/editor/PluginEditor.h"
#include "ui/toolkit/ParameterHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TavorineAudioProcessor;

namespace quarn
{
// The morph pad: a field in which a circular handle sets where the voices sit between the four
// sources, writing "vector x" and "vector y" and following them back. It draws the map of the
// morph mode ("morph linear"), colours the handle by blending the source colours, and moves the
// handle with the played MIDI of a modulation source routed to the morph position (display
// only, nothing is written).
//
// The handle lives on a 0..127 grid, y = 0 at the top. Outside the XY mode "vector x" is always
// the centre column. A press within 24 pixels of the handle grabs it: the drag is one undo step
// and one change gesture per vector; a double-click resets both vectors to their defaults.
class V2ParameterXYPad : public juce::Component,
                         public juce::AudioProcessorParameter::Listener,
                         public juce::MessageListener,
                         public TavorineAudioProcessorEditor::Listener
{
public:
    using AsyncCreateMessage = ParameterChangeMessage<V2ParameterXYPad>;

    static constexpr float gridSize = 127.0f;
    static constexpr float centreColumn = 63.0f;
    static constexpr int grabDistance = 24;

    V2ParameterXYPad (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2ParameterXYPad() override;

    void setMorphMode (float mode);
    void pushToParameters();

    float getHandleX() const { return handleX; }
    float getHandleY() const { return handleY; }
    float getMorphMode() const { return morphMode; }
    bool isDragging() const { return dragging; }

    // Where the handle is drawn, and its colour there.
    juce::Point<int> getHandleCentre() const;
    juce::Colour getHandleColour() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message& message) override;

    void midiMessagesReceived (std::vector<juce::MidiMessage> messages) override;

private:
    enum Bound
    {
        vectorX,
        vectorY,
        models,
        morphLinear,
        numBound
    };

    void showModulation (const ModulationMatrix::SourceTable& table, int source, int value);
    void drawMap (juce::Graphics& g) const;

    TavorineAudioProcessorEditor* editor;
    TavorineAudioProcessor* processor;
    bool dragging = false;
    float handleX = 0.0f;
    float handleY = 0.0f;
    float morphMode = 0.0f;
    std::array<juce::RangedAudioParameter*, numBound> parameters {};
    std::array<juce::RangedAudioParameter*, 4> controllerIds {};
    ParameterHandOff handOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2ParameterXYPad)
};
} // namespace quarn
