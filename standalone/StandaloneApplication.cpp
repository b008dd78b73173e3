// The standalone program: the framework's standalone window and settings, with the files named on
// the command line handed to the editor, and a termination signal ending the program as closing
// its window does.

#include "ui/editor/PluginEditor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> quitSignal { 0 };

// A signal handler may do little beyond a lock-free store. No signal is numbered 0, so 0 stands
// for none; a second signal before the timer looks replaces the first.
extern "C" void requestQuit (int signal) { quitSignal.store (signal); }

// SIGTERM (a logout, a service stop) and SIGINT (a terminal) only raise a flag here; the message
// thread picks it up.
void catchTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = requestQuit;
    // System calls interrupted by a signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}

class LumivaneStandaloneApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    LumivaneStandaloneApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Caught before the window is made; a signal that comes during start-up waits in the flag
        // until the timer runs.
        catchTerminationSignals();

        // The first false leaves the property file with settings, so the window must go before
        // settings does; shutdown and the member order both see to that.
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(), false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
        window->setVisible (true);

        openCommandLineFiles();
        startTimer (50);
    }

    void shutdown() override
    {
        // The timer stops before the window goes. The settings are saved last, to include whatever
        // the window writes to them while it is destroyed.
        stopTimer();
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override { quitAsOnWindowClose(); }

private:
    void openCommandLineFiles()
    {
        auto* editor = window->getAudioProcessor() != nullptr
                         ? dynamic_cast<TavorineAudioProcessorEditor*> (window->getAudioProcessor()->getActiveEditor())
                         : nullptr;
        if (editor == nullptr)
            return;

        for (const auto& argument : getCommandLineParameterArray())
        {
            // An absolute argument is taken as it is, a relative one from the working directory;
            // options that name no file are skipped.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
            if (file.existsAsFile())
                editor->handleOpenedUrl (juce::URL (file));
        }
    }

    // Saves the state and the settings and quits, as the window's close button does.
    void quitAsOnWindowClose()
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // Cancelled modal components need the message loop to unwind, so quitting is tried again
        // 100 ms later, and again until none was left to cancel. The callback looks the
        // application up anew because it may be gone by then.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

    void timerCallback() override
    {
        // exchange clears the flag as it reads, so one signal starts one quit although the timer
        // goes on.
        if (quitSignal.exchange (0) != 0)
            quitAsOnWindowClose();
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new LumivaneStandaloneApplication(); }
