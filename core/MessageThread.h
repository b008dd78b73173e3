#pragma once

#include <juce_events/juce_events.h>

#include <type_traits>

namespace quarn
{
// Runs fn on the message thread: at once when called there (or before the framework has a message
// thread), else through the message queue while the caller waits until it has run. Never from the
// audio thread, and never while holding a lock the message thread may take.
template <typename Function>
void runOnMessageThread (Function&& fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        fn();
        return;
    }

    mm->callFunctionOnMessageThread (
        [] (void* context) -> void* {
            (*static_cast<std::remove_reference_t<Function>*> (context))();
            return nullptr;
        },
        (void*) &fn);
}
} // namespace quarn
