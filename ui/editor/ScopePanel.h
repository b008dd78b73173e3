#pragma once

#include "ui/editor/ScopeAnalyser.h"
#include "ui/toolkit/ComponentHelper.h"

namespace quarn
{
// The voice scope: the output spectrum, drawn in the colour of the morph position of the last
// sounding voice, the source colours blended between the grid's corners (A top left, B top
// right, C bottom right, D bottom left). It runs only while shown; showing it starts over from
// "componentBackground". After the voices stop the last colour stays.
class V2Scope : public V2ComponentHelper
{
public:
    V2Scope (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor);
    ~V2Scope() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Colour getTraceColour() const { return traceColour; }

    // The colour of a morph position (x, y), each 0..1, y = 1 at the top.
    static juce::Colour colourAt (float x, float y);

    static constexpr int refreshHz = 30;

private:
    juce::Colour traceColour;
    ScopeAnalyser analyser; // the spectrum of the processor's scope feed
};
} // namespace quarn
