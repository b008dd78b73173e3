#pragma once

#include <juce_core/juce_core.h>

namespace quarn
{
// Names and places of the content library: a factory tree that the installation fills and a user
// tree that the program writes.
//
// Both roots can be moved by an environment variable, so that tests and portable installs never
// touch the user's real folders:
//   LUMIVANE_FACTORY_ROOT  the factory root
//   LUMIVANE_USER_ROOT     the user root
// Without them, on Linux the factory root is $XDG_DATA_HOME/Sarvik/Resources/Lumivane Studio
// (JUCE maps the machine-wide data folder to /opt, which a user cannot write) and the user root
// is <user application data>/Sarvik/Lumivane Studio. Nothing here creates a folder.
namespace ContentFolders
{
    inline constexpr const char* factoryFolderName = "Sarvik";
    inline constexpr const char* productFolderName = "Lumivane Studio";
    inline constexpr const char* presetExtension = ".lumivane2preset";
    inline constexpr const char* bankExtension = ".lumivane2bank";
    inline constexpr const char* curveExtension = ".lumivane2curve";
    inline constexpr const char* sourceExtension = ".smset";

    inline constexpr const char* presetsFolderName = "presets";
    inline constexpr const char* sourcesFolderName = "sources";
    inline constexpr const char* curvesFolderName = "curves";
    inline constexpr const char* loopsFolderName = "loops";

    // The user's own bank, and the user source category.
    inline constexpr const char* userBankName = "User";

    // A user source's path text, as the slots and the source lists hold it: "/sources/" + name.
    inline juce::String userSourceKey (const juce::String& name) { return juce::String ("/") + sourcesFolderName + "/" + name; }

    // The factory banks that the bank list puts first, in this order ("Sarvik" is the default bank).
    inline constexpr const char* factoryBankNames[] = { "Sarvik", "Sarvik Expressive", "Sarvik Textures" };

    juce::File getFactoryRoot();
    juce::File getUserRoot();

    juce::File getFactoryPresetsFolder();
    juce::File getUserPresetsFolder();
    juce::File getFactorySourcesFolder();
    juce::File getUserSourcesFolder();
    juce::File getUserCurvesFolder();
    juce::File getUserLoopsFolder();

    // Where the program's file choosers start: the machine-wide data folder, which on Linux is
    // the user's home (the machine-wide one cannot be written).
    juce::File getCommonDataFolder();

    // The product folder of the machine-wide tree (<machine data>/Sarvik/Lumivane Studio), where
    // the previous product generation's folder is migrated to; nothing when the factory root is
    // moved by LUMIVANE_FACTORY_ROOT.
    juce::File getMachineProductFolder();

    // A folder's full path with exactly one trailing separator, so that names can be appended.
    juce::String withTrailingSeparator (const juce::File& folder);
} // namespace ContentFolders
} // namespace quarn
