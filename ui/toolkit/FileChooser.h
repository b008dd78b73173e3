#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quarn
{
// What a panel asks of a file chooser.
struct FileChooserRequest
{
    juce::String title;
    // The folder to start in, or, when saving, the proposed file.
    juce::File initialFile;
    // File patterns such as "*.lumivane2bank"; empty for every file.
    juce::String patterns;
    // juce::FileBrowserComponent flags: open or save mode, files and/or folders, several items.
    int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // The window the chooser belongs to: the plug-in's window in a host, none in the standalone
    // program. V2FileChooser::open fills it in.
    juce::Component* parent = nullptr;
};

// The file chooser of one panel: the system's native dialog, opened asynchronously. A panel keeps
// one as a member. Opening another drops the one still open (its answer never arrives), and once
// the member is gone no answer arrives either. Message thread only.
//
//   chooser.open (this, { "Bank import", folder, "*.lumivane2bank" },
//                 [this] (const juce::Array<juce::File>& chosen) { if (! chosen.isEmpty()) ... });
class V2FileChooser
{
public:
    // The chosen files; none when the chooser was cancelled.
    using Callback = std::function<void (const juce::Array<juce::File>& chosen)>;

    V2FileChooser();
    ~V2FileChooser();

    // asker: the component whose top-level window parents the chooser in the plug-in.
    void open (const juce::Component* asker, FileChooserRequest request, Callback onResult);

    // True from open until the answer has been handed over.
    bool isOpen() const { return pending != nullptr; }

    // Where choosers are shown. The program shows the system's native dialogs; a test installs
    // its own to see the requests and to hand in files or a cancel.
    class Presenter
    {
    public:
        virtual ~Presenter() = default;
        // Shows the chooser and calls done once, on the message thread. The returned object is
        // kept while the chooser is open; releasing it closes the chooser.
        virtual std::shared_ptr<void> present (const FileChooserRequest& request, Callback done) = 0;
    };

    // nullptr: the native dialogs again. The presenter must outlive its installation.
    static void setPresenter (Presenter* presenter);

private:
    std::shared_ptr<Callback> pending;
    std::shared_ptr<void> session;

    JUCE_DECLARE_NON_COPYABLE (V2FileChooser)
};
} // namespace quarn
