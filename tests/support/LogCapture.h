#pragma once

#include "content/LogFile.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace lumivane::test
{
// Collects log lines while it is the framework's current logger (the log file is created first,
// so that its own creation does not replace this one).
class LogCapture : public juce::Logger
{
public:
    LogCapture()
    {
        quarn::LogFile::getInstance();
        previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger (this);
    }

    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        lines.add (message);
    }

    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        auto result = lines;
        lines.clear();
        return result;
    }

private:
    juce::Logger* previous = nullptr;
    std::mutex mutex;
    juce::StringArray lines;
};
} // namespace lumivane::test
