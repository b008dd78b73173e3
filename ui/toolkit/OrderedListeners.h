#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quarn
{
// Calls the listeners in the order they registered (the framework's list calls the newest
// first). One removed by an earlier call is skipped; when owner (the component holding the list)
// is given, the calls stop once a listener has deleted it.
template <typename ListenerType>
void callInRegistrationOrder (juce::ListenerList<ListenerType>& listeners, const std::function<void (ListenerType&)>& callback,
                              juce::Component* owner = nullptr)
{
    const juce::Component::SafePointer<juce::Component> self (owner);
    const auto registered = listeners.getListeners();
    for (auto* listener : registered)
    {
        if (owner != nullptr && self == nullptr)
            return;
        if (listeners.contains (listener))
            callback (*listener);
    }
}
} // namespace quarn
