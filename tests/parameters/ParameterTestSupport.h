/*
 * Shared setup for the parameter tests: it declares the source slots in a tree and supplies a
 * throwaway content library on disk. While a library object lives, its scan is what the source
 * choice lists are built from. Adding a file only touches the disk, so a test has to call
 * rebuildDynamicChoiceLists afterwards before the choices show it. One provider is installed at a
 * time, so libraries should not overlap in lifetime.
 */
#pragma once

#include "core/ParameterChoices.h"
#include "core/ParameterRegistration.h"
#include "support/ParameterTreeRig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace quarn::test
{
using lumivane::test::TreeHost;

// The four source slots with the range and text the core gives them.
inline void declareSourceSlots (juce::AudioProcessorValueTreeState& tree)
{
    // Indexed by slot in the loop below, so every id in sourceSlotIds needs a name at the same
    // position.
    const char* names[] = { "Source A", "Source B", "Source C", "Source D" };
    for (size_t slot = 0; slot < ParameterChoices::sourceSlotIds.size(); ++slot)
        declareParameter (tree, { .id = ParameterChoices::sourceSlotIds[slot],
                                  .name = names[slot],
                                  .range = { 0.0f, 65535.0f, 1.0f },
                                  .defaultValue = 0.0f,
                                  .text = TextConversions::choice (ParameterChoices::sourceModelChoices, ChoiceOverflow::empty),
                                  .isAutomatable = false });
}

// A content library in a temporary folder (under the test home): factory category folders under "factory/sources",
// the user's own sources in "user/sources". Installed as the source provider while it lives.
class TemporaryContentLibrary
{
public:
    // The folder name is made unique, so a directory left by an earlier run is neither reused nor
    // deleted.
    TemporaryContentLibrary()
        : root (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                    .getNonexistentChildFile ("lumivane-parameters", {}, false))
    {
        factorySources().createDirectory();
        userSources().createDirectory();
        // The provider captures this, so it must not outlive the object or be used after a move to
        // another address. Its bool argument makes no difference here: every call scans the disk
        // afresh.
        ParameterChoices::setSourceFileProvider ([this] (bool) { return scan(); });
    }

    // The order matters: first the provider that points at this object is removed, then the lists
    // are rebuilt so that they drop the library's entries, and last the files go.
    ~TemporaryContentLibrary()
    {
        ParameterChoices::setSourceFileProvider ({});
        ParameterChoices::rebuildDynamicChoiceLists();
        root.deleteRecursively();
    }

    juce::File factorySources() const { return root.getChildFile ("factory").getChildFile ("sources"); }
    juce::File userSources() const { return root.getChildFile ("user").getChildFile ("sources"); }

    juce::File addFactorySource (const juce::String& category, const juce::String& fileName) const
    {
        auto file = factorySources().getChildFile (category).getChildFile (fileName);
        // Creates an empty file together with its category folder if that is not there yet. Only
        // names matter to the scan.
        file.create();
        return file;
    }

    juce::File addUserSource (const juce::String& fileName) const
    {
        auto file = userSources().getChildFile (fileName);
        file.create();
        return file;
    }

    // The library's order: factory categories sorted, then the user folder; files sorted naturally.
    juce::Array<juce::File> scan() const
    {
        juce::Array<juce::File> result;
        // Directories come back in no guaranteed order, and a source's position in the result
        // becomes its parameter value, hence the sorting.
        auto categories = factorySources().findChildFiles (juce::File::findDirectories, false);
        sortNaturally (categories);
        for (const auto& category : categories)
            addSourcesIn (category, result);
        addSourcesIn (userSources(), result);
        return result;
    }

private:
    static void sortNaturally (juce::Array<juce::File>& files)
    {
        // Natural comparison reads digits as numbers, so "X2" comes before "X10".
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    }

    static void addSourcesIn (const juce::File& folder, juce::Array<juce::File>& result)
    {
        // Looks at the folder itself and not below it, and skips files with another extension.
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.smset");
        sortNaturally (files);
        result.addArray (files);
    }

    juce::File root;
};
} // namespace quarn::test
