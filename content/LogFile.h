#pragma once

#include <juce_core/juce_core.h>

namespace quarn
{
// The process-wide log file: every line is the date and time with seconds, ": " and the message.
class LogFile : public juce::Logger
{
public:
    static LogFile& getInstance();

    // Writes the system banner; only the first call in a process writes.
    void writeBanner();

    void logMessage (const juce::String& message) override;

    juce::File getFile() const { return file; }

    static juce::File getDefaultLocation();

private:
    LogFile();

    juce::CriticalSection lock;
    juce::File file;
    bool bannerWritten = false;
};
} // namespace quarn
