/*
 * Turns the content folders on disk into sorted lists of banks, categories, presets and sources.
 * Preset lists go through findPresetFiles, which maps a bank and category to one search, runs it
 * in the factory and user presets folders and sorts the joined result; getBanks, getCategories and
 * getPresetNames turn its files into names. Source lists start from getSourceCategories, and
 * sourceCategoryFolder maps a category name back to its folder. Lists are read from disk at the
 * call, except the process-wide source list that getAllSources keeps under a lock, so an index
 * holds only while the folders stay unchanged.
 */
#include "content/PresetManager.h"

#include "content/ContentFolders.h"
#include "content/FileSearch.h"
#include "core/PluginProcessor.h"

namespace quarn
{
namespace
{
    // Array::sort wants an object with a compareElements method; this wraps a plain comparison
    // function as one, without any state.
    template <int (*compare) (const juce::File&, const juce::File&)>
    struct Comparator
    {
        static int compareElements (const juce::File& a, const juce::File& b) { return compare (a, b); }
    };

    template <int (*compare) (const juce::File&, const juce::File&)>
    void sortFiles (juce::Array<juce::File>& files)
    {
        Comparator<compare> comparator;
        // The flag true asks for a stable sort: presets of equal name keep their incoming order,
        // so a factory file stays ahead of a user file, because findPresetFiles adds the factory
        // folder first.
        files.sort (comparator, true);
    }

    // Natural order compares runs of digits as numbers, so "pad 2" comes before "Pad 10";
    // upper-casing both sides makes "pad" and "PAD" equal.
    int compareUpperNatural (const juce::String& a, const juce::String& b)
    {
        return a.toUpperCase().compareNatural (b.toUpperCase());
    }

    // A lower rank sorts first. Factory banks take 1, 2, 3 from their place in factoryBankNames,
    // so reordering that list reorders the banks; 4 is for other banks and 5 for the user bank. A
    // fourth factory name would share rank 4 with the other banks.
    int bankRank (const juce::String& name)
    {
        int rank = 1;
        for (const auto* factoryBank : ContentFolders::factoryBankNames)
        {
            if (name == factoryBank)
                return rank;
            ++rank;
        }
        return name == ContentFolders::userBankName ? 5 : 4;
    }

    // folder's child at subPath, or nothing when subPath would lead out of folder.
    juce::File childInside (const juce::File& folder, const juce::String& subPath)
    {
        const auto child = folder.getChildFile (subPath);
        return child.isAChildOf (folder) ? child : juce::File();
    }

    // Looks only directly in folder, not below it, and skips hidden files.
    juce::Array<juce::File> sourceFilesIn (const juce::File& folder)
    {
        auto files = FileSearch::findChildFiles (folder, juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                                 juce::String ("*") + ContentFolders::sourceExtension);
        sortFiles<PresetManager::compareSourcePaths> (files);
        return files;
    }

    // The user category has a folder of its own outside the naming scheme, so it is mapped first;
    // other names must resolve to something below the factory sources folder, else the result is
    // an empty File.
    juce::File sourceCategoryFolder (const juce::String& category)
    {
        if (category == ContentFolders::userBankName)
            return ContentFolders::getUserSourcesFolder();
        return childInside (ContentFolders::getFactorySourcesFolder(), category);
    }

    // The process-wide kept source list; the installer thread may rebuild it while the message
    // thread reads it, hence the lock.
    juce::CriticalSection& sourceCacheLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    // Hold sourceCacheLock for as long as the returned reference is used; the function itself does
    // not lock.
    juce::Array<juce::File>& sourceFileCache()
    {
        static juce::Array<juce::File> cache;
        return cache;
    }
} // namespace

// Keeps only a reference, so the processor must outlive this object.
PresetManager::PresetManager (TavorineAudioProcessor& p) : processor (p) {}

PresetManager::~PresetManager() = default;

//==============================================================================
juce::String PresetManager::getFactoryRootFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getFactoryRoot()); }
juce::String PresetManager::getUserRootFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getUserRoot()); }
juce::String PresetManager::getFactoryPresetsFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getFactoryPresetsFolder()); }
juce::String PresetManager::getUserPresetsFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getUserPresetsFolder()); }
juce::String PresetManager::getUserCurvesFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getUserCurvesFolder()); }
juce::String PresetManager::getUserLoopsFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getUserLoopsFolder()); }
juce::String PresetManager::getFactorySourcesFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getFactorySourcesFolder()); }
juce::String PresetManager::getUserSourcesFolder() { return ContentFolders::withTrailingSeparator (ContentFolders::getUserSourcesFolder()); }
// Handed out as a File and not as text, so no trailing separator is added.
juce::File PresetManager::getCommonDataFolder() { return ContentFolders::getCommonDataFolder(); }

//==============================================================================
int PresetManager::compareBankNames (const juce::File& a, const juce::File& b)
{
    const auto nameA = a.getFileNameWithoutExtension();
    const auto nameB = b.getFileNameWithoutExtension();
    // Rank decides before the name does: a user bank called "Aaa" (rank 4) still follows each
    // factory bank.
    const int rankA = bankRank (nameA), rankB = bankRank (nameB);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    return nameA.compareNatural (nameB, false);
}

int PresetManager::comparePresetFileNames (const juce::File& a, const juce::File& b)
{
    return compareUpperNatural (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension());
}

int PresetManager::compareSourcePaths (const juce::File& a, const juce::File& b)
{
    return compareUpperNatural (a.getFullPathName(), b.getFullPathName());
}

juce::Array<juce::File> PresetManager::findPresetFiles (const juce::String& bank, const juce::String& category)
{
    const auto presetPattern = juce::String ("*") + ContentFolders::presetExtension;

    struct Search
    {
        juce::String subPath;
        int what;
        bool recursive;
        juce::String pattern;
        bool bankOrder;
    };

    // The order of the tests matters: an empty bank is settled before the category is looked at,
    // and "*" as category before "*" as bank. For example, bank "Sarvik" with category "Bass"
    // falls through to the last case and searches the subfolder Bass of Sarvik, without recursion,
    // for preset files.
    const Search search = [&]() -> Search {
        if (bank.isEmpty())
            return { {}, juce::File::findDirectories, category == "All", "*", true };
        if (category == "*")
            return { bank, juce::File::findDirectories, false, "*", false };
        if (bank == "*")
            return { {}, juce::File::findFiles, true, presetPattern, false };
        if (category == "All")
            return { bank, juce::File::findFiles, true, presetPattern, false };
        return { bank + juce::File::getSeparatorString() + category, juce::File::findFiles, false, presetPattern, false };
    }();

    const auto factoryFolder = ContentFolders::getFactoryPresetsFolder();
    const auto userFolder = ContentFolders::getUserPresetsFolder();

    juce::Array<juce::File> presetsFolders { factoryFolder };
    // When both settings name the same folder it is searched once, otherwise each entry would be
    // listed twice.
    if (userFolder != factoryFolder)
        presetsFolders.add (userFolder);

    juce::Array<juce::File> files;
    for (const auto& presets : presetsFolders)
    {
        // An empty subPath means the presets folder itself, which childInside would reject because
        // a folder is not its own child. Any other subPath that climbs out, such as one with "..",
        // gives an empty File and is skipped.
        const auto folder = search.subPath.isEmpty() ? presets : childInside (presets, search.subPath);
        if (folder != juce::File())
            files.addArray (FileSearch::findChildFiles (folder, search.what, search.recursive, search.pattern));
    }

    if (search.bankOrder)
        sortFiles<compareBankNames> (files);
    else
        sortFiles<comparePresetFileNames> (files);

    return files;
}

juce::StringArray PresetManager::getBanks()
{
    juce::StringArray names;
    for (const auto& folder : findPresetFiles ({}, {}))
        names.add (folder.getFileNameWithoutExtension());
    return names;
}

juce::StringArray PresetManager::getCategories (const juce::String& bank)
{
    juce::StringArray names { "All" };
    for (const auto& folder : findPresetFiles (bank, "*"))
        names.add (folder.getFileName());
    return names;
}

// Entry i names file i of findPresetFiles for the same arguments; equal names from different
// categories or trees stay as separate entries, which keeps the two lists in step.
juce::StringArray PresetManager::getPresetNames (const juce::String& bank, const juce::String& category)
{
    juce::StringArray names;
    for (const auto& file : findPresetFiles (bank, category))
        names.add (file.getFileNameWithoutExtension());
    return names;
}

juce::String PresetManager::getProgramName (int bankIndex, int presetIndex)
{
    const auto banks = getBanks();
    // Without this check an index out of range would read an empty bank name, and findPresetFiles
    // would then list folders instead of presets.
    if (! juce::isPositiveAndBelow (bankIndex, banks.size()))
        return {};

    const auto names = getPresetNames (banks[bankIndex], "All");
    return juce::isPositiveAndBelow (presetIndex, names.size()) ? names[presetIndex] : juce::String();
}

//==============================================================================
juce::StringArray PresetManager::getSourceCategories()
{
    const auto factory = ContentFolders::getFactorySourcesFolder();
    const auto user = ContentFolders::getUserSourcesFolder();

    auto folders = FileSearch::findChildFiles (factory, juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*");
    sortFiles<compareSourcePaths> (folders);

    const bool sameFolder = factory == user;
    // The user folder is added after sorting so that it stays last whatever its path is.
    if (! sameFolder)
        folders.add (user);

    juce::StringArray names;
    // The user folder is recognised by its path and listed under the bank name, not under its own
    // folder name.
    for (const auto& folder : folders)
        names.add (folder == user ? juce::String (ContentFolders::userBankName) : folder.getFileNameWithoutExtension());

    // With one shared folder the loop has listed only its subfolders, so the user entry is still
    // due.
    if (sameFolder)
        names.add (ContentFolders::userBankName);

    return names;
}

juce::StringArray PresetManager::getSourcesInCategory (const juce::String& category)
{
    const bool isUser = category == ContentFolders::userBankName;
    // References to user sources carry the sources folder name, not the category name: a user file
    // "Glass" becomes "/sources/Glass", while "Sine" in "Synth" becomes "/Synth/Sine".
    const juce::String label = isUser ? juce::String (ContentFolders::sourcesFolderName) : category;

    juce::StringArray references;
    for (const auto& file : sourceFilesIn (sourceCategoryFolder (category)))
        references.add (("/" + label + "/" + file.getFileNameWithoutExtension()).replaceCharacter ('\\', '/'));
    return references;
}

juce::Array<juce::File> PresetManager::getAllSources (bool rescan)
{
    if (rescan)
    {
        // The slow disk scan fills a local list without the lock, so readers are held up only for
        // the swap. The old list, now in all, is freed after the guard has released the lock.
        juce::Array<juce::File> all;
        for (const auto& category : getSourceCategories())
            all.addArray (sourceFilesIn (sourceCategoryFolder (category)));

        const juce::ScopedLock guard (sourceCacheLock());
        sourceFileCache().swapWith (all);
    }

    // The copy for the caller is made while the lock is held, so a later rescan on another thread
    // cannot change it.
    const juce::ScopedLock guard (sourceCacheLock());
    return sourceFileCache();
}

int PresetManager::getDefaultSourceIndex()
{
    // n counts through the categories in the same order as getAllSources builds its list, so the
    // result can index that list. With three sources in a first category and "Saw", "Sine" in
    // "Synth", the result is 3 + 1 = 4. A result of 0 can also mean that nothing matched.
    int result = 0, n = 0;
    for (const auto& category : getSourceCategories())
        for (const auto& reference : getSourcesInCategory (category))
        {
            if (reference == "/Synth/Sine")
                result = n;
            ++n;
        }
    return result;
}

void PresetManager::notifySourcesChanged() { processor.refreshSourceModels(); }
} // namespace quarn
