#pragma once

#include <juce_core/juce_core.h>

namespace quarn::SystemOpener
{
// Hands a file path or an address to the system's default application for it. On Linux and the
// BSDs this runs xdg-open (found on PATH) with the target as its one argument, never through a
// shell, so no character of the target is interpreted; elsewhere the framework's own call. True
// when the opener could be started; whether it then opened anything is not known. An empty target,
// or one that starts with a dash, opens nothing.
bool open (const juce::String& target);

// True for an absolute http or https address with a host and nothing that a URL may not hold
// (blanks, control characters, quotes, angle brackets, backslashes).
bool isWebAddress (const juce::String& address);

// Opens the address when it is a web address (isWebAddress); any other text opens nothing.
bool openWebAddress (const juce::String& address);
} // namespace quarn::SystemOpener
