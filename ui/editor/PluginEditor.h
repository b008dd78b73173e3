#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TavorineAudioProcessor;

// Interim editor: shows the program's name and version until the editor shell lands.
class TavorineAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavorineAudioProcessorEditor (TavorineAudioProcessor& processor);
    ~TavorineAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    TavorineAudioProcessor& processor;
    juce::Typeface::Ptr typeface;
    std::unique_ptr<juce::Thread> installer; // the factory-content check of every opening
};
