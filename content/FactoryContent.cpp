/*
 * Prepares the content folders for use: it renames a folder left under the older product name,
 * unpacks the factory archive when the factory tree is still empty or when forced, and then
 * creates the missing folders. createDefaults runs these steps in that order under one lock for
 * the whole process. expectInstallation can be called ahead of it to raise a pending flag, which
 * createDefaults lowers again before it has the processor refresh its source models. Most failures
 * along the way are logged or passed over, so one failed step does not stop the later ones.
 */
#include "content/PresetManager.h"

#include "content/ContentFolders.h"
#include "content/LogFile.h"
#include "content/SafePaths.h"
#include "content/ZipExtraction.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"
#include "spectral/WavSet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quarn
{
namespace
{
    const juce::String archiveName ("Lumivane Studio.zip");
    const juce::String loopEntrySuffix ("loops/tabla.mp3");
    // Multiplied as int, which still fits: 268,435,456 is below 2^31. A limit of 2 GiB or more
    // would need a 64-bit first factor, as the extraction rules below have.
    constexpr juce::int64 maxLoopBytes = 256 * 1024 * 1024;

    void log (const juce::String& line)
    {
        // The result is not used; the call comes first so that the log object exists by the time
        // the line is written.
        LogFile::getInstance();
        juce::Logger::writeToLog (line);
    }

    // Two editors may start two installations at once.
    juce::CriticalSection& installationLock()
    {
        // A function-local static is created safely on first use, and all PresetManager objects in
        // the process share it.
        static juce::CriticalSection lock;
        return lock;
    }

    // The factory archive is looked for in fixed places only: beside the executable, inside and
    // beside an application or plug-in bundle, and in the factory tree's "Resources" folder where an
    // installation leaves its data.
    juce::Array<juce::File> findFactoryArchives()
    {
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        auto application = juce::File::getSpecialLocation (juce::File::currentApplicationFile);

        if (juce::SystemStats::isRunningInAppExtensionSandbox())
        {
            log ("isRunningInAppExtensionSandbox");
            // On macOS an extension bundle sits in App.app/Contents/PlugIns, so two levels up is
            // Contents, and the plain "Resources" place below then finds the application's
            // resources.
            application = application.getParentDirectory().getParentDirectory();
        }

        // The order is a ranking: createDefaults unpacks only the first archive that is found.
        juce::Array<juce::File> places { executable.getParentDirectory().getChildFile (archiveName) };
        if (application.isDirectory())
        {
            places.add (application.getChildFile ("Contents").getChildFile ("Resources").getChildFile (archiveName));
            places.add (application.getChildFile ("Resources").getChildFile (archiveName));
        }
        places.add (application.getParentDirectory().getChildFile (archiveName));
       #if JUCE_LINUX || JUCE_BSD
        // Inside a plug-in bundle the executable is Contents/<arch>/, beside Contents/Resources.
        places.add (executable.getParentDirectory().getParentDirectory().getChildFile ("Resources").getChildFile (archiveName));
        // With the executable in <prefix>/bin, this is <prefix>/share/lumivane-studio.
        places.add (executable.getParentDirectory().getParentDirectory().getChildFile ("share").getChildFile ("lumivane-studio").getChildFile (archiveName));
       #endif
        places.add (ContentFolders::getFactoryRoot().getParentDirectory().getChildFile (archiveName));

        juce::Array<juce::File> found;
        // Places can coincide, for example when the application file is the executable itself, so
        // each archive is kept once.
        for (const auto& place : places)
            if (place.existsAsFile() && ! place.isHidden())
                found.addIfNotAlreadyThere (place);
        return found;
    }

    // Unpacks the factory archive into the factory root, over files of the same names; an
    // archive whose top level is the product folder unpacks that folder's content.
    juce::String unpackFactoryArchive (const juce::File& archive, const juce::File& root)
    {
        juce::ZipFile zip (archive);
        // A file that cannot be read as a zip also shows no entries, so it is reported here. An
        // empty return text means success.
        if (zip.getNumEntries() == 0)
            return "unzip error: no entries in " + archive.getFullPathName();

        if (! SafePaths::createFolderWithin (root, root.getParentDirectory()))
            return "unzip error: cannot create " + root.getFullPathName();

        ZipExtraction::Rules rules;
        rules.maxEntries = 200000;
        // The cast makes the whole product 64-bit; 4 GiB is 4,294,967,296 and would overflow an
        // int.
        rules.maxEntryBytes = (juce::int64) 4 * 1024 * 1024 * 1024;
        rules.maxTotalBytes = (juce::int64) 64 * 1024 * 1024 * 1024;
        rules.overwrite = true;
        rules.leadingFolderToDrop = ContentFolders::productFolderName;

        const auto result = ZipExtraction::extract (zip, root, rules);
        return result.error.isEmpty() ? juce::String() : "unzip error: " + result.error;
    }

    // Copies the archive's first ".../loops/tabla.mp3" into the new loops folder.
    void copyFactoryLoop (const juce::File& archive, const juce::File& loops)
    {
        // With no archive found, the caller passes an empty file, which ends here.
        if (! archive.existsAsFile())
            return;

        juce::ZipFile zip (archive);
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            // Backslashes are turned into slashes for the comparison only, so an entry stored as
            // "x\loops\tabla.mp3" matches too.
            if (entry == nullptr || ! ZipExtraction::hasValidName (*entry)
                || ! entry->filename.replaceCharacter ('\\', '/').endsWith (loopEntrySuffix))
                continue;

            // The first matching name ends the search whatever comes of it: if that entry is a
            // symbolic link or larger than the limit, no loop is copied and later matches are not
            // tried.
            if (! entry->isSymbolicLink && entry->uncompressedSize <= maxLoopBytes)
                if (std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i)); source != nullptr)
                    SafePaths::writeStreamAtomically (loops.getChildFile ("tabla.mp3"), *source, entry->uncompressedSize, false);
            return;
        }
    }

    // createDefaults unpacks the archive only into a factory root that holds neither presets nor
    // sources, unless forced.
    bool unpacksArchive (const juce::Array<juce::File>& archives, bool force)
    {
        // Either folder alone stops an unforced unpack. createDefaults creates the presets folder
        // itself further on, so it has to ask this before that step. Force cannot help when there
        // is no archive.
        return ! archives.isEmpty()
            && (force || ! (ContentFolders::getFactoryPresetsFolder().exists() || ContentFolders::getFactorySourcesFolder().exists()));
    }

    juce::String systemErrorText (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }
} // namespace

//==============================================================================
bool PresetManager::isInstalled()
{
    // Both folders are required here, whereas one of them is enough to stop an unforced unpack.
    const bool installed = ContentFolders::getFactoryPresetsFolder().isDirectory() && ContentFolders::getFactorySourcesFolder().isDirectory();
    log ("isInstalled: " + juce::String (installed ? "1" : "0"));
    return installed;
}

void PresetManager::expectInstallation()
{
    // Asks the same question as an unforced createDefaults, so the flag goes up only when that
    // call would unpack. Nothing is unpacked or lowered here.
    if (unpacksArchive (findFactoryArchives(), false))
        VedudIzura::set_factory_installation_pending (true);
}

void PresetManager::migrateFolders()
{
    migrateFolder ("Lumivane 2", ContentFolders::getMachineProductFolder());
    migrateFolder ("Lumivane 2", ContentFolders::getUserRoot());
}

void PresetManager::migrateFolder (const juce::String& oldName, const juce::File& newFolder)
{
    // The empty file arrives here when the factory root is moved by the environment, and means
    // that there is no machine-wide folder to migrate.
    if (newFolder == juce::File() || ! SafePaths::isComponent (oldName))
        return;

    // For the user root this turns <user data>/Sarvik/Lumivane Studio into <user
    // data>/Sarvik/Lumivane 2.
    const auto oldFolder = newFolder.getSiblingFile (oldName);
    // An existing new folder is never merged or replaced. The link test is separate because a link
    // to a missing target does not count as existing.
    if (! oldFolder.exists() || newFolder.exists() || newFolder.isSymbolicLink())
        return;

    log ("Migrating: " + oldFolder.getFullPathName() + " -> " + newFolder.getFullPathName());

    errno = 0;
   #if JUCE_WINDOWS
    // The wide-character call keeps folder names intact that the narrow code page cannot express.
    const int failed = _wrename (oldFolder.getFullPathName().toWideCharPointer(), newFolder.getFullPathName().toWideCharPointer());
   #else
    const int failed = std::rename (oldFolder.getFullPathName().toRawUTF8(), newFolder.getFullPathName().toRawUTF8());
   #endif
    // Copied at once, because the logging below makes calls of its own that may change errno.
    const int error = errno;

    if (failed == 0)
        log ("Migration ok");
    else
        log ("Migration failed errno=" + juce::String (error) + " " + systemErrorText (error));
}

void PresetManager::createDefaults (bool force)
{
    // Held for the whole run, so a second unforced call waits and then finds the factory folders
    // in place, instead of unpacking over a half-finished tree.
    const juce::ScopedLock serialised (installationLock());

    log ("createDefaults " + juce::String (force ? "1" : "0"));

    // Must come before anything creates the new folders: migrateFolder does nothing once its
    // target exists, and the older content would stay behind.
    migrateFolders();

    const auto archives = findFactoryArchives();
    log ("files " + juce::String (archives.size()));

    const auto factoryPresets = ContentFolders::getFactoryPresetsFolder();

    if (! archives.isEmpty())
    {
        if (! unpacksArchive (archives, force))
        {
            log ("not created");
        }
        else
        {
            const auto root = ContentFolders::getFactoryRoot();
            log ("unzip: " + getFactoryRootFolder());
            // Raised for forced runs too, which expectInstallation does not foresee.
            VedudIzura::set_factory_installation_pending (true);
            // An error is logged and not returned. The flag is still lowered and the remaining
            // folders are still created.
            if (const auto error = unpackFactoryArchive (archives.getFirst(), root); error.isNotEmpty())
                log (PresetDocument::forLog (error));
            // A source still missing now is missing: the reload reports it.
            VedudIzura::set_factory_installation_pending (false);
            processor.refreshSourceModels();
            log ("ok");
        }
    }
    // An installation that was expected but did not happen: what waited for it loads, or is
    // reported, now.
    if (VedudIzura::set_factory_installation_pending (false))
        processor.refreshSourceModels();

    // Each folder from here on is tested by itself, so a deleted one comes back on the next run
    // while the others stay untouched.
    if (! factoryPresets.exists())
    {
        log ("createDirectory: " + getFactoryPresetsFolder());
        factoryPresets.createDirectory();
    }

    if (! ContentFolders::getUserPresetsFolder().getChildFile (ContentFolders::userBankName).exists())
        bankNew (ContentFolders::userBankName);

    if (const auto common = getCommonDataFolder(); ! common.exists())
    {
        log ("create userDocuments: " + common.getFullPathName());
        common.createDirectory();
    }

    if (const auto sources = ContentFolders::getUserSourcesFolder(); ! sources.exists())
    {
        log ("create userModels: " + getUserSourcesFolder());
        sources.createDirectory();
    }

    if (const auto curves = ContentFolders::getUserCurvesFolder(); ! curves.exists())
    {
        log ("create userCurves: " + getUserCurvesFolder());
        curves.createDirectory();
    }

    if (const auto loops = ContentFolders::getUserLoopsFolder(); ! loops.exists())
    {
        log ("create userLoops: " + getUserLoopsFolder());
        // The loop is copied only along with a newly made folder, so a user who deletes just the
        // file does not get it back.
        if (loops.createDirectory().wasOk())
        {
            auto archive = archives.isEmpty() ? juce::File() : archives.getFirst();
            // Archives found above all end in ".zip", so this is true only when there was none.
            // The second search picks up an archive that has appeared since.
            if (! archive.hasFileExtension ("zip"))
            {
                const auto again = findFactoryArchives();
                archive = again.isEmpty() ? juce::File() : again.getFirst();
            }
            copyFactoryLoop (archive, loops);
        }
    }
}
} // namespace quarn
