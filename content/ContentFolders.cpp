/*
 * Works out where factory and user content live, afresh on each call and without caching. The two
 * root functions ask the environment first and the platform's standard locations second. The
 * folders for presets, sources, curves and loops hang off those roots, so moving a root moves them
 * too.
 */
#include "content/ContentFolders.h"

namespace quarn::ContentFolders
{
namespace
{
    // A relative path counts as unset, because juce::File needs an absolute one. The empty file
    // stands for "not set", and the callers test for exactly that.
    juce::File fromEnvironment (const char* name)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);
        return {};
    }

   #if JUCE_LINUX || JUCE_BSD
    juce::File userDataHome()
    {
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        // A relative value is ignored like an empty one, and both fall back to ~/.local/share.
        if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    }
   #endif
} // namespace

juce::File getFactoryRoot()
{
    if (auto f = fromEnvironment ("LUMIVANE_FACTORY_ROOT"); f != juce::File())
        return f;

   #if JUCE_LINUX || JUCE_BSD
    const auto base = userDataHome();
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
   #endif
    return base.getChildFile (factoryFolderName).getChildFile ("Resources").getChildFile (productFolderName);
}

juce::File getUserRoot()
{
    if (auto f = fromEnvironment ("LUMIVANE_USER_ROOT"); f != juce::File())
        return f;

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (factoryFolderName)
        .getChildFile (productFolderName);
}

juce::File getMachineProductFolder()
{
    // Two levels above a moved root could be an unrelated folder, so no path is derived from it.
    // migrateFolder takes the empty file as nothing to do.
    if (fromEnvironment ("LUMIVANE_FACTORY_ROOT") != juce::File())
        return {};

    // The factory root is <machine data>/Sarvik/Resources/<product>.
    return getFactoryRoot().getParentDirectory().getParentDirectory().getChildFile (productFolderName);
}

juce::File getFactoryPresetsFolder() { return getFactoryRoot().getChildFile (presetsFolderName); }
juce::File getUserPresetsFolder() { return getUserRoot().getChildFile (presetsFolderName); }
juce::File getFactorySourcesFolder() { return getFactoryRoot().getChildFile (sourcesFolderName); }
juce::File getUserSourcesFolder() { return getUserRoot().getChildFile (sourcesFolderName); }
juce::File getUserCurvesFolder() { return getUserRoot().getChildFile (curvesFolderName); }
juce::File getUserLoopsFolder() { return getUserRoot().getChildFile (loopsFolderName); }

juce::File getCommonDataFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
   #else
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
   #endif
}

juce::String withTrailingSeparator (const juce::File& folder)
{
    // juce::File never keeps a trailing separator, except for the file-system root itself.
    auto path = folder.getFullPathName();
    // "/data/x" becomes "/data/x/", while "/" stays as it is instead of becoming "//".
    if (! path.endsWith (juce::File::getSeparatorString()))
        path << juce::File::getSeparatorString();
    return path;
}
} // namespace quarn::ContentFolders
