/*
 * A timer tick picks the trace colour from the voice snapshot and asks for a repaint, and the
 * painting itself consumes the feed's blocks. Visibility starts and stops the timer, and since
 * painting also tests the timer, a stopped panel neither draws nor analyses a spectrum. The levels
 * live in the analyser between paints.
 */
#include "ui/editor/ScopePanel.h"

#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Scope::V2Scope (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p)
    : V2ComponentHelper (e, p), traceColour (getThemeColour ("componentBackground"))
{
}

V2Scope::~V2Scope() { stopTimer(); }

void V2Scope::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (shouldBeVisible)
        startTimerHz (refreshHz);
    else
        stopTimer();
    traceColour = getThemeColour ("componentBackground");
}

juce::Colour V2Scope::colourAt (float x, float y)
{
    // Blends along x at both edges first, then along y: (0.5, 1) is halfway between source1 and
    // source2, and (1, 0) is source3.
    const auto bottom = getThemeColour ("source4").interpolatedWith (getThemeColour ("source3"), x);
    const auto top = getThemeColour ("source1").interpolatedWith (getThemeColour ("source2"), x);
    return bottom.interpolatedWith (top, y);
}

void V2Scope::timerCallback()
{
    // The snapshot is still read after request(), so the reference has to stay valid until the
    // loop ends.
    auto& exchange = processor->getSynth().getVoiceDisplay();
    const auto& snapshot = exchange.latest();
    exchange.request();

    // The last sounding voice decides.
    for (int v = 0; v < snapshot.numVoices; ++v)
        traceColour = colourAt (snapshot.morphX[(size_t) v], snapshot.morphY[(size_t) v]);
    repaint();
}

void V2Scope::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    paintBackground (g, h);
    g.setColour (traceColour);

    if (auto* feed = processor != nullptr ? processor->getAnalyser() : nullptr; feed != nullptr && isTimerRunning())
    {
        // What was computed at the last paint is drawn now; this paint computes the next frame.
        analyser.paintSpectrum (g, w, h);
        if (feed->isBlockReady())
            analyser.updateSpectrum (*feed);
    }

    paintEdges (g, topEdge);
}

void V2Scope::resized() { updateLayoutMetrics(); }
} // namespace quarn
