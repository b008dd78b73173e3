#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace quarn
{
// Asks the update server whether a newer version than this one exists (standalone program only).
// The check runs on its own thread; its results are shown on the message thread.
class VersionCheckThread : public juce::Thread
{
public:
    // manualCheck false: the automatic check, which waits startDelayMs first (10 s when not
    // given) and stays silent unless a newer version exists.
    explicit VersionCheckThread (bool manualCheck, std::optional<int> startDelayMs = std::nullopt);

    // Asks the thread to stop, abandoning a request under way, and waits for it.
    ~VersionCheckThread() override;

    void run() override;

    // Signals the thread to exit; a request under way is abandoned within a few tens of
    // milliseconds (it polls the exit flag while it waits on the network).
    void requestStop();

    bool isManualCheck() const noexcept { return manualCheck; }

private:
    // The document's text; nothing when no answer arrived (unreachable, timed out, stopped).
    std::optional<juce::String> fetchDocument();

    const bool manualCheck;
    const int startDelayMs;

    JUCE_DECLARE_NON_COPYABLE (VersionCheckThread)
};

// Message thread only. The automatic check, made when the editor opens; nothing unless the
// program runs as the standalone application. Replaces the current check.
void startAutomaticVersionCheck();
// "Check for Updates...": starts a manual check unless one is still running.
void checkForUpdatesNow();
// Stops and deletes the current check (the editor's destructor); returns once it has ended.
void stopVersionCheck();
// The current check, null when there is none.
VersionCheckThread* getCurrentVersionCheck();

// 1 when candidate is newer than reference, -1 when older, 0 when equal; the first three
// dot-separated numbers count, a part that does not start with a number reads as 0.
int compareVersionStrings (const juce::String& candidate, const juce::String& reference);

namespace VersionCheck
{
    constexpr const char* ownVersion = "1.1.4";
    constexpr const char* documentPath = "/downloads/latest-version.json";
    constexpr int automaticDelayMs = 10000;
    constexpr int connectionTimeoutMs = 8000;
    constexpr int maxDocumentBytes = 64 * 1024;

    // The two addresses are settings: the environment variables LUMIVANE_UPDATE_SERVER and
    // LUMIVANE_DOWNLOAD_PAGE, else the program's own (the download page's kept scrambled).
    // setAddresses replaces both for this process; nullopt goes back to the settings.
    struct Addresses
    {
        juce::String updateServer;
        juce::String downloadPage;
    };
    Addresses getAddresses();
    void setAddresses (std::optional<Addresses> addresses);

    // Only encrypted addresses are used, and plain HTTP to this machine (loopback) alone.
    bool isPermittedAddress (const juce::String& address);

    // The "version" field of the server's reply as text; empty when the reply is not a JSON
    // object with one, is not valid UTF-8, or is nested or holds numbers beyond what a reply of
    // one small object needs.
    juce::String versionOfReply (const juce::String& reply);

    // The version text as shown: its numbers (at most three) joined by dots.
    juce::String displayVersion (const juce::String& version);

    enum class DialogKind
    {
        updateAvailable,
        upToDate,
        couldNotReach
    };

    struct Dialog
    {
        DialogKind kind;
        juce::String title;
        juce::String message;
        juce::StringArray buttons; // empty: the framework's default single button
    };

    Dialog makeDialog (DialogKind kind, const juce::String& version = {});

    // Shows the dialogs and opens the download page: the UI's alert windows and the system
    // browser unless replaced.
    class Presenter
    {
    public:
        virtual ~Presenter() = default;
        // onResult gets the button's result: 1 for the first of two buttons, 0 for the second or
        // for closing the box.
        virtual void show (const Dialog& dialog, std::function<void (int)> onResult) = 0;
        virtual void openInBrowser (const juce::URL& page) = 0;
    };

    // Message thread; nullptr restores the default.
    void setPresenter (std::shared_ptr<Presenter> presenter);

    // Message thread: the presenter used while none is set, which the editor installs (the
    // framework's alert windows); without either a dialog is not shown.
    void setDefaultPresenter (std::shared_ptr<Presenter> presenter);

    // Shows a dialog through the presenter; "Download Update" opens the download page.
    void present (const Dialog& dialog);
} // namespace VersionCheck
} // namespace quarn
