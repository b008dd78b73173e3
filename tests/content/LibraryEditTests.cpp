/*
 * Exercises the preset manager's changes to the user library: saving and deleting presets,
 * creating and deleting banks, and importing and exporting both. Saving, deleting a preset and
 * exporting a bank act on the current bank or category, which stay set between calls, so tests
 * choose them first. A refused call returns false, and the tests then look at the disk to show
 * that nothing changed. For that they take a snapshot of the items outside the user tree before
 * the calls and compare it afterwards. Deleted items are looked for in the trash folder below
 * home, which the fixture clears around each test.
 */
#include "LibraryEditSupport.h"

#include "content/SafePaths.h"
#include "content/Trash.h"

using namespace lumivane::test;
using quarn::PresetManager;

namespace
{
using LibraryEdit = LibraryTest;

// Reads the level as its display text, such as "-12.00 dB", so tests compare what the parameter
// shows and not raw floats.
juce::String level (TavorineAudioProcessor& p) { return p.getValueTreeState().getParameter ("MASTER level")->getCurrentValueAsText(); }

// A preset document of one category with one parameter.
juce::String presetWithCategory (const juce::String& categoryAttribute, const juce::String& masterLevel = "-3.00 dB")
{
    // categoryAttribute is pasted in as it stands, so it must be a whole attribute with a leading
    // space, such as category="Pads". An empty string leaves the attribute out, which is not the
    // same as an empty category.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumivane2_preset version=\"1.0\" name=\"x\"" + categoryAttribute
         + "><param id=\"MASTER level\" value=\"" + masterLevel + "\"/></lumivane2_preset>\n";
}

// A "user_model" element carrying one source file in a zip, as presets carry them.
juce::String userModelElement (const juce::String& name, const juce::String& fileName, const juce::String& content)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of the stream and reads it only in writeToStream. The last
    // argument makes the stream keep its own copy of the bytes, and 9 asks for the strongest
    // compression.
    builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 9, fileName,
                      juce::Time::getCurrentTime());
    juce::MemoryOutputStream zipped;
    builder.writeToStream (zipped, nullptr);
    // MemoryBlock writes JUCE's own base64 form, which starts with the byte count, so it must be
    // read back by MemoryBlock and not by a standard base64 decoder.
    return "<user_model name=\"" + name + "\">" + zipped.getMemoryBlock().toBase64Encoding() + "</user_model>";
}

// models holds any number of user_model elements joined together. The version matters to the
// import: the sources of a "1.0" document are unpacked, those of a "2" document are not.
juce::String presetWithModels (const juce::String& version, const juce::String& models)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lumivane2_preset version=\"" + version + "\" name=\"m\" category=\"Pads\">"
         + "<models>" + models + "</models></lumivane2_preset>\n";
}
} // namespace

// reduceToComponent returns a name fit for a single file or folder, or an empty string as a
// refusal. Separators and illegal characters drop out, so "Bass: 1?" becomes "Bass 1". A trailing
// dot is cut, but a leading dot refuses the whole name: without its slashes "../../x" would read
// "....x", and it is refused just as ".hidden" is.
TEST (SafePathNames, NamesAreReducedToOneLegalComponentOrRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Lead", "Lead" },         { "  Warm Pad  ", "Warm Pad" }, { "Pads/Soft", "PadsSoft" }, { "C:\\evil", "Cevil" },
        { "Bass: 1?", "Bass 1" },   { "tail.", "tail" },             { "", "" },                  { ".", "" },
        { "..", "" },               { "*", "" },                     { "../../x", "" },           { ".hidden", "" },
        { "a\nb", "ab" },           { "/", "" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (quarn::SafePaths::reduceToComponent (name), juce::String (expected)) << name;

    // An overlong name is shortened and not refused: 500 characters become 200.
    const auto longName = juce::String::repeatedString ("x", 500);
    EXPECT_EQ (quarn::SafePaths::reduceToComponent (longName).length(), 200);
}

// A saved preset must land in the folder of the current bank and category, carry both its name and
// its category, and bring the sound back when loaded. Later steps rely on the "Warm" file saved
// first.
TEST_F (LibraryEdit, SavedPresetsAreFoundAndLoadBackToTheSameSound)
{
    manager().setCurrentBank ("User");
    manager().setCurrentCategory ("Pads");
    setPlain (processor(), "MASTER level", -6.0f);
    // The expected value is what the processor reports after the change, so rounding by the
    // parameter does not matter.
    const auto saved = level (processor());

    ASSERT_TRUE (manager().savePreset ("Warm"));
    const auto file = userPresets().getChildFile ("User/Pads/Warm.lumivane2preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (manager().presetExists ("Warm"));
    EXPECT_FALSE (manager().presetExists ("Cold"));
    // An asterisk is a name here and not a pattern. Used as a file search it would match "Warm".
    EXPECT_FALSE (manager().presetExists ("*"));

    auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "lumivane2_preset");
    EXPECT_EQ (document->getStringAttribute ("name"), "Warm");
    EXPECT_EQ (document->getStringAttribute ("category"), "Pads");

    // Moves the level away from the saved value; otherwise a load that did nothing would pass.
    setPlain (processor(), "MASTER level", 0.0f);
    ASSERT_NE (level (processor()), saved);
    manager().loadPresetFile (file);
    EXPECT_EQ (level (processor()), saved);

    // Under "All": over the bank's one preset of that name, a new name into "Other".
    manager().setCurrentCategory ("All");
    setPlain (processor(), "MASTER level", -12.0f);
    ASSERT_TRUE (manager().savePreset ("Warm"));
    EXPECT_FALSE (userPresets().getChildFile ("User/Other/Warm.lumivane2preset").exists());
    // The level already stands at -12 dB, so if the second save had gone to another file, loading
    // this one would pull it back to the first saved value.
    manager().loadPresetFile (file);
    EXPECT_EQ (level (processor()), "-12.00 dB");

    ASSERT_TRUE (manager().savePreset ("Solo"));
    EXPECT_TRUE (userPresets().getChildFile ("User/Other/Solo.lumivane2preset").existsAsFile());

    // Saving never writes into the factory tree, even for a factory bank.
    writePreset (factoryPresets(), "Sarvik", "Leads", "Factory");
    // No preset of the new name exists yet, so it goes to "Other" again, this time in a Sarvik
    // folder that the save creates in the user tree.
    manager().setCurrentBank ("Sarvik");
    ASSERT_TRUE (manager().savePreset ("Mine"));
    EXPECT_TRUE (userPresets().getChildFile ("Sarvik/Other/Mine.lumivane2preset").existsAsFile());
    EXPECT_FALSE (factoryPresets().getChildFile ("Sarvik/Other").exists());
}

// Tries each unusable name in every role: as a bank to create or delete, as a preset to save or
// delete, and as the current bank and the current category.
TEST_F (LibraryEdit, HostileNamesWriteAndDeleteNothing)
{
    // "Keep" exists in two banks so that a delete has something to hit. If a refused bank or
    // category were merely dropped from the path, a wider search could find one of these files.
    writePreset (userPresets(), "User", "Pads", "Keep");
    writePreset (userPresets(), "Mine", "Pads", "Keep");
    const auto before = outsideUserTree();
    const auto userBefore = itemsBelow (userPresets());

    for (const char* name : { "", ".", "..", "*", "../../x", "..\\..\\x", "/", ".hidden" })
    {
        EXPECT_FALSE (manager().bankNew (name)) << name;
        EXPECT_FALSE (manager().deleteBank (name)) << name;

        // The previous round left an unusable category set. Going back to a valid bank and
        // category makes the preset's name the only reason for a refusal here.
        manager().setCurrentBank ("User");
        manager().setCurrentCategory ("All");
        EXPECT_FALSE (manager().savePreset (name)) << name;
        EXPECT_FALSE (manager().deletePreset (name)) << name;

        // A current bank or category from outside cannot lead a save or delete elsewhere.
        manager().setCurrentBank (name);
        // "Fine" and "Keep" are legal names, so the refusal must come from the current bank, and
        // in the next pair of calls from the current category.
        EXPECT_FALSE (manager().savePreset ("Fine")) << name;
        EXPECT_FALSE (manager().deletePreset ("Keep")) << name;
        manager().setCurrentBank ("User");
        manager().setCurrentCategory (name);
        EXPECT_FALSE (manager().savePreset ("Fine")) << name;
        EXPECT_FALSE (manager().deletePreset ("Keep")) << name;
    }

    // The two lists cover the preset folders and everything outside the user tree. The trash was
    // removed before the test, so its mere existence would mean that a delete went through.
    EXPECT_EQ (itemsBelow (userPresets()), userBefore);
    EXPECT_EQ (outsideUserTree(), before);
    EXPECT_FALSE (trash().exists());
}

// A new bank gets its category folders at once, although they are empty, and so it lists the same
// ten names as the default bank.
TEST_F (LibraryEdit, NewBankHoldsTheNineCategories)
{
    LogCapture log;
    ASSERT_TRUE (manager().bankNew ("Mine"));

    const auto bank = userPresets().getChildFile ("Mine");
    // The folders are checked against the manager's own list and the names below against a
    // written-out one, so a change to the manager's list does not pass unnoticed.
    for (const auto& category : PresetManager::getNewBankCategories())
        EXPECT_TRUE (bank.getChildFile (category).isDirectory()) << category;
    EXPECT_EQ (PresetManager::getCategories ("Mine"),
               names ({ "All", "Bass", "Brass", "FX", "Keyboards", "Leads", "Other", "Pads", "Strings", "Synth" }));
    EXPECT_EQ (log.take(), juce::StringArray ("bankNew: " + bank.getFullPathName() + ", 1"));

    // A name is reduced to one component.
    ASSERT_TRUE (manager().bankNew ("My/Bank"));
    EXPECT_TRUE (userPresets().getChildFile ("MyBank/Synth").isDirectory());
}

// Deleting moves a bank into the trash in the freedesktop layout: the folder goes under "files",
// and a matching ".trashinfo" under "info" records where it came from and when. Banks that exist
// only in the factory tree are refused.
TEST_F (LibraryEdit, DeleteBankTrashesOnlyAUserBankWithItsTrashInfo)
{
    const auto factory = writePreset (factoryPresets(), "Sarvik", "Leads", "Factory");
    writePreset (userPresets(), "User", "Pads", "Keep");
    const auto mine = writePreset (userPresets(), "My Bank", "Pads", "Soft");
    manager().setCurrentBank ("Sarvik");

    // A factory bank, an empty name and an unknown bank: none may touch a file or even create the
    // trash folder.
    for (const char* name : { "Sarvik", "", "Unknown" })
        EXPECT_FALSE (manager().deleteBank (name)) << name;
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_TRUE (userPresets().getChildFile ("User/Pads/Keep.lumivane2preset").existsAsFile());
    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_FALSE (trash().exists());

    ASSERT_TRUE (manager().deleteBank ("My Bank"));
    EXPECT_FALSE (userPresets().getChildFile ("My Bank").exists());
    EXPECT_TRUE (trash().getChildFile ("files/My Bank/Pads/Soft.lumivane2preset").existsAsFile());

    const auto info = trash().getChildFile ("info/My Bank.trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    // Trimming drops the closing line end, so that only lines with text are counted.
    const auto lines = juce::StringArray::fromLines (info.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The path is stored percent-encoded, so the space in "My Bank" reads "%20". The replace does
    // the same for spaces in the folders above it.
    EXPECT_EQ (lines[1], "Path=" + userPresets().getFullPathName().replace (" ", "%20") + "/My%20Bank");
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate=")) << lines[2];
    // The time itself varies, so only its form is checked by length: 19 characters after the
    // equals sign, with no time zone.
    EXPECT_EQ (lines[2].length(), juce::String ("DeletionDate=2026-01-01T00:00:00").length());

    // A second bank of the same name gets a name of its own in the trash.
    writePreset (userPresets(), "My Bank", "Keys", "Other");
    // The name is free again among the banks but taken in the trash. Folder and info file get the
    // same number, "My Bank.2" and "My Bank.2.trashinfo", so that the pair still belongs together.
    ASSERT_TRUE (manager().deleteBank ("My Bank"));
    EXPECT_TRUE (trash().getChildFile ("files/My Bank.2/Keys/Other.lumivane2preset").existsAsFile());
    EXPECT_TRUE (trash().getChildFile ("info/My Bank.2.trashinfo").existsAsFile());
    EXPECT_TRUE (factory.existsAsFile());
}

// deletePreset looks for the name in the current bank of the user tree, across its categories when
// "All" is set, and acts only if exactly one file fits.
TEST_F (LibraryEdit, DeletePresetNeedsExactlyOneMatchInTheUserTree)
{
    const auto padsCopy = writePreset (userPresets(), "Mine", "Pads", "Twin");
    const auto keysCopy = writePreset (userPresets(), "Mine", "Keys", "Twin");
    const auto single = writePreset (userPresets(), "Mine", "Keys", "Single");
    const auto starred = writePreset (userPresets(), "Mine", "Keys", "Another");
    manager().setCurrentBank ("Mine");
    manager().setCurrentCategory ("All");

    EXPECT_FALSE (manager().deletePreset ("Twin")); // two categories hold it
    EXPECT_FALSE (manager().deletePreset ("*"));
    // Read as a pattern this would match "Single" and nothing else, so the rule of one match would
    // not stop it. The asterisk itself has to rule the name out.
    EXPECT_FALSE (manager().deletePreset ("Sing*"));
    EXPECT_FALSE (manager().deletePreset ("Missing"));
    EXPECT_TRUE (padsCopy.existsAsFile() && keysCopy.existsAsFile() && single.existsAsFile() && starred.existsAsFile());

    ASSERT_TRUE (manager().deletePreset ("Single"));
    EXPECT_FALSE (single.exists());
    EXPECT_TRUE (trash().getChildFile ("files/Single.lumivane2preset").existsAsFile());
    // The info file keeps the preset's full name, extension included, before its own ending.
    EXPECT_TRUE (trash().getChildFile ("info/Single.lumivane2preset.trashinfo").existsAsFile());

    // With the category narrowed to "Pads" the copy in "Keys" is out of sight, so the name refused
    // above is now unique.
    manager().setCurrentCategory ("Pads");
    ASSERT_TRUE (manager().deletePreset ("Twin"));
    EXPECT_FALSE (padsCopy.exists());
    EXPECT_TRUE (keysCopy.existsAsFile());

    // A category folder that links into the factory tree does not make factory presets deletable.
    const auto factory = writePreset (factoryPresets(), "Sarvik", "Leads", "Factory");
    // Through the link the factory preset appears as "Mine/Linked/Factory.lumivane2preset", a path
    // inside the user tree. It is tried once by searching all categories and once with the linked
    // category set, because these are two ways of reaching the file.
    makeLink (userPresets().getChildFile ("Mine/Linked"), factory.getParentDirectory().getFullPathName());
    manager().setCurrentCategory ("All");
    EXPECT_FALSE (manager().deletePreset ("Factory"));
    manager().setCurrentCategory ("Linked");
    EXPECT_FALSE (manager().deletePreset ("Factory"));
    EXPECT_TRUE (factory.existsAsFile());
}

// An imported preset takes its file name from the source file and its folder from the category in
// the document. Taken names are numbered and never overwritten.
TEST_F (LibraryEdit, ImportPresetNamesAndCategories)
{
    writePreset (userPresets(), "User", "Other", "Lead");
    writePreset (userPresets(), "User", "Other", "Lead-1");

    // "Lead" and "Lead-1" are taken, so this becomes "Lead-2". "All" is a view over the categories
    // and not a folder, so the preset goes to "Other".
    const auto all = writeFile (scratch(), "Lead.lumivane2preset", presetWithCategory (" category=\"All\""));
    ASSERT_TRUE (manager().importPreset (urlOf (all)));
    const auto lead2 = userPresets().getChildFile ("User/Other/Lead-2.lumivane2preset");
    ASSERT_TRUE (lead2.existsAsFile());
    auto document = juce::parseXML (lead2);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("name"), "x"); // written as read
    EXPECT_TRUE (lead2.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // A document without any category goes to "Imported", unlike one that says "All".
    const auto none = writeFile (scratch(), "Plain.lumivane2preset", presetWithCategory (""));
    ASSERT_TRUE (manager().importPreset (urlOf (none)));
    EXPECT_TRUE (userPresets().getChildFile ("User/Imported/Plain.lumivane2preset").existsAsFile());

    // Another extension gives way to the preset extension.
    const auto other = writeFile (scratch(), "Pad.xml", presetWithCategory (" category=\"Pads\""));
    ASSERT_TRUE (manager().importPreset (urlOf (other)));
    // The same file again: the first copy stays and the second becomes "Pad-1".
    ASSERT_TRUE (manager().importPreset (urlOf (other)));
    EXPECT_TRUE (userPresets().getChildFile ("User/Pads/Pad.lumivane2preset").existsAsFile());
    EXPECT_TRUE (userPresets().getChildFile ("User/Pads/Pad-1.lumivane2preset").existsAsFile());

    // A category that would become a path is reduced to one folder name.
    const auto nested = writeFile (scratch(), "Nested.lumivane2preset", presetWithCategory (" category=\"Pads/Soft\""));
    // Here the slash drops out, so the preset lands in "PadsSoft" and not in a "Soft" folder below
    // "Pads".
    ASSERT_TRUE (manager().importPreset (urlOf (nested)));
    EXPECT_TRUE (userPresets().getChildFile ("User/PadsSoft/Nested.lumivane2preset").existsAsFile());
}

// Each source is offered both as a preset and as a bank, and both calls must refuse it. The checks
// then cover the whole home folder and, separately, the files in the user tree.
TEST_F (LibraryEdit, HostileImportsCrashNothingAndWriteNothingOutside)
{
    // The first three name a category that leaves no legal folder name. Then come XML nested
    // 100000 levels deep, which would exhaust the stack of a parser that recurses without a limit,
    // a document cut off inside a tag, plain text, and a file name with nothing before its
    // extension.
    const std::pair<const char*, juce::String> refused[] = {
        { "Up.lumivane2preset", presetWithCategory (" category=\"../../x\"") },
        { "Back.lumivane2preset", presetWithCategory (" category=\"..\\..\\x\"") },
        { "Dot.lumivane2preset", presetWithCategory (" category=\".\"") },
        { "Deep.lumivane2preset", juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000) },
        { "Cut.lumivane2preset", "<lumivane2_preset version=\"1.0\"><param id=\"MASTER level\"" },
        { "Text.lumivane2preset", "not xml at all" },
        { ".lumivane2preset", presetWithCategory (" category=\"Pads\"") },
    };

    for (const auto& [fileName, text] : refused)
        writeFile (scratch(), fileName, text);
    // Taken after the sources are written, so that they do not count as new items.
    const auto before = outsideUserTree();

    for (const auto& [fileName, text] : refused)
    {
        const auto source = scratch().getChildFile (fileName);
        EXPECT_FALSE (manager().importPreset (urlOf (source))) << fileName;
        EXPECT_FALSE (manager().importBank (urlOf (source))) << fileName; // not an archive either
    }

    // Web addresses are refused for presets and banks alike, and so is a local path with no file
    // behind it.
    EXPECT_FALSE (manager().importPreset (juce::URL ("http://127.0.0.1:9/Remote.lumivane2preset")));
    EXPECT_FALSE (manager().importBank (juce::URL ("https://example.com/Remote.lumivane2bank")));
    EXPECT_FALSE (manager().importPreset (urlOf (scratch().getChildFile ("Missing.lumivane2preset"))));

    // A category that climbs out could end up here, beside the scratch folder.
    const auto outside = scratch().getSiblingFile ("x");
    EXPECT_FALSE (outside.exists());
    EXPECT_EQ (outsideUserTree(), before);

    // Nothing but empty folders may have come into being in the user tree.
    for (const auto& entry : juce::RangedDirectoryIterator (quarn::ContentFolders::getUserRoot(), true, "*", juce::File::findFiles))
        ADD_FAILURE() << entry.getFile().getFullPathName();
}

// A bank must survive export and import unchanged. The current bank decides what is exported,
// while the imported bank is named after the archive file, here "Mine", and numbered because that
// name is taken.
TEST_F (LibraryEdit, ExportedBankImportsAgainByteForByteUnderTheNextFreeName)
{
    writePreset (userPresets(), "Mine", "Pads", "Soft", presetText ("-1.00 dB"));
    writePreset (userPresets(), "Mine", "Pads", "Wide Pad", presetText ("-2.00 dB"));
    // The line break inside the tag would not survive parsing and rewriting, so an equal copy
    // shows that the text was carried over as it was.
    writePreset (userPresets(), "Mine", "Keys", "Bright", "<lumivane2_preset version=\"1.0\"\r\n name=\"odd spacing\"/>");
    // This hidden preset and the text file after it must stay out of the archive.
    writeFile (userPresets(), "Mine/Keys/.hidden.lumivane2preset");
    writeFile (userPresets(), "Mine/Keys/notes.txt", "not a preset");
    manager().setCurrentBank ("Mine");

    const auto archive = scratch().getChildFile ("Mine.lumivane2bank");
    ASSERT_TRUE (manager().exportBank (urlOf (archive)));

    juce::ZipFile zip (archive);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    // Entry names start at the category. The bank's own name is not stored, which is why a renamed
    // archive gives a bank of another name.
    EXPECT_EQ (entries, names ({ "Keys/Bright.lumivane2preset", "Pads/Soft.lumivane2preset", "Pads/Wide Pad.lumivane2preset" }));

    ASSERT_TRUE (manager().importBank (urlOf (archive)));
    // treeOf skips hidden files, so the hidden preset is missing from both sides and needs no
    // correction. The text file does: it stayed behind and is added to the copy by hand before
    // comparing.
    const auto original = treeOf (userPresets().getChildFile ("Mine"));
    auto copy = treeOf (userPresets().getChildFile ("Mine-1"));
    copy.set ("Keys/notes.txt", "not a preset"); // not part of a bank archive
    EXPECT_EQ (copy, original);

    // An export replaces the previous archive, and the target gets the bank extension.
    ASSERT_TRUE (manager().exportBank (urlOf (scratch().getChildFile ("Again"))));
    EXPECT_TRUE (scratch().getChildFile ("Again.lumivane2bank").existsAsFile());
    ASSERT_TRUE (manager().exportBank (urlOf (archive)));
    // Three entries and not six: the second export starts a new archive instead of adding to the
    // old one.
    EXPECT_EQ (juce::ZipFile (archive).getNumEntries(), 3);

    // A bank in neither tree exports nothing.
    manager().setCurrentBank ("Nowhere");
    // Nothing may be left at the target after a refusal, not even an empty archive.
    EXPECT_FALSE (manager().exportBank (urlOf (scratch().getChildFile ("Nowhere.lumivane2bank"))));
    EXPECT_FALSE (scratch().getChildFile ("Nowhere.lumivane2bank").exists());
}

// The number is chosen so that the name is free in both trees. Otherwise an imported bank would
// share its name with a factory bank.
TEST_F (LibraryEdit, ImportedBanksAreNumberedPastUserAndFactoryBanks)
{
    writePreset (factoryPresets(), "Sarvik", "Leads", "Factory");

    // The archive holds only a category folder; the bank name comes from the file. So
    // "Keys/Keys/Piano" below is bank, category and preset.
    const auto keys = ZipMaker().add ("Keys/Piano.lumivane2preset", presetText()).writeTo (scratch().getChildFile ("Keys.lumivane2bank"));
    const auto sarvik = ZipMaker().add ("Leads/Mine.lumivane2preset", presetText()).writeTo (scratch().getChildFile ("Sarvik.lumivane2bank"));

    ASSERT_TRUE (manager().importBank (urlOf (keys)));
    ASSERT_TRUE (manager().importBank (urlOf (keys)));
    // "Sarvik" exists only in the factory tree, yet it counts as taken and the import becomes
    // "Sarvik-1".
    ASSERT_TRUE (manager().importBank (urlOf (sarvik)));

    EXPECT_TRUE (userPresets().getChildFile ("Keys/Keys/Piano.lumivane2preset").existsAsFile());
    EXPECT_TRUE (userPresets().getChildFile ("Keys-1/Keys/Piano.lumivane2preset").existsAsFile());
    EXPECT_TRUE (userPresets().getChildFile ("Sarvik-1/Leads/Mine.lumivane2preset").existsAsFile());
    EXPECT_FALSE (userPresets().getChildFile ("Sarvik").exists());
}

// An entry is unpacked only if it has exactly two parts, a visible category and a file with the
// preset extension, and is not a link. Other entries are passed over and the import still
// succeeds.
TEST_F (LibraryEdit, HostileArchivesUnpackOnlyCategoryPresetEntriesInsideTheBank)
{
    const auto outsideFile = writeFile (scratch(), "outside.txt", "untouched");
    const auto link = scratch().getChildFile ("link");
    makeLink (link, outsideFile.getFullPathName());

    // "Evil" comes twice, first as a link and then as plain text. If the link were created, the
    // second entry would be written through it into outside.txt; with the link skipped, an
    // ordinary file results.
    const auto archive = ZipMaker()
                             .add ("../Escape.lumivane2preset", "escaped")
                             .add ("Leads/../../Escape2.lumivane2preset", "escaped")
                             .add ("/Absolute.lumivane2preset", "escaped")
                             .add ("..\\Escape3.lumivane2preset", "escaped")
                             .add ("Top.lumivane2preset", "too shallow")
                             .add ("a/b/Deep.lumivane2preset", "too deep")
                             .add (".hidden/H.lumivane2preset", "hidden")
                             .add ("Leads/readme.txt", "other kind")
                             .add ("Leads/", "")
                             .addLink ("Leads/Evil.lumivane2preset", link)
                             .add ("Leads/Evil.lumivane2preset", "second entry")
                             .add ("Leads/Good.lumivane2preset", presetText())
                             .writeTo (scratch().getChildFile ("Hostile.lumivane2bank"));

    {
        // The inner scope closes this reader before the import opens the archive.
        juce::ZipFile zip (archive);
        int links = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            links += zip.getEntry (i)->isSymbolicLink ? 1 : 0;
        ASSERT_EQ (links, 1); // the fixture really holds a link entry
    }

    const auto before = outsideUserTree();
    ASSERT_TRUE (manager().importBank (urlOf (archive)));

    const auto bank = userPresets().getChildFile ("Hostile");
    // Two files remain of the twelve entries. The list includes hidden items, so a ".hidden"
    // folder would show up as well.
    EXPECT_EQ (itemsBelow (bank), names ({ "Leads", "Leads/Evil.lumivane2preset", "Leads/Good.lumivane2preset" }));
    EXPECT_FALSE (bank.getChildFile ("Leads/Evil.lumivane2preset").isSymbolicLink());
    EXPECT_EQ (bank.getChildFile ("Leads/Evil.lumivane2preset").loadFileAsString(), "second entry");
    EXPECT_EQ (outsideFile.loadFileAsString(), "untouched");
    EXPECT_EQ (outsideUserTree(), before);
    // The snapshot leaves out the user tree, so places above the bank but still inside it have to
    // be checked by name.
    EXPECT_FALSE (userPresets().getChildFile ("Escape.lumivane2preset").exists());
    EXPECT_FALSE (quarn::ContentFolders::getUserRoot().getChildFile ("Escape2.lumivane2preset").exists());
}

// Importing a preset also unpacks the sources it carries into the user sources folder, but a file
// already there wins over the carried one.
TEST_F (LibraryEdit, UserSourcesArriveWithImportsWithoutReplacingExistingOnes)
{
    LogCapture log;
    const auto sources = quarn::ContentFolders::getUserSourcesFolder();

    // "Src" is new and "Old" already exists with other content, so a single import shows both the
    // copying and the keeping.
    const auto carrying = writeFile (scratch(), "Carrying.lumivane2preset",
                                     presetWithModels ("1.0", userModelElement ("Src", "Src.smset", "source data")
                                                                  + userModelElement ("Old", "Old.smset", "new data")));
    writeFile (sources, "Old.smset", "old data");

    ASSERT_TRUE (manager().importPreset (urlOf (carrying)));
    EXPECT_EQ (sources.getChildFile ("Src.smset").loadFileAsString(), "source data");
    EXPECT_EQ (sources.getChildFile ("Old.smset").loadFileAsString(), "old data");

    const auto lines = log.take();
    // The line is the same for both sources, so it does not tell whether a file was written; the
    // contents checked above do.
    EXPECT_TRUE (lines.contains ("Extracting user model: Src (will NOT overwrite if existing)")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Extracting user model: Old (will NOT overwrite if existing)")) << lines.joinIntoString ("\n");

    // Version 2 carries its sources in vain; an entry with a path never lands outside the folder.
    const auto version2 = writeFile (scratch(), "Version2.lumivane2preset",
                                     presetWithModels ("2", userModelElement ("New", "New.smset", "data")));
    // The preset itself is still imported; only its source is ignored.
    ASSERT_TRUE (manager().importPreset (urlOf (version2)));
    EXPECT_FALSE (sources.getChildFile ("New.smset").exists());

    const auto escaping = writeFile (scratch(), "Escaping.lumivane2preset",
                                     presetWithModels ("1.0", userModelElement ("Up", "../Up.smset", "data")));
    // An entry name with a path costs the source and not the preset, so the import returns true.
    // "../Up.smset" would have landed beside the sources folder.
    ASSERT_TRUE (manager().importPreset (urlOf (escaping)));
    EXPECT_FALSE (sources.getSiblingFile ("Up.smset").exists());

    // Through a bank archive too.
    const auto bank = ZipMaker()
                          .add ("Pads/Carrier.lumivane2preset", presetWithModels ("1.0", userModelElement ("Banked", "Banked.smset", "bank data")))
                          .writeTo (scratch().getChildFile ("Carriers.lumivane2bank"));
    // The presets inside a bank are searched for carried sources too, not just those imported one
    // by one.
    ASSERT_TRUE (manager().importBank (urlOf (bank)));
    EXPECT_EQ (sources.getChildFile ("Banked.smset").loadFileAsString(), "bank data");
}

// Follows a user source through a whole round trip: chosen as a model, packed into the exported
// preset, deleted, and restored by importing that preset.
TEST_F (LibraryEdit, ExportedPresetsReplaceTheTargetAndCarryTheUserSourcesInUse)
{
    const auto sources = quarn::ContentFolders::getUserSourcesFolder();
    writeFile (sources, "Mine.smset", "my source");
    // The source file was written after the processor was made, so the model list must be read
    // again before the parameter can find "/sources/Mine".
    processor().refreshSourceModels();

    auto& model = param (processor(), "model1");
    // getValueForText turns the text into the normalised value that setValueNotifyingHost expects.
    // Reading the text back guards against a name that was not found, which would leave another
    // model selected and the export without this source.
    model.setValueNotifyingHost (model.getValueForText ("/sources/Mine"));
    ASSERT_EQ (model.getCurrentValueAsText(), "/sources/Mine");

    // Fills the target with 12,000 characters first, so the export has to replace existing content
    // and not append to it.
    const auto target = writeFile (scratch(), "Out.lumivane2preset", juce::String::repeatedString ("old content ", 1000));
    ASSERT_TRUE (manager().exportPreset (urlOf (target)));

    auto document = juce::parseXML (target);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "lumivane2_preset");
    const auto* models = document->getChildByName ("models");
    ASSERT_NE (models, nullptr);
    const auto* userModel = models->getChildByName ("user_model");
    ASSERT_NE (userModel, nullptr);
    // The element carries the bare source name, without the "/sources/" prefix of the parameter
    // text and without the file extension.
    EXPECT_EQ (userModel->getStringAttribute ("name"), "Mine");

    // On another machine (the source gone), importing the preset brings the source back.
    sources.getChildFile ("Mine.smset").deleteFile();
    ASSERT_TRUE (manager().importPreset (urlOf (target)));
    // The file was deleted before the import, so its text can only have come out of the exported
    // preset.
    EXPECT_EQ (sources.getChildFile ("Mine.smset").loadFileAsString(), "my source");

    // Exports, like imports, work with local files and refuse a web address.
    EXPECT_FALSE (manager().exportPreset (juce::URL ("https://example.com/x.lumivane2preset")));
}
