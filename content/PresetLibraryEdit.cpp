/*
 * Saves, deletes, imports and exports presets and whole banks in the user presets folder, laid out
 * as bank/category/file. Names from outside are reduced to, or checked as, a single path
 * component, and paths are confined to their permitted folder before a library file is written or
 * trashed. Saving and exporting a preset share currentDocument, which embeds the user sources in
 * use; both imports end in extractUserModels, which unpacks them again. currentBank and
 * currentCategory choose where savePreset writes, and currentBank also what exportBank packs.
 */
#include "content/PresetManager.h"

#include "content/ContentFolders.h"
#include "content/FileSearch.h"
#include "content/LogFile.h"
#include "content/SafePaths.h"
#include "content/Trash.h"
#include "content/ZipExtraction.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

namespace quarn
{
namespace
{
    // importBank applies this twice: to the archive file itself and to the total it unpacks to,
    // since a small archive can expand to far more.
    constexpr juce::int64 maxBankArchiveBytes = 256 * 1024 * 1024;
    constexpr int maxBankEntries = 4096;

    const juce::String presetExtension (ContentFolders::presetExtension);
    const juce::String bankExtension (ContentFolders::bankExtension);

    void log (const juce::String& line)
    {
        // The first call builds the log and installs it as JUCE's current logger; without it, an
        // early line would not reach the log file.
        LogFile::getInstance();
        juce::Logger::writeToLog (line);
    }

    juce::File userPresets() { return ContentFolders::getUserPresetsFolder(); }

    // The preset files named exactly fileName below folder (all depths, hidden ones ignored).
    juce::Array<juce::File> presetsNamed (const juce::File& folder, const juce::String& fileName)
    {
        juce::Array<juce::File> matches;
        if (folder == juce::File())
            return matches;

        // The pattern only narrows the search to the extension. The comparison below takes the
        // whole name, letter case included, so '*' or '?' in a preset name stands for nothing but
        // itself.
        for (const auto& file : FileSearch::findChildFiles (folder, juce::File::findFiles | juce::File::ignoreHiddenFiles, true,
                                                            "*" + presetExtension))
            if (file.getFileName() == fileName)
                matches.add (file);
        return matches;
    }

    juce::String documentText (const juce::XmlElement& document)
    {
        // Declaration with encoding "UTF-8", line wrap 60, CR LF line ends.
        return document.toString();
    }

    juce::File withExtension (const juce::File& file, const juce::String& extension)
    {
        // Another extension is replaced, not kept: "Lead.v2" becomes "Lead" plus the given
        // extension.
        return file.getFileExtension().equalsIgnoreCase (extension) ? file : file.withFileExtension (extension);
    }

    // The user sources the sound plays, each zipped into a "user_model" element, so that the
    // preset carries them to another machine.
    void embedUserSources (TavorineAudioProcessor& processor, juce::XmlElement& document)
    {
        auto* models = document.getChildByName ("models");
        if (models == nullptr)
            models = document.createNewChildElement ("models");

        const auto userSources = ContentFolders::getUserSourcesFolder();
        // The key of an empty name serves as the prefix of user source keys, so cutting it off a
        // parameter's text leaves the source name.
        const auto prefix = ContentFolders::userSourceKey ({});
        juce::StringArray embedded;

        for (const char* id : { "model1", "model2", "model3", "model4" })
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            if (parameter == nullptr)
                continue;

            const auto reference = parameter->getCurrentValueAsText();
            if (! reference.startsWith (prefix))
                continue;

            const auto name = reference.substring (prefix.length());
            const auto fileName = name + ContentFolders::sourceExtension;
            // Several of the four parameters may select the same source, which is embedded once. A
            // source that fails this or a later check is left out without failing the save.
            if (embedded.contains (name) || ! SafePaths::isComponent (fileName))
                continue;

            const auto file = userSources.getChildFile (fileName);
            if (! file.existsAsFile() || ! SafePaths::liesWithin (file, userSources) || file.getSize() > PresetDocument::maxUserModelBytes)
                continue;

            juce::ZipFile::Builder builder;
            builder.addFile (file, 9, fileName);
            juce::MemoryOutputStream zipped;
            // The limit is checked again on the archive, because zip headers can make it larger
            // than a file that hardly compresses.
            if (! builder.writeToStream (zipped, nullptr) || (juce::int64) zipped.getDataSize() > PresetDocument::maxUserModelBytes)
                continue;

            auto* userModel = models->createNewChildElement ("user_model");
            userModel->setAttribute ("name", name);
            userModel->addTextElement (zipped.getMemoryBlock().toBase64Encoding());
            embedded.add (name);
        }
    }

    std::unique_ptr<juce::XmlElement> currentDocument (TavorineAudioProcessor& processor, const juce::String& name,
                                                       const juce::String& category)
    {
        auto document = PresetDocument::create (processor, name, category);
        if (document != nullptr)
            embedUserSources (processor, *document);
        return document;
    }
} // namespace

const juce::StringArray& PresetManager::getNewBankCategories()
{
    static const juce::StringArray categories { "Bass", "Brass", "FX", "Keyboards", "Leads", "Pads", "Other", "Strings", "Synth" };
    return categories;
}

//==============================================================================
bool PresetManager::savePreset (const juce::String& name)
{
    const auto presetName = SafePaths::reduceToComponent (name);
    const auto presets = userPresets();
    const auto bankFolder = SafePaths::childWithin (presets, currentBank);
    if (presetName.isEmpty() || bankFolder == juce::File())
        return false;

    const auto fileName = presetName + presetExtension;
    juce::File target;
    juce::String category;

    if (currentCategory == "All")
    {
        // Over the bank's one preset of that name (the editor asked before replacing), else "Other".
        const auto existing = presetsNamed (bankFolder, fileName);
        // Two presets named "Warm", one in Bass and one in Pads, give size 2, so neither is
        // touched and the preset is saved in Other. With exactly one match, its own folder
        // supplies the category written into the document.
        if (existing.size() == 1 && SafePaths::liesWithin (existing.getFirst(), bankFolder))
        {
            target = existing.getFirst();
            category = target.getParentDirectory().getFileName();
        }
        else
        {
            category = "Other";
            target = bankFolder.getChildFile (category).getChildFile (fileName);
        }
    }
    else
    {
        const auto categoryFolder = SafePaths::childWithin (bankFolder, currentCategory);
        if (categoryFolder == juce::File())
            return false;
        category = currentCategory;
        target = categoryFolder.getChildFile (fileName);
    }

    // The folder is created first and the file path checked as well, since the target itself may
    // be a link that leads out of the presets folder.
    if (! SafePaths::createFolderWithin (target.getParentDirectory(), presets) || ! SafePaths::liesWithin (target, presets))
        return false;

    const auto document = currentDocument (processor, presetName, category);
    return document != nullptr && SafePaths::writeAtomically (target, documentText (*document), true);
}

bool PresetManager::presetExists (const juce::String& name) const
{
    const auto presetName = SafePaths::reduceToComponent (name);
    const auto bankFolder = SafePaths::childWithin (userPresets(), currentBank);
    if (presetName.isEmpty() || bankFolder == juce::File())
        return false;
    // The search spans the whole bank whatever currentCategory is, so a preset of that name in
    // another category also counts.
    return ! presetsNamed (bankFolder, presetName + presetExtension).isEmpty();
}

bool PresetManager::deletePreset (const juce::String& name) { return deletePreset (currentBank, currentCategory, name); }

bool PresetManager::deletePreset (const juce::String& bank, const juce::String& category, const juce::String& name)
{
    // Exactly that name: a pattern character never widens the match.
    if (! SafePaths::isComponent (name))
        return false;

    const auto presets = userPresets();
    // With "All" the search covers the entire bank, so a name found in two categories gives two
    // matches and nothing is deleted; passing the category settles which one is meant.
    auto folder = SafePaths::childWithin (presets, bank);
    if (folder != juce::File() && category != "All")
        folder = SafePaths::childWithin (folder, category);
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    const auto matches = presetsNamed (folder, name + presetExtension);
    if (matches.size() != 1 || ! SafePaths::liesWithin (matches.getFirst(), presets))
        return false; // none, several, or one reached through a link out of the user tree

    return Trash::moveToTrash (matches.getFirst());
}

bool PresetManager::bankNew (const juce::String& name)
{
    const auto presets = userPresets();
    const auto bankFolder = SafePaths::childWithin (presets, SafePaths::reduceToComponent (name));

    bool result = false;
    if (bankFolder != juce::File())
    {
        // Results for the category folders are dropped. The return value comes from the call for
        // the bank folder after the loop, so a bank lacking some categories can still count as
        // made.
        for (const auto& category : getNewBankCategories())
            SafePaths::createFolderWithin (bankFolder.getChildFile (category), presets);
        result = SafePaths::createFolderWithin (bankFolder, presets);
    }

    // A refused name has no folder to print, so the presets path and the requested name are logged
    // instead.
    log ("bankNew: " + (bankFolder != juce::File() ? bankFolder.getFullPathName() : ContentFolders::withTrailingSeparator (presets) + PresetDocument::forLog (name))
         + ", " + (result ? "1" : "0"));
    return result;
}

bool PresetManager::deleteBank (const juce::String& name)
{
    // Only a user bank of exactly that name, directly in the user presets folder.
    if (! SafePaths::isComponent (name))
        return false;

    const auto bankFolder = SafePaths::childWithin (userPresets(), name);
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return false;

    return Trash::moveToTrash (bankFolder);
}

//==============================================================================
bool PresetManager::importPreset (const juce::URL& source)
{
    const auto file = SafePaths::localFileOf (source);
    auto document = PresetDocument::parseFile (file);
    if (document == nullptr)
        return false;

    auto category = document->getStringAttribute ("category").trim();
    if (! document->hasAttribute ("category") || category.isEmpty())
        category = "Imported";
    // savePreset and deletePreset read "All" as no category filter, so a folder of that name could
    // not be addressed on its own.
    if (category == "All")
        category = "Other";
    category = SafePaths::reduceToComponent (category);

    // The file's name, not the name attribute in the document, decides what the imported preset is
    // called.
    const auto baseName = SafePaths::reduceToComponent (file.getFileNameWithoutExtension());
    if (category.isEmpty() || baseName.isEmpty())
        return false;

    const auto presets = userPresets();
    const auto folder = presets.getChildFile (ContentFolders::userBankName).getChildFile (category);
    if (! SafePaths::createFolderWithin (folder, presets))
        return false;

    const auto target = SafePaths::firstFreeNumbered (folder, baseName, presetExtension);
    if (! SafePaths::liesWithin (target, presets) || ! SafePaths::writeAtomically (target, documentText (*document), false))
        return false;

    // Sources are unpacked only once the preset is in place, so an import refused above adds none.
    // Their outcome does not change the result.
    extractUserModels (*document);
    return true;
}

bool PresetManager::exportPreset (const juce::URL& target)
{
    const auto file = SafePaths::localFileOf (target);
    if (file == juce::File())
        return false;

    // Under "All" the category is passed as empty; importPreset files a document with a blank
    // category under "Imported".
    const auto document = currentDocument (processor, getCurrentPresetName(), currentCategory == "All" ? juce::String() : currentCategory);
    return document != nullptr && SafePaths::writeAtomically (withExtension (file, presetExtension), documentText (*document), true);
}

bool PresetManager::exportBank (const juce::URL& target)
{
    const auto file = SafePaths::localFileOf (target);
    if (file == juce::File())
        return false;

    auto bankFolder = SafePaths::childWithin (userPresets(), currentBank);
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        bankFolder = SafePaths::childWithin (ContentFolders::getFactoryPresetsFolder(), currentBank);
    if (bankFolder == juce::File() || ! bankFolder.isDirectory())
        return false;

    // Exactly what an import takes back: category/name + extension, each entry stored.
    struct Entry
    {
        juce::File file;
        juce::String storedPath;
    };
    std::vector<Entry> entries;

    for (const auto& preset : FileSearch::findChildFiles (bankFolder, juce::File::findFiles | juce::File::ignoreHiddenFiles, true,
                                                          "*" + presetExtension))
    {
        const auto parts = ZipExtraction::entryParts (preset.getRelativePathFrom (bankFolder));
        // Only files exactly one folder deep pass: a preset in Bass has two parts, one directly in
        // the bank has one, and a deeper one has three or more. The size limit equals importBank's
        // limit per entry, so no preset is packed that an import would refuse for its own size.
        if (parts.size() != 2 || ! parts[1].endsWith (presetExtension) || ! SafePaths::liesWithin (preset, bankFolder)
            || preset.getSize() > PresetDocument::maxDocumentBytes)
            continue;
        entries.push_back ({ preset, parts.joinIntoString ("/") });
    }

    // The search returns files in no particular order; sorting by stored path gives the same set
    // of presets the same entry order each time.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.storedPath < b.storedPath; });

    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
        builder.addFile (entry.file, 0, entry.storedPath);

    juce::MemoryOutputStream archive;
    // The builder opens the files here, not in addFile, so a preset that vanished in between makes
    // the export fail before the target is written.
    if (! builder.writeToStream (archive, nullptr))
        return false;

    return SafePaths::writeAtomically (withExtension (file, bankExtension), archive.getData(), archive.getDataSize(), true);
}

bool PresetManager::importBank (const juce::URL& source)
{
    const auto file = SafePaths::localFileOf (source);
    const auto name = SafePaths::reduceToComponent (file.getFileNameWithoutExtension());
    if (file == juce::File() || name.isEmpty())
        return false;

    juce::MemoryBlock bytes;
    if (! SafePaths::readLocalFile (file, maxBankArchiveBytes, bytes))
        return false;

    // A factory bank of the same name always makes the import numbered.
    const auto presets = userPresets();
    const auto factory = ContentFolders::getFactoryPresetsFolder();
    auto bankFolder = presets.getChildFile (name);
    // exists() follows links, so a link with a missing target counts as absent; the separate link
    // test keeps such a name from being taken. With "Keys" among the factory banks and "Keys-1"
    // already in the user folder, the import becomes "Keys-2".
    if (factory.getChildFile (name).exists() || bankFolder.exists() || bankFolder.isSymbolicLink())
        for (int n = 1;; ++n)
        {
            bankFolder = presets.getChildFile (name + "-" + juce::String (n));
            if (! bankFolder.exists() && ! bankFolder.isSymbolicLink())
                break;
        }

    // Something that is no archive makes no bank.
    juce::MemoryInputStream input (bytes, false);
    juce::ZipFile zip (input);
    if (zip.getNumEntries() == 0)
        return false;

    if (! SafePaths::liesWithin (bankFolder, presets) || ! SafePaths::createFolderWithin (bankFolder, presets))
        return false;

    ZipExtraction::Rules rules;
    rules.maxEntries = maxBankEntries;
    rules.maxEntryBytes = PresetDocument::maxDocumentBytes;
    rules.maxTotalBytes = maxBankArchiveBytes;
    rules.overwrite = false;
    rules.accept = [] (const juce::StringArray& parts) {
        // The last test refuses an entry whose file name is nothing but the extension.
        return parts.size() == 2 && parts[1].endsWith (presetExtension) && parts[1].length() > presetExtension.length();
    };

    const auto result = ZipExtraction::extract (zip, bankFolder, rules);
    // An error does not undo what was already extracted: if at least one preset was written, the
    // bank stays and the import succeeds.
    if (result.error.isNotEmpty())
        log ("importBank: " + PresetDocument::forLog (result.error));

    // An archive of which nothing could be taken makes no bank: the folder was made for it alone.
    if (result.written.isEmpty())
    {
        // The recursive removal is meant for the new folder only, whose name was picked above as
        // one not in use.
        bankFolder.deleteRecursively();
        log ("importBank: nothing imported from " + PresetDocument::forLog (file.getFileName()));
        return false;
    }

    for (const auto& preset : result.written)
        if (auto document = PresetDocument::parseFile (preset))
            extractUserModels (*document);

    return true;
}

void PresetManager::extractUserModels (const juce::XmlElement& document)
{
    if (! document.hasTagName (PresetDocument::rootTag) || ! PresetDocument::hasVersionOne (document))
        return;

    const auto userSources = ContentFolders::getUserSourcesFolder();

    for (auto* models : document.getChildWithTagNameIterator ("models"))
    {
        bool any = false;
        for (auto* userModel : models->getChildWithTagNameIterator ("user_model"))
        {
            // Set before extraction is tried, so notifySourcesChanged runs even if no source gets
            // written. It is called after the inner loop: three user_model children of one models
            // element cause one notification.
            any = true;
            log ("Extracting user model: " + PresetDocument::forLog (userModel->getStringAttribute ("name"))
                 + " (will NOT overwrite if existing)");
            // Done on demand, so a document without embedded sources creates no folder here.
            if (SafePaths::createFolderWithin (userSources, ContentFolders::getUserRoot()))
                PresetDocument::extractUserModel (*userModel, userSources);
        }

        if (any)
            notifySourcesChanged();
    }
}
} // namespace quarn
