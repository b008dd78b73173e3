#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quarn::ZipExtraction
{
// Rules for unpacking an archive that came from outside. Entries are unpacked one by one:
// symbolic-link and folder entries are skipped, every part of an entry's path must be one legal
// path component, nothing is written through a link or outside the target folder, and each
// file is written to a temporary name and then renamed.
struct Rules
{
    int maxEntries = 4096;              // more entries refuse the whole archive
    juce::int64 maxEntryBytes = 0;      // larger entries are skipped
    juce::int64 maxTotalBytes = 0;      // unpacking stops once this much has been written
    bool overwrite = false;             // replace existing files (never links or folders)

    // A first folder of this name (compared ignoring case) is dropped from entry paths: an
    // archive that carries its product folder as top level unpacks into the target itself.
    juce::String leadingFolderToDrop;

    // Decides on an entry by its path parts (already checked to be legal components).
    std::function<bool (const juce::StringArray& parts)> accept;
};

struct Result
{
    juce::Array<juce::File> written; // in archive order
    int skipped = 0;
    juce::String error;              // the first problem, empty when there was none
};

// True when the entry's name is valid UTF-8. JUCE keeps a name's raw bytes, and walking a broken
// sequence (a lead byte at the end, say) as UTF-8 runs past the end of the name: such an entry is
// refused before its name is used for anything.
bool hasValidName (const juce::ZipFile::ZipEntry& entry);

// The parts of an entry name split at "/" or "\", or nothing when a part is not one legal
// component (empty, ".", "..", hidden, illegal characters) or the name is a folder entry.
juce::StringArray entryParts (const juce::String& entryName);

Result extract (juce::ZipFile& zip, const juce::File& targetFolder, const Rules& rules);
} // namespace quarn::ZipExtraction
