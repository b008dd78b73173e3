/*
 * Opens an asynchronous file dialog and passes its answer to the callback of the latest request.
 * open drops the earlier request, picks the parent window, stores the callback and has the current
 * presenter show the chooser, whose returned object is held as the session. The presenter is one
 * setting shared by all choosers, with the native dialogs as its default.
 */
#include "ui/toolkit/FileChooser.h"

namespace quarn
{
namespace
{
    struct NativePresenter : V2FileChooser::Presenter
    {
        std::shared_ptr<void> present (const FileChooserRequest& request, V2FileChooser::Callback done) override
        {
            // The lambda below does not hold the chooser, so the returned pointer is what keeps
            // the dialog alive.
            auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFile, request.patterns, true, false,
                                                                request.parent);
            chooser->launchAsync (request.flags, [done = std::move (done)] (const juce::FileChooser& c) { done (c.getResults()); });
            return chooser;
        }
    };

    V2FileChooser::Presenter*& installedPresenter()
    {
        static V2FileChooser::Presenter* presenter = nullptr;
        return presenter;
    }

    V2FileChooser::Presenter& currentPresenter()
    {
        static NativePresenter native;
        auto* installed = installedPresenter();
        return installed != nullptr ? *installed : native;
    }
} // namespace

V2FileChooser::V2FileChooser() = default;

V2FileChooser::~V2FileChooser()
{
    // The callback goes first, so an answer raised while the session closes finds nothing to call.
    pending.reset();
    session.reset();
}

void V2FileChooser::setPresenter (Presenter* presenter) { installedPresenter() = presenter; }

void V2FileChooser::open (const juce::Component* asker, FileChooserRequest request, Callback onResult)
{
    pending.reset();
    session.reset();

    // The host's window owns the chooser in a plug-in; the standalone program's choosers stand alone.
    request.parent = nullptr;
    if (! juce::JUCEApplicationBase::isStandaloneApp() && asker != nullptr)
        request.parent = asker->getTopLevelComponent();

    auto callback = std::make_shared<Callback> (std::move (onResult));
    pending = callback;

    // Only the answer of the chooser still open is handed over, and only while this member lives.
    const std::weak_ptr<Callback> weak (callback);
    session = currentPresenter().present (request, [this, weak] (const juce::Array<juce::File>& chosen) {
        // An expired callback returns before pending is read, so this is not touched once the
        // member is gone.
        const auto current = weak.lock();
        if (current == nullptr || current != pending)
            return;
        // Cleared before the call: a reset afterwards would drop the request of a chooser that the
        // callback itself opens.
        pending.reset();
        if (*current)
            (*current) (chosen);
    });
}
} // namespace quarn
