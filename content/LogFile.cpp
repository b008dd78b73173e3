/*
 * Owns the process's one log writer, stamps each message with the time and can write a banner
 * describing the system. getInstance publishes the object through an atomic pointer and the
 * destructor withdraws it. Construction trims the old log, hands it to the base class and then
 * installs the object as JUCE's current logger, so text sent to juce::Logger::writeToLog arrives
 * in logMessage.
 */
#include "content/LogFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarn
{
namespace
{
    const juce::String banner58 (juce::String::repeatedString ("-", 58));

    // Runs while the base class argument is being worked out, so the cut is finished before
    // FileLogger gets the file.
    juce::File trimmed (const juce::File& file)
    {
        LogFile::trimToNewestLines (file, LogFile::maxInitialFileSize);
        return file;
    }

    juce::String yesNo (bool b) { return b ? "yes" : "no"; }
} // namespace

std::atomic<LogFile*> LogFile::instance { nullptr };

LogFile* LogFile::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    // Creation happens on the message thread before any other thread logs; the lock only keeps a
    // host that builds two processors on two threads from making two loggers.
    static juce::CriticalSection creationLock;
    static bool creating = false;
    const juce::ScopedLock guard (creationLock);

    if (auto* existing = instance.load())
        return existing;

    // JUCE's CriticalSection is re-entrant, so a call from inside the constructor on the same
    // thread gets past the lock; this flag stops it from building a second logger.
    if (creating)
        return nullptr;

    creating = true;
    auto* created = new LogFile();
    // Stored only after the constructor has returned, so the lock-free check at the top never
    // hands out a half-built object.
    instance.exchange (created);
    creating = false;
    return created;
}

// The framework's own trim is skipped (-1): it keeps a file whole when its tail has no line end.
LogFile::LogFile() : juce::FileLogger (trimmed (getLogFile()), "Lumivane Studio", -1)
{
    juce::Logger::setCurrentLogger (this);
}

LogFile::~LogFile()
{
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);

    // compare_exchange_strong writes to its first argument on a mismatch, hence the local copy;
    // the pointer is cleared only if it still refers to this object.
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

juce::File LogFile::getLogFile()
{
    return juce::FileLogger::getSystemLogFileFolder()
        .getChildFile ("Lumivane Studio")
        .getChildFile ("lumivane2Log.txt");
}

void LogFile::logMessage (const juce::String& message)
{
    juce::FileLogger::logMessage (juce::Time::getCurrentTime().toString (true, true, true, true) + ": " + message);
}

void LogFile::writeBanner()
{
    if (bannerWritten.exchange (true))
        return;

    using S = juce::SystemStats;
    const auto location = [] (juce::File::SpecialLocationType type) { return juce::File::getSpecialLocation (type).getFullPathName(); };

    const juce::String lines[] = {
        banner58,
        "Lumivane Studio Version: 1.1.4",
        "JUCE Version: " + S::getJUCEVersion(),
        "OS name: " + S::getOperatingSystemName(),
        "OS is 64 bit: " + yesNo (S::isOperatingSystem64Bit()),
        "Device Description: " + S::getDeviceDescription(),
        "Num CPUs: " + juce::String (S::getNumCpus()),
        "Num Physical CPUs: " + juce::String (S::getNumPhysicalCpus()),
        "CPU speed in MHz: " + juce::String (S::getCpuSpeedInMegahertz()),
        "CPU Vendor: " + S::getCpuVendor(),
        "CPU model: " + S::getCpuModel(),
        "Memory Size in MB: " + juce::String (S::getMemorySizeInMegabytes()),
        "Is Running in App Extension Sandbox: " + yesNo (S::isRunningInAppExtensionSandbox()),
        "Host: " + juce::String (juce::PluginHostType().getHostDescription()),
        "Host path: " + location (juce::File::hostApplicationPath),
        "Current Executable File: " + location (juce::File::currentExecutableFile),
        "Current Application File: " + location (juce::File::currentApplicationFile),
        banner58,
    };

    for (const auto& line : lines)
        juce::Logger::writeToLog (line);
}

void LogFile::trimToNewestLines (const juce::File& file, juce::int64 maxBytes)
{
    const auto size = file.getSize();
    if (size <= maxBytes)
        return;

    juce::MemoryBlock tail;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || ! in.setPosition (size - maxBytes))
            return;
        in.readIntoMemoryBlock (tail, (ssize_t) maxBytes);
    }

    // Keep what follows the first line end; a '\r' directly followed by '\n' is one line end.
    const auto* bytes = static_cast<const char*> (tail.getData());
    const auto count = tail.getSize();
    // With no line end in the tail, start stays at count and zero bytes are written, which empties
    // the log.
    size_t start = count;
    for (size_t i = 0; i < count; ++i)
    {
        if (bytes[i] == '\n' || bytes[i] == '\r')
        {
            start = i + 1;
            // For the tail "ab\r\ncd\n", the '\r' at index 2 gives start 3, the '\n' there moves
            // it to 4, and "cd\n" is kept. The start < count test covers a '\r' that is the last
            // byte.
            if (bytes[i] == '\r' && start < count && bytes[start] == '\n')
                ++start;
            break;
        }
    }

    // The new text goes to a temporary file first, so both early returns below leave the existing
    // log as it was.
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return;
        out.write (bytes + start, count - start);
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temp.overwriteTargetFileWithTemporary();
}
} // namespace quarn
