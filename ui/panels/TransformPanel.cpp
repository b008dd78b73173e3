#include "ui/panels/TransformPanel.h"

#include "ui/toolkit/ColourTheme.h"

namespace quarn
{
V2Transform::V2Transform (TavorineAudioProcessorEditor* e, TavorineAudioProcessor* p, int s, const juce::String& shortName,
                          const juce::String& colour, bool randomRate)
    : V2TitlePanel (e, p, shortName, getThemeColour (colour)), source (s), colourName (colour), withRandomRate (randomRate)
{
    if (editor != nullptr)
        editor->addListener (this);
}

V2Transform::~V2Transform()
{
    if (editor != nullptr)
        editor->removeListener (this);
}

void V2Transform::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void V2Transform::removeListener (Listener* listener) { listeners.remove (listener); }
} // namespace quarn
