/*
 * Runs the preset manager's createDefaults through a first run, a repeat run, an archive install,
 * a restore and two threads at once, and checks both the log lines and the files it leaves. A test
 * first places an archive or an old user folder if it needs one, then opens a LogCapture, because
 * most expected line lists are compared whole. Each take() hands over the lines gathered so far,
 * so a later take() in the same test holds only newer ones.
 */
#include "LibraryEditSupport.h"

#include <thread>

using namespace lumivane::test;
using quarn::PresetManager;
namespace folders = quarn::ContentFolders;

namespace
{
// Adds two places beside the content roots that createDefaults looks at: the factory archive and
// the old user folder. A test that needs one puts it there; for the others both are absent.
class FactoryContent : public LibraryTest
{
protected:
    void TearDown() override
    {
        // Left behind, either item would change the next test's run: an archive turns "files 0"
        // into "files 1", and an old folder may start a migration. Deleting something that was
        // never made does no harm.
        archive().deleteFile();
        oldUserFolder().deleteRecursively();
        LibraryTest::TearDown();
    }

    // One of the fixed places of the factory archive: the factory tree's "Resources" folder.
    static juce::File archive() { return folders::getFactoryRoot().getParentDirectory().getChildFile ("Lumivane Studio.zip"); }

    // The previous generation's user folder, beside the user root.
    static juce::File oldUserFolder() { return folders::getUserRoot().getSiblingFile ("Lumivane 2"); }

    // Replaces any archive already there, since ZipMaker deletes the target before writing.
    static juce::File writeArchive (ZipMaker& maker) { return maker.writeTo (archive()); }

    // One preset, one source and one loop, all under a top folder that the install strips:
    // "Lumivane Studio/sources/Synth/Sine.smset" ends up as "sources/Synth/Sine.smset" below the
    // factory root. The default argument is qualified because the parameter hides the function of
    // the same name.
    static ZipMaker factoryArchive (const juce::String& presetText = lumivane::test::presetText())
    {
        ZipMaker maker;
        maker.add ("Lumivane Studio/presets/Sarvik/Leads/Bright.lumivane2preset", presetText)
            .add ("Lumivane Studio/sources/Synth/Sine.smset", "sine source")
            .add ("Lumivane Studio/loops/tabla.mp3", "tabla loop");
        // The maker owns its builder through a unique_ptr, so it can be moved out to the caller
        // but not copied.
        return maker;
    }

    // The log lines of the first run on an empty machine, after the "files " line.
    static juce::StringArray userFolderLines (bool withFactoryPresetsFolder)
    {
        juce::StringArray lines;
        // Unpacking an archive already creates the factory presets folder, so this line is
        // expected only when there was no archive.
        if (withFactoryPresetsFolder)
            lines.add ("createDirectory: " + PresetManager::getFactoryPresetsFolder());
        // The order matters: callers compare the whole list, so creating these folders in another
        // order fails the tests.
        lines.add ("bankNew: " + folders::getUserPresetsFolder().getChildFile ("User").getFullPathName() + ", 1");
        lines.add ("create userModels: " + PresetManager::getUserSourcesFolder());
        lines.add ("create userCurves: " + PresetManager::getUserCurvesFolder());
        lines.add ("create userLoops: " + PresetManager::getUserLoopsFolder());
        return lines;
    }
};

// Also run under ThreadSanitizer: two installer threads at once.
using FactoryContentConcurrency = FactoryContent;
} // namespace

// The first run creates the folders and logs each one; the second finds them and logs just its two
// opening lines. isInstalled depends on the factory sources folder, which createDefaults does not
// make without an archive.
TEST_F (FactoryContent, FirstAndSecondRunWithoutAnArchive)
{
    LogCapture log;
    EXPECT_FALSE (manager().isInstalled());
    EXPECT_EQ (log.take(), names ({ "isInstalled: 0" }));

    manager().createDefaults (false);

    juce::StringArray expected { "createDefaults 0", "files 0" };
    expected.addArray (userFolderLines (true));
    EXPECT_EQ (log.take(), expected);

    EXPECT_TRUE (folders::getFactoryPresetsFolder().isDirectory());
    // Ten names: the nine categories of the new bank and "All".
    EXPECT_EQ (PresetManager::getCategories ("User"),
               names ({ "All", "Bass", "Brass", "FX", "Keyboards", "Leads", "Other", "Pads", "Strings", "Synth" }));
    EXPECT_TRUE (PresetManager::getPresetNames ("User", "All").isEmpty());
    for (const auto& folder : { folders::getUserSourcesFolder(), folders::getUserCurvesFolder(), folders::getUserLoopsFolder() })
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    // The loops folder is made either way, but without an archive there is no loop to copy into
    // it.
    EXPECT_FALSE (folders::getUserLoopsFolder().getChildFile ("tabla.mp3").exists());

    manager().createDefaults (false);
    EXPECT_EQ (log.take(), names ({ "createDefaults 0", "files 0" }));

    EXPECT_FALSE (manager().isInstalled()); // no factory sources yet
    folders::getFactorySourcesFolder().createDirectory();
    EXPECT_TRUE (manager().isInstalled());
    // Each isInstalled call logs its own answer, so two calls leave two lines.
    EXPECT_EQ (log.take(), names ({ "isInstalled: 0", "isInstalled: 1" }));
}

// The migration lines come before "files 0" and so before any folder is created. Creating the user
// folders first would bring the new root into being and block the move.
TEST_F (FactoryContent, OldFolderMovesOnlyWhenTheNewOneIsMissing)
{
    writeFile (oldUserFolder(), "presets/Mine/Pads/Old.lumivane2preset");
    LogCapture log;

    manager().createDefaults (false);
    auto lines = log.take();
    // Only these first four lines are compared; what the run logs after them is left open.
    ASSERT_GE (lines.size(), 4);
    EXPECT_EQ (lines[0], "createDefaults 0");
    EXPECT_EQ (lines[1], "Migrating: " + oldUserFolder().getFullPathName() + " -> " + folders::getUserRoot().getFullPathName());
    EXPECT_EQ (lines[2], "Migration ok");
    EXPECT_EQ (lines[3], "files 0");
    EXPECT_FALSE (oldUserFolder().exists());
    EXPECT_TRUE (userPresets().getChildFile ("Mine/Pads/Old.lumivane2preset").existsAsFile());

    // Both present: nothing moves and nothing is logged for it.
    writeFile (oldUserFolder(), "presets/Other/Pads/Stays.lumivane2preset");
    // The first run left the user root in place, so the old folder written again above must stay
    // where it is.
    manager().createDefaults (false);
    EXPECT_EQ (log.take(), names ({ "createDefaults 0", "files 0" }));
    EXPECT_TRUE (oldUserFolder().getChildFile ("presets/Other/Pads/Stays.lumivane2preset").existsAsFile());
    EXPECT_FALSE (userPresets().getChildFile ("Other").exists());
}

// Follows one archive through three runs: the install, a plain repeat, and a restore. The steps
// build on each other, as the repeat and the restore need the installed tree.
TEST_F (FactoryContent, TheArchiveInstallsOnceAndTheLoopIsCopiedOnce)
{
    auto maker = factoryArchive();
    writeArchive (maker);
    LogCapture log;

    manager().createDefaults (false);
    juce::StringArray expected { "createDefaults 0", "files 1", "unzip: " + PresetManager::getFactoryRootFolder(), "ok" };
    expected.addArray (userFolderLines (false));
    EXPECT_EQ (log.take(), expected);

    const auto factory = folders::getFactoryRoot();
    EXPECT_EQ (factory.getChildFile ("presets/Sarvik/Leads/Bright.lumivane2preset").loadFileAsString(), presetText());
    EXPECT_EQ (factory.getChildFile ("sources/Synth/Sine.smset").loadFileAsString(), "sine source");
    EXPECT_FALSE (factory.getChildFile ("Lumivane Studio").exists());
    // This call logs a line as well, which the bare take() further down discards.
    EXPECT_TRUE (manager().isInstalled());
    // A source is named by its path below the sources folder, with a leading slash and no
    // extension.
    EXPECT_EQ (PresetManager::getSourcesInCategory ("Synth"), names ({ "/Synth/Sine" }));

    const auto loop = folders::getUserLoopsFolder().getChildFile ("tabla.mp3");
    EXPECT_EQ (loop.loadFileAsString(), "tabla loop");

    // Installed: not unpacked again; a deleted loop is not copied again while its folder exists.
    log.take();
    ASSERT_TRUE (loop.deleteFile());
    manager().createDefaults (false);
    // The archive is still found, hence "files 1", but "not created" stands where the unzip and
    // "ok" lines were.
    EXPECT_EQ (log.take(), names ({ "createDefaults 0", "files 1", "not created" }));
    EXPECT_FALSE (loop.exists());

    // A factory restore replaces factory files of the archive and leaves the others alone.
    const auto bright = factory.getChildFile ("presets/Sarvik/Leads/Bright.lumivane2preset");
    bright.replaceWithText ("changed");
    const auto extra = writePreset (factoryPresets(), "Sarvik", "Leads", "Extra");
    // Passing true unpacks again although the tree is installed. No user folder lines follow,
    // since those folders exist by now.
    manager().createDefaults (true);
    EXPECT_EQ (log.take(), (juce::StringArray { "createDefaults 1", "files 1", "unzip: " + PresetManager::getFactoryRootFolder(), "ok" }));
    EXPECT_EQ (bright.loadFileAsString(), presetText());
    EXPECT_TRUE (extra.existsAsFile());
}

// Bad entries must be reported and skipped without stopping the install: the log holds an error
// and still reaches "ok".
TEST_F (FactoryContent, AHostileArchiveStaysInsideTheFactoryTree)
{
    const auto outside = writeFile (scratch(), "outside.txt", "untouched");
    const auto link = scratch().getChildFile ("link");
    makeLink (link, outside.getFullPathName());

    auto maker = factoryArchive();
    // The first name starts with the expected top folder and then climbs two levels, so checking
    // the prefix alone would not catch it. The link and the plain file share one name: were the
    // link created, the plain text would be written through it into outside.txt.
    maker.add ("Lumivane Studio/../../escape.txt", "escaped")
        .add ("../escape2.txt", "escaped")
        .addLink ("Lumivane Studio/presets/Sarvik/Leads/Linked.lumivane2preset", link)
        .add ("Lumivane Studio/presets/Sarvik/Leads/Linked.lumivane2preset", "plain file")
        .add ("Lumivane Studio/.hidden/file", "hidden");
    writeArchive (maker);

    // Taken once the archive and the scratch files exist, so that they do not count as new.
    const auto before = outsideUserTree();
    LogCapture log;
    manager().createDefaults (false);

    const auto lines = log.take();
    EXPECT_TRUE (lines.contains ("ok")) << lines.joinIntoString ("\n");
    // Index 3 comes after the "createDefaults", "files" and "unzip: " lines.
    EXPECT_TRUE (lines[3].startsWith ("unzip error: ")) << lines.joinIntoString ("\n");

    const auto factory = folders::getFactoryRoot();
    EXPECT_EQ (factory.getChildFile ("presets/Sarvik/Leads/Linked.lumivane2preset").loadFileAsString(), "plain file");
    EXPECT_FALSE (factory.getChildFile ("presets/Sarvik/Leads/Linked.lumivane2preset").isSymbolicLink());
    EXPECT_FALSE (factory.getChildFile (".hidden").exists());
    EXPECT_EQ (outside.loadFileAsString(), "untouched");

    // Outside the user tree only the factory tree changed.
    juce::StringArray grown;
    for (const auto& item : outsideUserTree())
        if (! before.contains (item) && ! item.startsWith ("factory"))
            grown.add (item);
    EXPECT_TRUE (grown.isEmpty()) << grown.joinIntoString ("\n");
}

// Each processor has its own preset manager but both work on the same folders, so a lock held per
// manager would not keep the runs apart. Whichever run is first does the work; the other must find
// it done.
TEST_F (FactoryContentConcurrency, TwoRunsAtOnceLeaveOneConsistentTree)
{
    auto maker = factoryArchive();
    writeArchive (maker);

    ProcessorHarness second;
    LogCapture log;

    std::thread a ([this] { manager().createDefaults (false); });
    std::thread b ([&second] { second.processor->getPresetManager().createDefaults (false); });
    // Both threads must end before the log and the folders are read.
    a.join();
    b.join();

    // Either thread may win, so lines are counted by kind. The later search for "createDefaults 0"
    // starts at index 1 to skip the first run's opening line.
    const auto lines = log.take();
    int unzips = 0, notCreated = 0, banks = 0;
    for (const auto& line : lines)
    {
        unzips += line.startsWith ("unzip: ") ? 1 : 0;
        notCreated += line == "not created" ? 1 : 0;
        banks += line.startsWith ("bankNew: ") ? 1 : 0;
    }
    EXPECT_EQ (unzips, 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (notCreated, 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (banks, 1) << lines.joinIntoString ("\n");

    // The runs did not interleave: each began after the other had finished.
    EXPECT_EQ (lines.indexOf ("createDefaults 0", false, 1), lines.indexOf ("create userLoops: " + PresetManager::getUserLoopsFolder()) + 1);

    // Three files and their six folders. itemsBelow lists hidden items too, so a leftover
    // temporary file would show up here.
    EXPECT_EQ (itemsBelow (folders::getFactoryRoot()),
               names ({ "loops", "loops/tabla.mp3", "presets", "presets/Sarvik", "presets/Sarvik/Leads", "presets/Sarvik/Leads/Bright.lumivane2preset", "sources",
                        "sources/Synth", "sources/Synth/Sine.smset" }));
    EXPECT_EQ (folders::getUserLoopsFolder().getChildFile ("tabla.mp3").loadFileAsString(), "tabla loop");
    EXPECT_EQ (PresetManager::getCategories ("User").size(), 10);
}
