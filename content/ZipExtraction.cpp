/*
 * Unpacks a ZIP archive into a folder, judging and writing one entry at a time. Extraction first
 * refuses the archive as a whole if it has too many entries or no target folder exists. After
 * that, each entry passes through name, path, size and location checks before its data is opened.
 * A refused entry is counted and the loop moves on, except when the total size limit is reached,
 * which ends the run. Files already written stay in place whatever happens later.
 */
#include "content/ZipExtraction.h"

#include "content/SafePaths.h"

#include <cstring>
#include <limits>

namespace quarn::ZipExtraction
{
bool hasValidName (const juce::ZipFile::ZipEntry& entry)
{
    const char* raw = entry.filename.toRawUTF8();
    const auto length = std::strlen (raw);
    // The length test comes first because isValidString takes an int, and a longer name would not
    // survive the cast.
    return length <= (size_t) std::numeric_limits<int>::max() && juce::CharPointer_UTF8::isValidString (raw, (int) length);
}

juce::StringArray entryParts (const juce::String& entryName)
{
    // Folder entries give the same empty result as illegal names, so extract looks at the trailing
    // slash again to tell them apart.
    if (entryName.isEmpty() || entryName.endsWithChar ('/') || entryName.endsWithChar ('\\'))
        return {};

    juce::StringArray parts;
    // Backslashes are unified first, so "a\b/c.txt" gives a, b and c.txt. Doubled or leading
    // slashes leave an empty part, which fails the component check below.
    parts.addTokens (entryName.replaceCharacter ('\\', '/'), "/", {});

    for (const auto& part : parts)
        if (! SafePaths::isComponent (part))
            return {};
    return parts;
}

Result extract (juce::ZipFile& zip, const juce::File& targetFolder, const Rules& rules)
{
    Result result;

    if (zip.getNumEntries() > rules.maxEntries)
    {
        result.error = "too many entries (" + juce::String (zip.getNumEntries()) + ")";
        return result;
    }

    if (! targetFolder.isDirectory())
    {
        result.error = "no target folder";
        return result;
    }

    // Counts every problem but keeps only the first message, so error and skipped can describe
    // different numbers of entries.
    const auto note = [&result] (const juce::String& problem) {
        ++result.skipped;
        if (result.error.isEmpty())
            result.error = problem;
    };

    juce::int64 total = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr)
            continue;

        if (! hasValidName (*entry))
        {
            note ("entry " + juce::String (i + 1) + " skipped: its name is not valid UTF-8");
            continue;
        }

        const auto name = entry->filename;
        if (entry->isSymbolicLink)
        {
            note ("link entry skipped: " + name);
            continue;
        }

        auto parts = entryParts (name);
        if (parts.isEmpty())
        {
            if (! name.endsWithChar ('/') && ! name.endsWithChar ('\\'))
                note ("entry outside the rules skipped: " + name);
            continue; // folder entries are made as needed
        }

        // Dropped before accept runs, so the callback sees the path as it will be written: with
        // "Pack" to drop, "pack/a/b.txt" becomes a and b.txt. A lone file named "Pack" keeps its
        // name, since removing it would leave no parts.
        if (rules.leadingFolderToDrop.isNotEmpty() && parts.size() > 1 && parts[0].equalsIgnoreCase (rules.leadingFolderToDrop))
            parts.remove (0);

        if (rules.accept != nullptr && ! rules.accept (parts))
        {
            note ("entry not accepted: " + name);
            continue;
        }

        if (entry->uncompressedSize < 0 || entry->uncompressedSize > rules.maxEntryBytes)
        {
            note ("entry too large: " + name);
            continue;
        }

        // Uses the declared size before writing, while total grows by sizes on disk. With a limit
        // of 100 and 80 written, an entry of 30 ends the run even if a later one would fit.
        if (total + entry->uncompressedSize > rules.maxTotalBytes)
        {
            note ("archive too large, stopped at: " + name);
            break;
        }

        auto folder = targetFolder;
        for (int p = 0; p < parts.size() - 1; ++p)
            folder = folder.getChildFile (parts[p]);
        const auto target = folder.getChildFile (parts[parts.size() - 1]);

        // Evaluated left to right: no folder is created for a target that fails the first test,
        // and the target is tested again once its folders exist.
        if (! SafePaths::liesWithin (target, targetFolder) || ! SafePaths::createFolderWithin (folder, targetFolder)
            || ! SafePaths::liesWithin (target, targetFolder))
        {
            note ("entry outside the target skipped: " + name);
            continue;
        }

        if (target.isSymbolicLink() || target.isDirectory() || (! rules.overwrite && target.exists()))
        {
            note ("entry not written over an existing item: " + name);
            continue;
        }

        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        if (source == nullptr)
        {
            note ("entry unreadable: " + name);
            continue;
        }

        if (! SafePaths::writeStreamAtomically (target, *source, entry->uncompressedSize, rules.overwrite))
        {
            note ("entry not written: " + name);
            continue;
        }

        total += target.getSize();
        result.written.add (target);
    }

    return result;
}
} // namespace quarn::ZipExtraction
