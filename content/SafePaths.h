#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

// Names, paths and file writes of the content library. Every name that becomes part of a path
// comes from a prompt, a file or an archive, so it is reduced to one path component and every
// path is checked against the folder it must stay in before anything is created, written,
// moved or deleted.
namespace quarn::SafePaths
{
// The file's path in the platform's own form (wide characters on Windows), for std::filesystem.
std::filesystem::path nativePath (const juce::File& f);

// name reduced to one legal path component: control characters and / \ : * ? " < > | removed,
// blanks at both ends and dots at the end trimmed, at most 200 bytes. Empty when nothing usable
// is left, or when the result is "." or ".." or starts with "." (a hidden file).
juce::String reduceToComponent (const juce::String& name);

// True when name is already one legal component (reduceToComponent leaves it unchanged).
bool isComponent (const juce::String& name);

// True when file lies strictly below root, both by its path and by where its existing part
// really is once symbolic links are resolved (a linked folder cannot lead out of root).
bool liesWithin (const juce::File& file, const juce::File& root);

// root's child named component, or nothing when component is not one legal component or the
// child would not lie within root.
juce::File childWithin (const juce::File& root, const juce::String& component);

// Creates folder (and missing parents) when it lies within root; true when it then exists as a
// real folder within root.
bool createFolderWithin (const juce::File& folder, const juce::File& root);

// Writes data to target through a temporary file in the same folder and a rename, so a failed
// write never leaves a partial file. overwrite false refuses an existing target; a symbolic
// link is never written through.
bool writeAtomically (const juce::File& target, const void* data, size_t size, bool overwrite);
bool writeAtomically (const juce::File& target, const juce::String& text, bool overwrite);

// Copies a stream of at most maxBytes into target the same way; a longer stream is refused.
bool writeStreamAtomically (const juce::File& target, juce::InputStream& source, juce::int64 maxBytes, bool overwrite);

// The local file a URL names, or nothing for any other URL.
juce::File localFileOf (const juce::URL& url);

// Reads a local file of at most maxBytes whole; false for a missing, unreadable or larger file.
bool readLocalFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out);

// Bytes as text, or nothing when they are not valid UTF-8 (a leading byte-order mark is dropped).
std::optional<juce::String> utf8Text (const juce::MemoryBlock& bytes);

// Moves the file from onto to in one rename, which replaces a file of that name only once the
// move has succeeded, so nothing is lost on the way. False, changing nothing, when from is no
// file or to is empty, the same path or a folder.
bool renameReplacing (const juce::File& from, const juce::File& to);

// base + ext when free, else base + "-" + n + ext for the smallest free n = 1, 2, 3 ...
juce::File firstFreeNumbered (const juce::File& folder, const juce::String& base, const juce::String& ext,
                              bool tryPlainFirst = true);
} // namespace quarn::SafePaths
