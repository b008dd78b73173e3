// Running the message loop from a test. Header only, for the VST3 host test too.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace lumivane::test
{
// Runs the message loop for that long.
inline void pump (int milliseconds = 20)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil (juce::jmax (1, milliseconds));
}

// Runs the message loop until the condition holds (true) or the time is up (false).
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (5);
    }
    return true;
}
} // namespace lumivane::test
