#include "content/LogFile.h"

namespace quarn
{
LogFile& LogFile::getInstance()
{
    static LogFile instance;
    return instance;
}

juce::File LogFile::getDefaultLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Lumivane Studio")
        .getChildFile ("lumivane2Log.txt");
}

LogFile::LogFile() : file (getDefaultLocation())
{
    file.getParentDirectory().createDirectory();
    juce::Logger::setCurrentLogger (this);
}

void LogFile::writeBanner()
{
    {
        const juce::ScopedLock guard (lock);
        if (bannerWritten)
            return;
        bannerWritten = true;
    }

    logMessage ("----------------------------------------------------------------");
    logMessage (juce::SystemStats::getOperatingSystemName() + ", " + juce::SystemStats::getCpuModel()
                + ", " + juce::String (juce::SystemStats::getNumCpus()) + " cores, "
                + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
}

void LogFile::logMessage (const juce::String& message)
{
    const auto line = juce::Time::getCurrentTime().toString (true, true, true, true) + ": " + message + "\n";

    const juce::ScopedLock guard (lock);
    file.appendText (line, false, false, "\n");
}
} // namespace quarn
