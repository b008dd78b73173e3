#pragma once

#include "ui/editor/PluginEditor.h"
#include "ui/panels/TitlePanel.h"

namespace quarn
{
// The input-transform panel of one modulation source, titled with the source's short name and
// drawn in the source's colour. withRandomRate is true for the random source only.
class V2Transform : public V2TitlePanel, public TavorineAudioProcessorEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
    };

    V2Transform (TavorineAudioProcessorEditor* editor, TavorineAudioProcessor* processor, int source, const juce::String& shortName,
                 const juce::String& colourName, bool withRandomRate);
    ~V2Transform() override;

    // A null or already registered listener is ignored.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getSource() const { return source; }
    bool hasRandomRate() const { return withRandomRate; }

private:
    int source;
    juce::String colourName;
    bool withRandomRate;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2Transform)
};
} // namespace quarn
