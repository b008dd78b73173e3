/*
 * Walks a folder tree itself instead of leaving the recursion to JUCE. findChildFiles hands one
 * Search object to the walk, visit calls itself for subfolders, and all levels share that object's
 * visited set and results array. The shared set is what makes the recursion end.
 */
#include "content/FileSearch.h"

#include "content/SafePaths.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace quarn::FileSearch
{
namespace
{
    // The folder's real identity: its path with every link resolved. Empty when unreachable.
    std::filesystem::path identity (const juce::File& folder)
    {
        std::error_code error;
        auto canonical = std::filesystem::canonical (SafePaths::nativePath (folder), error);
        return error ? std::filesystem::path() : canonical;
    }

    struct Search
    {
        // findChildFiles fills these members by position, so their order must match its braced
        // list.
        int what;
        bool recursive;
        juce::String wildcard;
        std::set<std::filesystem::path> visited;
        juce::Array<juce::File> results;

        void visit (const juce::File& folder)
        {
            const auto id = identity (folder);
            // insert reports false for an identity already in the set, so a second route to the
            // same folder ends here, as does a folder that cannot be resolved.
            if (id.empty() || ! visited.insert (id).second)
                return;

            const bool ignoreHidden = (what & juce::File::ignoreHiddenFiles) != 0;
            const bool caseInsensitive = ! juce::File::areFileNamesCaseSensitive();

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto file = entry.getFile();
                const bool hidden = entry.isHidden();
                // Skipping a hidden folder also skips everything below it.
                if (ignoreHidden && hidden)
                    continue;

                // The wildcard decides only what is listed; a folder that fails it is still
                // entered below.
                const bool matches = file.getFileName().matchesWildcard (wildcard, caseInsensitive);

                if (entry.isDirectory())
                {
                    if (matches && (what & juce::File::findDirectories) != 0)
                        results.add (file);
                    if (recursive)
                        visit (file);
                }
                else if (matches && (what & juce::File::findFiles) != 0)
                {
                    results.add (file);
                }
            }
        }
    };
} // namespace

juce::Array<juce::File> findChildFiles (const juce::File& folder, int whatToLookFor, bool recursive, const juce::String& wildcard)
{
    if (! folder.isDirectory())
        return {};

    Search search { whatToLookFor, recursive, wildcard, {}, {} };
    search.visit (folder);
    return std::move (search.results);
}
} // namespace quarn::FileSearch
