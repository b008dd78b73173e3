#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace quarn
{
// The process-wide log of the housekeeping work. It becomes the framework's current logger, so
// every juce::Logger::writeToLog in the process lands here; each line is the date and time with
// seconds, ": " and the message. At start an existing log is cut to its newest 128 KiB.
class LogFile : public juce::FileLogger,
                public juce::DeletedAtShutdown
{
public:
    // The one instance, created on first use; null only for a call made while that first
    // construction is still running.
    static LogFile* getInstance();

    ~LogFile() override;

    void logMessage (const juce::String& message) override;

    // Writes the system banner; only the first call in a process writes.
    void writeBanner();

    // <system log folder>/Lumivane Studio/lumivane2Log.txt
    static juce::File getLogFile();

    static constexpr juce::int64 maxInitialFileSize = 131072;

    // Cuts file to at most maxBytes of its newest text, starting at a line start. A tail without
    // any line end is dropped whole: a partial line is never kept and the limit always holds.
    static void trimToNewestLines (const juce::File& file, juce::int64 maxBytes);

private:
    LogFile();

    std::atomic<bool> bannerWritten { false };

    static std::atomic<LogFile*> instance;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};
} // namespace quarn
