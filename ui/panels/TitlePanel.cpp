/*
 * Draws a titled background tinted with the accent colour and, on each resize, recomputes the
 * layout metrics before placing the title from them.
 */
#include "ui/panels/TitlePanel.h"

namespace quarn
{
V2TitlePanel::V2TitlePanel (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, const juce::String& title, juce::Colour accent)
    : V2ComponentHelper (e, p)
{
    accentColour = accent;
    titleLabel = createGreyLabel (title);
    titleLabel->setInterceptsMouseClicks (false, false);
}

void V2TitlePanel::paint (juce::Graphics& g)
{
    paintBackground (g, panelHeight);
    paintEdges (g, topEdge | bottomEdge | leftEdge | rightEdge);
}

void V2TitlePanel::resized()
{
    updateLayoutMetrics();
    // With panelWidth 850 and spacingX 8 the label runs from 12 to 842, leaving spacingX free on
    // the right.
    titleLabel->setBounds (spacingX + 4, spacingY, panelWidth - 2 * spacingX - 4, fontSize);
    contentTop = titleLabel->getBottom() + 4;
}
} // namespace quarn
