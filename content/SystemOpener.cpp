#include "content/SystemOpener.h"

#include <memory>

namespace quarn::SystemOpener
{
bool open (const juce::String& target)
{
    // A leading dash would read as an option of the opener.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

   #if JUCE_LINUX || JUCE_BSD
    auto process = std::make_shared<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "xdg-open", target }, 0))
        return false;

    // Reaped on a thread of its own, so that no finished opener is left behind as a zombie.
    juce::Thread::launch ([process] { process->waitForProcessToFinish (60000); });
    return true;
   #else
    return juce::URL (target).launchInDefaultBrowser();
   #endif
}

bool isWebAddress (const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`')
            return false;
    }

    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    return host.isNotEmpty();
}

bool openWebAddress (const juce::String& address) { return isWebAddress (address) && open (address); }
} // namespace quarn::SystemOpener
