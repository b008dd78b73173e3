#include "content/PresetManager.h"

#include "content/ContentFolders.h"
#include "core/PluginProcessor.h"

namespace quarn
{
juce::CriticalSection PresetManager::sourcesLock;
juce::Array<juce::File> PresetManager::keptSources;

namespace
{
    const juce::String sourceSetPattern { "*.smset" };

    juce::Array<juce::File> sourceFilesIn (const juce::File& folder)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, sourceSetPattern);
        juce::File::NaturalFileComparator comparator (false);
        files.sort (comparator);
        return files;
    }
} // namespace

PresetManager::PresetManager (TavorineAudioProcessor& p) : processor (p) {}

PresetManager::~PresetManager() = default;

void PresetManager::loadPreset (const juce::XmlElement& document)
{
    processor.setProcessingSuspended (true);
    currentDocument = std::make_unique<juce::XmlElement> (document);
    processor.reset();
    processor.loadStateFromXml (*currentDocument);

    currentPresetName = currentDocument->getStringAttribute ("name", currentPresetName);
    juce::Logger::writeToLog ("loading: " + currentPresetName);
    processor.setProcessingSuspended (false);
}

void PresetManager::setCurrentProgram (int index)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        (new AsyncProgramChange (*this, index))->post();
        return;
    }

    loadProgramOnMessageThread (index);
}

void PresetManager::loadProgramOnMessageThread (int)
{
    // No bank is installed yet, so there is no preset to load.
}

juce::String PresetManager::getProgramName (int, int) const { return {}; }

void PresetManager::selectBankByIndex (int)
{
    // The bank list arrives with the preset library; until then there is nothing to select.
}

juce::StringArray PresetManager::getSourceCategories()
{
    juce::StringArray categories;
    for (const auto& folder : ContentFolders::getFactorySourcesFolder().findChildFiles (juce::File::findDirectories, false))
        if (! folder.isHidden())
            categories.add (folder.getFileName());

    categories.sortNatural();

    if (ContentFolders::getUserSourcesFolder().isDirectory())
        categories.add ("User");

    return categories;
}

juce::StringArray PresetManager::getSourcesInCategory (const juce::String& category)
{
    const bool isUser = category == "User";
    const auto folder = isUser ? ContentFolders::getUserSourcesFolder()
                               : ContentFolders::getFactorySourcesFolder().getChildFile (category);
    const juce::String folderName = isUser ? "sources" : category;

    juce::StringArray references;
    for (const auto& f : sourceFilesIn (folder))
        if (! f.isHidden())
            references.add ("/" + folderName + "/" + f.getFileName());

    return references;
}

juce::String PresetManager::getFactorySourcesFolder() const
{
    return ContentFolders::withTrailingSeparator (ContentFolders::getFactorySourcesFolder());
}

juce::String PresetManager::getUserSourcesFolder() const
{
    return ContentFolders::withTrailingSeparator (ContentFolders::getUserSourcesFolder());
}

juce::Array<juce::File> PresetManager::getAllSources (bool rescan)
{
    if (rescan)
    {
        juce::Array<juce::File> all;
        for (const auto& category : getSourceCategories())
        {
            const auto folder = category == "User" ? ContentFolders::getUserSourcesFolder()
                                                   : ContentFolders::getFactorySourcesFolder().getChildFile (category);
            for (const auto& f : sourceFilesIn (folder))
                if (! f.isHidden())
                    all.add (f);
        }

        const juce::ScopedLock guard (sourcesLock);
        keptSources = all;
    }

    const juce::ScopedLock guard (sourcesLock);
    return keptSources;
}

PresetManager::AsyncProgramChange::AsyncProgramChange (PresetManager& owner, int programIndex)
    : manager (&owner), index (programIndex)
{
}

void PresetManager::AsyncProgramChange::messageCallback()
{
    if (auto* m = manager.get())
        m->loadProgramOnMessageThread (index);
}
} // namespace quarn
