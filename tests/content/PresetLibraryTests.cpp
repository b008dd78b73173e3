/*
 * Checks the static queries that list banks, categories, presets and sources from two folder
 * trees, one of factory content and one of the user's. Most tests write a small library, query it
 * and compare whole lists, so a wrong order, a duplicate or a stray file fails alike. The default
 * source index follows folder changes at once, while getAllSources keeps its last result until it
 * is asked to rescan. The comparators behind the ordering are also called directly in the last
 * test.
 */
#include "ContentFixtures.h"

#include "content/PresetManager.h"

using namespace lumivane::test;
using quarn::PresetManager;

namespace
{
juce::StringArray fileNames (const juce::Array<juce::File>& files)
{
    juce::StringArray result;
    for (const auto& f : files)
        result.add (f.getFileNameWithoutExtension());
    return result;
}

using PresetLibrary = ContentTest;
} // namespace

TEST_F (PresetLibrary, FolderGettersEndInOneSeparatorAndCreateNothing)
{
    const juce::String sep (juce::File::getSeparatorString());
    // The paths are strings that can be extended by plain concatenation, as with "User" below, so
    // a missing separator would glue two names together. juce::File drops the trailing separator,
    // which lets both sides compare equal.
    const std::pair<juce::String, juce::File> getters[] = {
        { PresetManager::getFactoryRootFolder(), quarn::ContentFolders::getFactoryRoot() },
        { PresetManager::getUserRootFolder(), quarn::ContentFolders::getUserRoot() },
        { PresetManager::getFactoryPresetsFolder(), quarn::ContentFolders::getFactoryRoot().getChildFile ("presets") },
        { PresetManager::getUserPresetsFolder(), quarn::ContentFolders::getUserRoot().getChildFile ("presets") },
        { PresetManager::getUserCurvesFolder(), quarn::ContentFolders::getUserRoot().getChildFile ("curves") },
        { PresetManager::getUserLoopsFolder(), quarn::ContentFolders::getUserRoot().getChildFile ("loops") },
        { PresetManager::getFactorySourcesFolder(), quarn::ContentFolders::getFactoryRoot().getChildFile ("sources") },
        { PresetManager::getUserSourcesFolder(), quarn::ContentFolders::getUserRoot().getChildFile ("sources") },
    };

    for (const auto& [path, folder] : getters)
    {
        EXPECT_TRUE (path.endsWith (sep)) << path;
        EXPECT_FALSE (path.endsWith (juce::String (sep) + sep)) << path;
        EXPECT_EQ (juce::File (path), folder) << path;
    }

    EXPECT_EQ (juce::File (PresetManager::getUserPresetsFolder() + "User"), userPresets().getChildFile ("User"));
    // Nothing was written in this test, so a root that exists here would have been created by a
    // getter.
    EXPECT_FALSE (quarn::ContentFolders::getFactoryRoot().exists());
    EXPECT_FALSE (quarn::ContentFolders::getUserRoot().exists());

    // The roots follow the environment, so no test ever touches the real library.
    EXPECT_EQ (quarn::ContentFolders::getFactoryRoot(), juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_FACTORY_ROOT", {})));
    EXPECT_EQ (quarn::ContentFolders::getUserRoot(), juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_USER_ROOT", {})));
}

TEST_F (PresetLibrary, MissingFoldersGiveEmptyListsWithAllStillPresent)
{
    EXPECT_TRUE (PresetManager::getBanks().isEmpty());
    // "All" is no folder: it is listed even when the bank does not exist. "User" plays the same
    // part among the source categories below.
    EXPECT_EQ (PresetManager::getCategories ("Sarvik"), names ({ "All" }));
    EXPECT_TRUE (PresetManager::getPresetNames ("Sarvik", "All").isEmpty());
    EXPECT_TRUE (PresetManager::getPresetNames ("Sarvik", "Pads").isEmpty());
    EXPECT_TRUE (PresetManager::findPresetFiles ("*", {}).isEmpty());
    EXPECT_EQ (PresetManager::getSourceCategories(), names ({ "User" }));
    EXPECT_TRUE (PresetManager::getSourcesInCategory ("User").isEmpty());
    // The kept list belongs to a static method and can outlive a test, so a rescan is needed to
    // see the empty folders.
    EXPECT_TRUE (PresetManager::getAllSources (true).isEmpty());
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 0);
}

TEST_F (PresetLibrary, BanksInRankAndNaturalOrderFromBothTrees)
{
    // The names are written out of order, so the result must come from sorting. The three Sarvik
    // banks lead, the exact name "User" comes last, and the rest compare numbers by value, so Bank
    // 2 precedes Bank 10.
    for (const auto* bank : { "Bank 10", "Bank 2", "user", "Sarvik Textures", "Alpha", "Sarvik", "Pads.old", "Sarvik Expressive" })
        writePreset (factoryPresets(), bank, "Cat", "p");
    for (const auto* bank : { "User", "Mine", "Bank 2" })
        writePreset (userPresets(), bank, "Cat", "p");

    // "user" in lower case is an ordinary bank; a bank in both trees is listed twice; names drop
    // their extension.
    EXPECT_EQ (PresetManager::getBanks(), names ({ "Sarvik", "Sarvik Expressive", "Sarvik Textures", "Alpha", "Bank 2", "Bank 2",
                                                   "Bank 10", "Mine", "Pads", "user", "User" }));
}

TEST_F (PresetLibrary, CategoriesAndPresetListsOfABank)
{
    // The three pads mix letter case and both trees. Compared as plain text, 100 would come before
    // 20 and 3.
    writePreset (factoryPresets(), "Sarvik", "Pads", "pad 3");
    writePreset (factoryPresets(), "Sarvik", "Pads", "PAD 100");
    writePreset (userPresets(), "Sarvik", "Pads", "Pad 20");
    writePreset (factoryPresets(), "Sarvik", "Leads", "Lead 1");
    writePreset (factoryPresets(), "Sarvik", "Leads/Deeper", "Buried");
    writeFile (factoryPresets(), "Sarvik/Leads/notes.txt", "not a preset");
    writeFile (factoryPresets(), "Sarvik/Leads/.Hidden.lumivane2preset");
    writePreset (factoryPresets(), "Other", "Pads", "Elsewhere");

    // Natural order ignoring letter case; the user tree's presets join the factory's.
    EXPECT_EQ (PresetManager::getPresetNames ("Sarvik", "Pads"), names ({ "pad 3", "Pad 20", "PAD 100" }));

    // "All" holds everything below the bank (hidden files too), a category only its own files.
    EXPECT_EQ (PresetManager::getPresetNames ("Sarvik", "All"),
               names ({ ".Hidden", "Buried", "Lead 1", "pad 3", "Pad 20", "PAD 100" }));
    // Buried lies in Leads/Deeper, so it shows under "All" but not here, and Deeper is no category
    // of its own.
    EXPECT_EQ (PresetManager::getPresetNames ("Sarvik", "Leads"), names ({ ".Hidden", "Lead 1" }));

    // A category present in both trees is listed once per tree.
    EXPECT_EQ (PresetManager::getCategories ("Sarvik"), names ({ "All", "Leads", "Pads", "Pads" }));

    // The bank "*" searches all banks, which adds Elsewhere from the bank Other.
    EXPECT_EQ (fileNames (PresetManager::findPresetFiles ("*", {})),
               names ({ ".Hidden", "Buried", "Elsewhere", "Lead 1", "pad 3", "Pad 20", "PAD 100" }));
}

TEST_F (PresetLibrary, NamesFromOutsideNeverLeaveThePresetsFolders)
{
    writeFile (quarn::ContentFolders::getFactoryRoot(), "outside/x.lumivane2preset");
    writePreset (factoryPresets(), "Sarvik", "Pads", "inside");

    // Both names lead to the folder written above, one step up from the presets folder or two
    // steps up from a bank. It holds a preset, so an empty result means the name was refused, not
    // that nothing was there.
    EXPECT_TRUE (PresetManager::findPresetFiles ("../outside", "All").isEmpty());
    EXPECT_TRUE (PresetManager::findPresetFiles ("Sarvik", "../../outside").isEmpty());
    EXPECT_EQ (PresetManager::getPresetNames ("Sarvik", "All"), names ({ "inside" }));
}

TEST_F (PresetLibrary, SymlinkCyclesNeitherHangNorRepeatAListing)
{
    const auto bank = factoryPresets().getChildFile ("Loops");
    writePreset (factoryPresets(), "Loops", "A", "a1");
    writePreset (factoryPresets(), "Loops", "B", "b1");
    writePreset (factoryPresets(), "Loops", "A/Deep", "deep");

    makeLink (bank.getChildFile ("A/Deep/up"), bank.getFullPathName());   // absolute link to an ancestor
    makeLink (bank.getChildFile ("A/toB"), "../B");                         // relative links that cross:
    makeLink (bank.getChildFile ("B/toA"), "../A");                         // A -> B -> A ...
    makeLink (bank.getChildFile ("A/self"), ".");
    makeLink (factoryPresets().getChildFile ("Again"), "Loops");             // a bank that is another bank

    // A walk that follows links without remembering the folders it has visited would circle
    // through up, self and the A and B pair, or list a1 and b1 repeatedly.
    EXPECT_EQ (PresetManager::getPresetNames ("Loops", "All"), names ({ "a1", "b1", "deep" }));
    EXPECT_EQ (PresetManager::getPresetNames ("Again", "All"), names ({ "a1", "b1", "deep" }));
    // Again and Loops reach the same three files, and a search over all banks counts them once.
    // The bank list still shows both names.
    EXPECT_EQ (PresetManager::getPresetNames ("*", {}).size(), 3);
    EXPECT_EQ (PresetManager::getBanks(), names ({ "Again", "Loops" }));
}

TEST_F (PresetLibrary, ProgramNamesByBankAndPresetIndex)
{
    writePreset (factoryPresets(), "Sarvik", "Cat", "First");
    for (int i = 0; i < 50; ++i)
        writePreset (userPresets(), "Bank 10", "Cat", "P " + juce::String (i));
    writePreset (userPresets(), "Bank 2", "Cat", "Second");

    struct Case { int bank, preset; const char* expected; };
    // Banks count in list order: Sarvik is 0, Bank 2 is 1, Bank 10 is 2. Bank 10 holds P 0 to P
    // 49, and comparing numbers by value puts "P n" at index n; as text, P 10 would be at 2.
    // Indexes outside either list give an empty name.
    const Case cases[] = {
        { 0, 0, "First" }, { 1, 0, "Second" }, { 2, 44, "P 44" }, { 2, 9, "P 9" }, { 2, 10, "P 10" },
        { 2, 50, "" }, { 3, 0, "" }, { -1, 0, "" }, { 0, -1, "" }, { 0, 999999, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetManager::getProgramName (c.bank, c.preset), c.expected) << c.bank << "/" << c.preset;
}

TEST_F (PresetLibrary, SourceCategoriesAndReferences)
{
    const auto factory = quarn::ContentFolders::getFactorySourcesFolder();
    const auto user = quarn::ContentFolders::getUserSourcesFolder();
    writeFile (factory, "Synth/Sine.smset", "x");
    writeFile (factory, "Synth/Saw Lead.smset", "x");
    writeFile (factory, "Synth/.secret.smset", "x");
    writeFile (factory, "Synth/readme.txt", "x");
    writeFile (factory, "Synth/Nested/Deep.smset", "x");
    writeFile (factory, "Bells 10/b.smset", "x");
    writeFile (factory, "Bells 2/a.smset", "x");
    writeFile (factory, ".cache/c.smset", "x");
    writeFile (user, "Mine.smset", "x");

    // Hidden files and folders, other extensions and nested folders are left out. Preset lists
    // differ, since they keep hidden files.
    EXPECT_EQ (PresetManager::getSourceCategories(), names ({ "Bells 2", "Bells 10", "Synth", "User" }));
    EXPECT_EQ (PresetManager::getSourcesInCategory ("Synth"), names ({ "/Synth/Saw Lead", "/Synth/Sine" }));
    // A reference is the containing folder's name and the file name without its extension. User
    // sources lie directly in the user's sources folder, hence "/sources/" and not "/User/".
    EXPECT_EQ (PresetManager::getSourcesInCategory ("User"), names ({ "/sources/Mine" }));
    EXPECT_TRUE (PresetManager::getSourcesInCategory ("Missing").isEmpty());
    EXPECT_TRUE (PresetManager::getSourcesInCategory ("../../user/sources").isEmpty());

    // Positions count over all categories in order: Bells 2 (1), Bells 10 (1), Synth (2).
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 3);

    // Passing true reads the folders and stores the list that the call with false returns later.
    // Files follow the category order, so Mine comes last.
    const auto all = PresetManager::getAllSources (true);
    EXPECT_EQ (fileNames (all), names ({ "a", "b", "Saw Lead", "Sine", "Mine" }));

    // Without a rescan the kept list stays as it was, even when the folders change.
    writeFile (user, "Later.smset", "x");
    EXPECT_EQ (PresetManager::getAllSources (false), all);
    EXPECT_EQ (PresetManager::getAllSources (true).size(), all.size() + 1);
}

TEST_F (PresetLibrary, DefaultSourceIndexIsZeroWhenMissingOrFirst)
{
    const auto factory = quarn::ContentFolders::getFactorySourcesFolder();
    writeFile (factory, "Synth/Saw.smset", "x");
    // 0 can mean that the default source is missing, as here, or that it comes first, as at the
    // end of this test.
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 0);

    writeFile (factory, "A/Sine.smset", "x");
    writeFile (factory, "Synth/Sine.smset", "x");
    // The category A precedes Synth, so /A/Sine is 0, /Synth/Saw is 1 and /Synth/Sine is 2.
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 2); // "/A/Sine" is not "/Synth/Sine"

    factory.getChildFile ("A").deleteRecursively();
    factory.getChildFile ("Synth/Saw.smset").deleteFile();
    EXPECT_EQ (PresetManager::getDefaultSourceIndex(), 0);
}

TEST_F (PresetLibrary, Comparators)
{
    const juce::File root ("/r");
    struct Case { const char* a; const char* b; int sign; };

    const Case banks[] = {
        { "Sarvik", "Alpha", -1 }, { "Sarvik Expressive", "Sarvik Textures", -1 }, { "Sarvik Textures", "Aardvark", -1 },
        { "Zed", "User", -1 }, { "user", "User", -1 }, { "Bank 2", "Bank 10", -1 }, { "bank 2", "Bank 2", 0 },
        { "Pads.old", "Pads", 0 },
    };
    // jlimit reduces each result to its sign. "bank 2" ties with "Bank 2" because letter case is
    // ignored, yet "user" sorts before "User" because the last rank needs the exact spelling.
    for (const auto& c : banks)
        EXPECT_EQ (juce::jlimit (-1, 1, PresetManager::compareBankNames (root.getChildFile (c.a), root.getChildFile (c.b))), c.sign)
            << c.a << " vs " << c.b;

    const Case presets[] = { { "pad 3.x", "Pad 20.x", -1 }, { "Pad 20.x", "PAD 100.x", -1 }, { "a.x", "A.y", 0 } };
    for (const auto& c : presets)
        EXPECT_EQ (juce::jlimit (-1, 1, PresetManager::comparePresetFileNames (root.getChildFile (c.a), root.getChildFile (c.b))), c.sign)
            << c.a << " vs " << c.b;

    // The category decides before the file name: cat 2 precedes Cat 10, although z would follow a.
    EXPECT_LT (PresetManager::compareSourcePaths (root.getChildFile ("cat 2/z"), root.getChildFile ("Cat 10/a")), 0);
}
