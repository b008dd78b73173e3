#pragma once

#include "content/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TavorineAudioProcessor;
class InstallerThread;

namespace quarn
{
class V2ComponentHelper;
struct AnalysisSample;
} // namespace quarn

// The editor of both deliverables. It shows one content component laid out in a 1150 x 740 design
// space and scaled to its width; installs the factory content on a worker thread at every opening
// and then loads the default preset when the processor has had no sound yet; feeds the played MIDI
// to its listeners 60 times a second; turns Ctrl+Z and Ctrl+Shift+Z into undo and redo; and
// imports the files that the standalone program is asked to open.
class TavorineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public quarn::PresetManager::Listener,
                                     public juce::Timer,
                                     public juce::MessageListener
{
public:
    // Panels that follow the played MIDI, the modulation highlight and the "showBlobby" setting.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Every tick, also with no messages: what the engine played since the last tick, oldest first.
        virtual void midiMessagesReceived (std::vector<juce::MidiMessage>) {}
        virtual void modulationDisplayChanged (bool /*active*/, int /*destination*/, const juce::String& /*colourName*/, bool /*routed*/) {}
        virtual void showBlobbyChanged (bool /*show*/) {}
        // The on-screen keyboard's drawing context is to be detached (false) or attached again.
        virtual void keyboardRenderingChanged (bool /*active*/) {}
    };

    static constexpr int designWidth = 1150;
    static constexpr int designHeight = 740;
    static constexpr double aspectRatio = (double) (float) (1150.0 / 740.0);

    explicit TavorineAudioProcessorEditor (TavorineAudioProcessor& processor);
    ~TavorineAudioProcessorEditor() override;

    // True for the standalone program's keyboard layout (not started with "--no-keyboard").
    bool hasKeyboardLayout() const { return keyboardLayout; }

    // Attaches or detaches the on-screen keyboard's drawing context (keyboard layout only): the
    // keyboard view hears it as an editor listener, wherever the layout placed it.
    void setKeyboardRenderingActive (bool active);

    // Asks the engine to reset at the start of its next block; the one way the editor resets it.
    void resetProcessor();

    // Auditions the sample through the processor's preview player in place of the synthesiser;
    // null ends the audition. The sample's buffer must stay as it is while it plays.
    void previewSample (const quarn::AnalysisSample* sample);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    // Calls every registered listener in the order they registered (the modulation page sends
    // its highlight to the knobs this way).
    void callListeners (const std::function<void (Listener&)>& callback) { callListenersInOrder (callback); }

    bool canUndo() const;
    bool canRedo() const;

    bool getShowBigView();
    void setShowBigView (bool show);
    bool getShowBlobby();
    void setShowBlobby (bool show);

    // A file that the program is asked to open: presets, banks and curves are imported, loops are
    // copied to the user loops folder, sources and audio files open in the source page (keyboard
    // layout only). Files arriving before the factory content is installed wait for it.
    void handleOpenedUrl (const juce::URL& url);

    // The content component (quarn::V2StandaloneComponent or quarn::V2PluginComponent).
    quarn::V2ComponentHelper* getContent() const { return content.get(); }

    TavorineAudioProcessor& getProcessor() const { return processor; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    void presetLoadStarting() override;
    void presetLoaded() override;

    void timerCallback() override;
    void handleMessage (const juce::Message& message) override;

private:
    void createContent();
    void finishInstallation();
    void openUrl (const juce::URL& url);
    void copyLoop (const juce::File& file);
    void callListenersInOrder (const std::function<void (Listener&)>& callback);
    juce::PropertiesFile* settings();

    TavorineAudioProcessor& processor;
    juce::ApplicationProperties properties;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<quarn::V2ComponentHelper> content;
    std::unique_ptr<InstallerThread> installer;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> cornerResizer;
    bool keyboardLayout = false;
    bool installed = false;
    juce::Array<juce::URL> waitingUrls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavorineAudioProcessorEditor)
};
