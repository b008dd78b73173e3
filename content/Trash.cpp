/*
 * Moves an item to the user's trash, by the freedesktop.org layout on Linux and the BSDs and
 * through JUCE's own call elsewhere. In that layout a record is first created exclusively in
 * info/, which reserves the name, and then the item moves into files/ under the same name. A name
 * already taken on either side leads to the next numbered one, and a record whose move failed is
 * deleted again.
 */
#include "content/Trash.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quarn::Trash
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // The path as freedesktop .trashinfo files write it: URL-escaped bytes, "/" kept.
    juce::String escapedPath (const juce::String& path)
    {
        juce::String result;
        const char* utf8 = path.toRawUTF8();
        // Bytes are read as unsigned so that those of multibyte characters compare as 128 to 255.
        // A space becomes %20, and the two UTF-8 bytes of an e with acute accent become %C3%A9.
        for (auto* p = reinterpret_cast<const unsigned char*> (utf8); *p != 0; ++p)
        {
            const auto c = *p;
            if (c < 0x80 && (juce::CharacterFunctions::isLetterOrDigit ((char) c) || juce::String ("/-_.!~*'()").containsChar ((juce::juce_wchar) c)))
                result += (char) c;
            else
                result += "%" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        }
        return result;
    }

    bool ensureFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;
        // The recursion climbs to the nearest existing folder and creates the missing levels on
        // its way back, since mkdir makes one level at a time.
        if (! folder.getParentDirectory().isDirectory() && ! ensureFolder (folder.getParentDirectory()))
            return false;
        // The second test accepts a folder that another process created after the check above.
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
    }

    // Creates info/<name>.trashinfo exclusively; false when the name is taken.
    bool writeInfoExclusively (const juce::File& info, const juce::String& text)
    {
        // O_EXCL makes the test for the name and its creation one step, so two deletions at the
        // same moment cannot both claim it.
        const int fd = ::open (info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;

        const auto* utf8 = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        const bool ok = ::write (fd, utf8, size) == (ssize_t) size;
        ::close (fd);

        if (! ok)
            info.deleteFile();
        return ok;
    }

    bool moveItem (const juce::File& item, const juce::File& target)
    {
        // On a symbolic link rename moves the link itself. It also silently replaces an existing
        // file, so the caller checks the target beforehand.
        if (::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;
        if (errno != EXDEV)
            return false;

        // Another file system: copy, then remove the original.
        if (item.isDirectory() && ! item.isSymbolicLink())
        {
            if (! item.copyDirectoryTo (target))
            {
                target.deleteRecursively();
                return false;
            }
            if (! item.deleteRecursively())
                return false;
            return true;
        }
        return item.moveFileTo (target);
    }
} // namespace

juce::File getTrashFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto dataHome = xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg)
                            ? juce::File (xdg)
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return dataHome.getChildFile ("Trash");
}

bool moveToTrash (const juce::File& item)
{
    // exists() follows links, so a link whose target is gone needs the second test to be
    // trashable.
    if (! item.exists() && ! item.isSymbolicLink())
        return false;

    const auto trash = getTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (! ensureFolder (files) || ! ensureFolder (info))
        return false;

    // Never trash the trash itself or a folder that holds it.
    if (item == trash || trash.isAChildOf (item))
        return false;

    const auto name = item.getFileName();
    const auto record = "[Trash Info]\nPath=" + escapedPath (item.getFullPathName())
                      + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int n = 1; n < 10000; ++n)
    {
        // The number goes before the extension: notes.txt is tried first, then notes.2.txt, then
        // notes.3.txt.
        const auto candidate = n == 1 ? name : item.getFileNameWithoutExtension() + "." + juce::String (n) + item.getFileExtension();
        const auto infoFile = info.getChildFile (candidate + ".trashinfo");
        const auto target = files.getChildFile (candidate);

        if (target.exists() || target.isSymbolicLink())
            continue;
        if (! writeInfoExclusively (infoFile, record))
        {
            if (infoFile.exists())
                continue; // taken by an earlier deletion
            return false;
        }

        // The target is looked at again because it may have appeared since the check above, and a
        // rename could overwrite it.
        if (! target.exists() && moveItem (item, target))
            return true;

        infoFile.deleteFile();
        if (target.exists())
            continue;
        return false;
    }
    return false;
}
#else
juce::File getTrashFolder() { return {}; }

bool moveToTrash (const juce::File& item)
{
    if (! item.exists())
        return false;
    return item.moveToTrash() && ! item.exists();
}
#endif
} // namespace quarn::Trash
