/*
 * Reduces names to single path components, checks that paths stay below a root folder, and reads
 * and writes whole files. childWithin and createFolderWithin rely on liesWithin, which compares
 * the paths as written and the real folders behind links. The write calls meet in
 * writeThroughTemporary, which fills a temporary file beside the target and then renames it. They
 * do not check a root themselves, so that check belongs before the write. Refusal shows as false,
 * an empty value or nullopt.
 */
#include "content/SafePaths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace quarn::SafePaths
{
std::filesystem::path nativePath (const juce::File& f)
{
   #if JUCE_WINDOWS
    // A narrow string would be read in the system code page here and garble names outside it.
    return std::filesystem::path (f.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (f.getFullPathName().toRawUTF8());
   #endif
}

namespace
{
    // Where a path really leads: every link of its existing part resolved.
    std::filesystem::path realPath (const juce::File& f)
    {
        // Passing an error code makes a failed lookup come back as an empty path instead of an
        // exception; callers treat an empty path as a refusal.
        std::error_code error;
        auto resolved = std::filesystem::weakly_canonical (nativePath (f), error);
        return error ? std::filesystem::path() : resolved.lexically_normal();
    }

    bool isStrictlyBelow (const std::filesystem::path& child, const std::filesystem::path& parent)
    {
        if (child.empty() || parent.empty())
            return false;
        // Comparing whole components avoids the trap of a text prefix: "/a/bc" relative to "/a/b"
        // is "../bc" and fails, "/a/b/c" gives "c" and passes, and the parent itself gives ".".
        // Paths without a common root give an empty result.
        const auto relative = child.lexically_relative (parent);
        return ! relative.empty() && relative != "." && *relative.begin() != "..";
    }

    bool renameOver (const juce::File& from, const juce::File& to)
    {
       #if JUCE_WINDOWS
        return from.moveFileTo (to);
       #else
        // POSIX rename replaces an existing name in one step, but only within one file system.
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
       #endif
    }

    // Moves from to the free name to; fails, leaving both alone, when to exists.
    bool renameNoClobber (const juce::File& from, const juce::File& to)
    {
       #if JUCE_WINDOWS
        return ! to.exists() && from.moveFileTo (to);
       #else
        // A hard link refuses an existing name atomically; the temporary name then goes.
        if (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
            return false;
        // Both names now refer to the same file, so removing this one leaves the content under the
        // new name.
        from.deleteFile();
        return true;
       #endif
    }

    // The temporary must share the target's folder, because neither a rename nor a hard link can
    // cross file systems. A target "Pad.ext" gives ".Pad.writing.part".
    juce::File temporaryBeside (const juce::File& target)
    {
        // Hidden and with an extension of its own, so no listing takes it for content.
        return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileNameWithoutExtension().substring (0, 64) + ".writing",
                                                                    ".part", false);
    }

    template <typename Write>
    bool writeThroughTemporary (const juce::File& target, bool overwrite, Write&& write)
    {
        // Refuses early, before any data is written. The existence test is repeated by
        // renameNoClobber, since the target may appear while the temporary is being filled.
        if (target.isSymbolicLink() || target.isDirectory() || (! overwrite && target.exists()))
            return false;

        const auto folder = target.getParentDirectory();
        if (! folder.isDirectory())
            return false;

        const auto temporary = temporaryBeside (target);
        bool ok = false;
        {
            // The inner scope closes the stream before the rename; Windows does not normally let
            // an open file be moved.
            juce::FileOutputStream out (temporary);
            if (out.openedOk())
            {
                ok = write (out);
                out.flush();
                // The stream buffers its output, so a full disk may show up only at the flush; the
                // status is therefore read after it.
                ok = ok && out.getStatus().wasOk();
            }
        }

        if (ok)
            ok = overwrite ? renameOver (temporary, target) : renameNoClobber (temporary, target);

        if (! ok)
            temporary.deleteFile();
        return ok;
    }
} // namespace

// Illegal characters are dropped, not replaced: " A/B: Pad. " becomes "AB Pad". Different inputs
// can thus end up as the same name.
juce::String reduceToComponent (const juce::String& name)
{
    juce::String result;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            continue;
        result += c;
    }

    // Windows silently strips dots and blanks from the end of a name, so keeping them would give a
    // file whose name differs from the one asked for.
    result = result.trim().trimCharactersAtEnd (". ");

    // At most 200 bytes, cut at a character boundary.
    while (result.getNumBytesAsUTF8() > 200)
        result = result.dropLastCharacters (1).trimEnd();

    if (result.isEmpty() || result.startsWithChar ('.'))
        return {};
    return result;
}

// The test for empty is needed because an empty name also comes back unchanged.
bool isComponent (const juce::String& name) { return name.isNotEmpty() && reduceToComponent (name) == name; }

bool liesWithin (const juce::File& file, const juce::File& root)
{
    // This compares the paths as text only; an unset root is refused.
    if (root == juce::File() || ! file.isAChildOf (root))
        return false;

    const auto realRoot = realPath (root);
    // The file itself may be a link that is to be replaced or moved; its folder must be real.
    const auto realFolder = realPath (file.getParentDirectory());
    if (realRoot.empty() || realFolder.empty())
        return false;

    // The folder may be root itself, for a file directly in it. If "/lib/x" is a link to "/tmp",
    // the file "/lib/x/a" passes the text check above but its real folder is "/tmp", so it is
    // refused here.
    return realFolder == realRoot || isStrictlyBelow (realFolder, realRoot);
}

juce::File childWithin (const juce::File& root, const juce::String& component)
{
    if (! isComponent (component))
        return {};

    const auto child = root.getChildFile (component);
    // On macOS and Linux getChildFile takes a name starting with "~" as an absolute path, so the
    // parent is compared with root as well.
    if (child.getParentDirectory() != root || ! liesWithin (child, root))
        return {};
    return child;
}

bool createFolderWithin (const juce::File& folder, const juce::File& root)
{
    // liesWithin is strict, so root itself has to be allowed separately.
    if (! liesWithin (folder, root) && folder != root)
        return false;

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // Created or found: it must still be a real folder within root (no link swapped in).
    return folder.isDirectory() && ! folder.isSymbolicLink() && (folder == root || liesWithin (folder, root));
}

bool writeAtomically (const juce::File& target, const void* data, size_t size, bool overwrite)
{
    return writeThroughTemporary (target, overwrite, [&] (juce::FileOutputStream& out) { return out.write (data, size); });
}

bool writeAtomically (const juce::File& target, const juce::String& text, bool overwrite)
{
    const auto* utf8 = text.toRawUTF8();
    // The byte count leaves out the terminating zero, so none ends up in the file.
    return writeAtomically (target, utf8, text.getNumBytesAsUTF8(), overwrite);
}

bool writeStreamAtomically (const juce::File& target, juce::InputStream& source, juce::int64 maxBytes, bool overwrite)
{
    return writeThroughTemporary (target, overwrite, [&] (juce::FileOutputStream& out) {
        // Asking for one byte more than allowed reveals a stream that is too long: with a limit of
        // 100, a stream of 101 bytes copies 101 and is refused. The isExhausted test also refuses
        // a copy that stopped before the end.
        const auto copied = out.writeFromInputStream (source, maxBytes + 1);
        return copied >= 0 && copied <= maxBytes && source.isExhausted();
    });
}

juce::File localFileOf (const juce::URL& url)
{
    if (! url.isLocalFile())
        return {};
    return url.getLocalFile();
}

bool readLocalFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // readIntoMemoryBlock appends, so old content has to go first. The earlier refusals leave out
    // untouched; a false result after this point may leave part of the file in it.
    out.reset();
    // The file may have grown since its size was checked, so the read is capped at one byte over
    // the limit and tested again.
    const auto read = in.readIntoMemoryBlock (out, (ssize_t) maxBytes + 1);
    return read <= (size_t) maxBytes && in.isExhausted();
}

std::optional<juce::String> utf8Text (const juce::MemoryBlock& bytes)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    // The JUCE calls take the length as an int, so a larger block is refused before the cast. An
    // empty block passes and gives an empty text, not nullopt.
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return std::nullopt;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == 0)
            return std::nullopt; // a zero byte would end the text early
    return juce::String::fromUTF8 (data, (int) size);
}

bool renameReplacing (const juce::File& from, const juce::File& to)
{
    if (! from.existsAsFile() || to == juce::File() || from == to || to.isDirectory())
        return false;
    return renameOver (from, to);
}

// With "Pad" and "Pad-1" taken the result is "Pad-2". The name is only found, not reserved, so
// another program can still take it before the caller writes.
juce::File firstFreeNumbered (const juce::File& folder, const juce::String& base, const juce::String& ext, bool tryPlainFirst)
{
    if (tryPlainFirst)
    {
        const auto plain = folder.getChildFile (base + ext);
        // exists follows links and is false for a link whose target is gone, so links are tested
        // separately to count such a name as taken.
        if (! plain.exists() && ! plain.isSymbolicLink())
            return plain;
    }

    for (int n = 1;; ++n)
    {
        const auto numbered = folder.getChildFile (base + "-" + juce::String (n) + ext);
        if (! numbered.exists() && ! numbered.isSymbolicLink())
            return numbered;
    }
}
} // namespace quarn::SafePaths
