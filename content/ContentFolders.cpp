#include "content/ContentFolders.h"

namespace quarn::ContentFolders
{
namespace
{
    juce::File fromEnvironment (const char* name)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);
        return {};
    }

    juce::File userDataHome()
    {
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    }
} // namespace

juce::File getFactoryRoot()
{
    if (auto f = fromEnvironment ("LUMIVANE_FACTORY_ROOT"); f != juce::File())
        return f;

   #if JUCE_LINUX || JUCE_BSD
    return userDataHome().getChildFile ("Sarvik").getChildFile ("Resources").getChildFile ("Lumivane Studio");
   #else
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Sarvik").getChildFile ("Resources").getChildFile ("Lumivane Studio");
   #endif
}

juce::File getUserRoot()
{
    if (auto f = fromEnvironment ("LUMIVANE_USER_ROOT"); f != juce::File())
        return f;

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Sarvik").getChildFile ("Lumivane Studio");
}

juce::File getFactorySourcesFolder() { return getFactoryRoot().getChildFile ("sources"); }
juce::File getUserSourcesFolder() { return getUserRoot().getChildFile ("sources"); }

juce::String withTrailingSeparator (const juce::File& folder)
{
    return folder.getFullPathName() + juce::File::getSeparatorString();
}
} // namespace quarn::ContentFolders
