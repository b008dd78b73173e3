#pragma once

#include "ContentFixtures.h"

#include "content/LogFile.h"
#include "content/PresetManager.h"
#include "core/PluginProcessor.h"
#include "support/LogCapture.h"
#include "support/ProcessorHarness.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

namespace juce
{
// Readable lists in test failures.
inline void PrintTo (const StringArray& list, std::ostream* os) { *os << "{ " << list.joinIntoString (" | ") << " }"; }
inline void PrintTo (const StringPairArray& pairs, std::ostream* os) { *os << pairs.getDescription(); }
} // namespace juce

namespace lumivane::test
{
// Builds a zip archive in memory; entries may carry any name (for hostile fixtures).
class ZipMaker
{
public:
    ZipMaker& add (const juce::String& storedName, const juce::String& text)
    {
        builder->addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, storedName,
                          juce::Time::getCurrentTime());
        return *this;
    }

    // A symbolic-link entry: link must be an existing link on disk.
    ZipMaker& addLink (const juce::String& storedName, const juce::File& link)
    {
        builder->addFile (link, 0, storedName);
        return *this;
    }

    juce::File writeTo (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        builder->writeToStream (out, nullptr);
        return file;
    }

private:
    std::unique_ptr<juce::ZipFile::Builder> builder = std::make_unique<juce::ZipFile::Builder>();
};

// Every item below folder (hidden ones too), as relative paths.
inline juce::StringArray itemsBelow (const juce::File& folder)
{
    juce::StringArray items;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        items.add (entry.getFile().getRelativePathFrom (folder));
    items.sort (false);
    return items;
}
// A content test with a processor, whose preset manager these tests drive.
class LibraryTest : public ContentTest
{
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        clearScratch();
        harness = std::make_unique<ProcessorHarness>();
    }

    void TearDown() override
    {
        harness.reset();
        clearScratch();
        ContentTest::TearDown();
    }

    static void clearScratch()
    {
        scratch().deleteRecursively (false);
        scratch().createDirectory();
        trash().deleteRecursively (false);
    }

    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
    static juce::File trash() { return home().getChildFile (".local/share/Trash"); }

    // Every item below home but the user tree and the log, to show that nothing was written
    // anywhere else.
    static juce::StringArray outsideUserTree()
    {
        juce::StringArray items;
        for (const auto& item : itemsBelow (home()))
            if (! item.startsWith ("user") && ! item.containsIgnoreCase ("lumivane2Log"))
                items.add (item);
        return items;
    }

    TavorineAudioProcessor& processor() { return *harness->processor; }
    quarn::PresetManager& manager() { return processor().getPresetManager(); }

    // A scratch folder outside both content roots, emptied for every test.
    static juce::File scratch() { return home().getChildFile ("scratch"); }

    std::unique_ptr<ProcessorHarness> harness;
};

inline juce::URL urlOf (const juce::File& file) { return juce::URL (file); }

// Every file below folder as "relative/path" -> content, for comparing trees.
inline juce::StringPairArray treeOf (const juce::File& folder)
{
    juce::StringPairArray tree;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        tree.set (entry.getFile().getRelativePathFrom (folder), entry.getFile().loadFileAsString());
    return tree;
}

} // namespace lumivane::test
