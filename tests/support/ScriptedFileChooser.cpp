/*
 * Registers itself as presenter for its lifetime, records each request and runs the newest
 * callback at most once, with an empty file list for Cancel.
 */
#include "support/ScriptedFileChooser.h"

namespace lumivane::test
{
ScriptedFileChooser::ScriptedFileChooser() { quarn::V2FileChooser::setPresenter (this); }

ScriptedFileChooser::~ScriptedFileChooser() { quarn::V2FileChooser::setPresenter (nullptr); }

std::shared_ptr<void> ScriptedFileChooser::present (const quarn::FileChooserRequest& request, quarn::V2FileChooser::Callback done)
{
    requests.push_back (request);
    open = std::move (done);
    auto session = std::make_shared<int> (0);
    // Only a weak reference stays here, so the chooser counts as closed once the panel drops its
    // session.
    openSession = session;
    return session;
}

bool ScriptedFileChooser::isOpen() const { return open != nullptr && ! openSession.expired(); }

bool ScriptedFileChooser::choose (const juce::File& file) { return choose (juce::Array<juce::File> { file }); }

bool ScriptedFileChooser::choose (const juce::Array<juce::File>& files)
{
    if (! isOpen())
        return false;
    // Taken out before the call, so a chooser opened by the callback is not erased afterwards.
    const auto done = std::exchange (open, nullptr);
    done (files);
    return true;
}

bool ScriptedFileChooser::cancel() { return choose (juce::Array<juce::File>()); }
} // namespace lumivane::test
