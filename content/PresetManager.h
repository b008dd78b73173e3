#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavorineAudioProcessor;

namespace quarn
{
// Interim form of the content library: loads preset documents into the processor and answers
// the host's program questions. Banks, categories and preset files arrive with the library.
class PresetManager
{
public:
    explicit PresetManager (TavorineAudioProcessor& processor);
    ~PresetManager();

    // Message thread: suspends processing, resets the processor, loads the document, resumes.
    void loadPreset (const juce::XmlElement& document);

    void setCurrentProgram (int index);
    int getCurrentProgram() const { return currentProgram; }
    juce::String getProgramName (int bankIndex, int presetIndex) const;
    juce::String getCurrentPresetName() const { return currentPresetName; }

    // May be called from the audio thread; the change happens on the message thread.
    void selectBankByIndex (int index);
    juce::String getCurrentBank() const { return currentBank; }

    static juce::StringArray getSourceCategories();
    static juce::StringArray getSourcesInCategory (const juce::String& category);
    juce::String getFactorySourcesFolder() const;
    juce::String getUserSourcesFolder() const;

    // Every ".smset" of the library, category by category; rescan replaces the one process-wide
    // kept list, which is otherwise returned as it is.
    static juce::Array<juce::File> getAllSources (bool rescan);

    class AsyncProgramChange : public juce::CallbackMessage
    {
    public:
        AsyncProgramChange (PresetManager& owner, int programIndex);
        void messageCallback() override;

    private:
        juce::WeakReference<PresetManager> manager;
        int index;
    };

private:
    void loadProgramOnMessageThread (int index);

    TavorineAudioProcessor& processor;
    std::unique_ptr<juce::XmlElement> currentDocument;
    juce::String currentPresetName { "INIT" };
    juce::String currentBank;
    int currentProgram = 0;

    static juce::CriticalSection sourcesLock;
    static juce::Array<juce::File> keptSources;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
};
} // namespace quarn
