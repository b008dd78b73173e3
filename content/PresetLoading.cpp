#include "content/PresetManager.h"

#include "content/ContentFolders.h"
#include "content/LogFile.h"
#include "core/MessageThread.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

namespace quarn
{
namespace
{
    // The bank a file of the library belongs to: the first folder below the presets folder that
    // holds it. Empty for a file outside both presets folders.
    juce::String bankOf (const juce::File& file)
    {
        for (const auto& presets : { ContentFolders::getFactoryPresetsFolder(), ContentFolders::getUserPresetsFolder() })
            if (file.isAChildOf (presets))
                return file.getRelativePathFrom (presets).upToFirstOccurrenceOf (juce::File::getSeparatorString(), false, false);
        return {};
    }

    template <typename Action>
    struct AtScopeEnd
    {
        Action action;
        ~AtScopeEnd() { action(); }
    };
    template <typename Action>
    AtScopeEnd (Action) -> AtScopeEnd<Action>;
} // namespace

//==============================================================================
const juce::String& PresetManager::getInitPresetText() { return PresetDocument::initDocumentText(); }

bool PresetManager::isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

void PresetManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener); // ListenerList ignores one that is already there
}

void PresetManager::removeListener (Listener* listener) { listeners.remove (listener); }

void PresetManager::callListeners (void (Listener::*callback)())
{
    // Loads belong on the message thread; a caller elsewhere waits for the notification there.
    runOnMessageThread ([this, callback] { listeners.call ([callback] (Listener& l) { (l.*callback)(); }); });
}

//==============================================================================
void PresetManager::loadPresetFile (const juce::File& file)
{
    auto document = PresetDocument::parseFile (file);
    if (document != nullptr)
        document->setAttribute ("name", file.getFileNameWithoutExtension());
    applyDocument (std::move (document), file);
}

void PresetManager::loadPresetText (const juce::String& text) { applyDocument (PresetDocument::parse (text), {}); }

void PresetManager::loadInitPreset() { loadPresetText (getInitPresetText()); }

void PresetManager::loadPresetAtIndex (int index)
{
    const auto files = findPresetFiles (currentBank, currentCategory);
    if (! juce::isPositiveAndBelow (index, files.size()))
        return;

    const auto& file = files.getReference (index);
    if (file.getFileExtension() == ContentFolders::presetExtension) // exactly, letter case included
        loadPresetFile (file);
}

bool PresetManager::loadPresetByName (const juce::String& bank, const juce::String& name)
{
    setCurrentBank (bank);

    for (const auto& file : findPresetFiles (bank, "All"))
    {
        if (file.getFileNameWithoutExtension() != name)
            continue;

        auto document = PresetDocument::parseFile (file);
        if (document == nullptr)
            return false;
        document->setAttribute ("name", name);
        return applyDocument (std::move (document), file);
    }

    return false;
}

bool PresetManager::applyDocument (std::unique_ptr<juce::XmlElement> document, const juce::File& sourceFile)
{
    if (document == nullptr)
        return false; // did not parse: the sound, the current preset and the listeners stay untouched

    callListeners (&Listener::presetLoadStarting);
    const AtScopeEnd loaded { [this] { callListeners (&Listener::presetLoaded); } };
    loadDocument (*document, sourceFile);
    return true;
}

void PresetManager::loadPreset (const juce::XmlElement& document) { loadDocument (document, {}); }

void PresetManager::loadDocument (const juce::XmlElement& document, const juce::File& sourceFile)
{
    processor.setProcessingSuspended (true);
    const AtScopeEnd resume { [this] { processor.setProcessingSuspended (false); } };

    processor.reset();
    processor.loadStateFromXml (document);

    if (document.hasTagName (PresetDocument::rootTag))
        recordLoaded (document, sourceFile);
}

void PresetManager::recordLoaded (const juce::XmlElement& document, const juce::File& sourceFile)
{
    currentPresetName = document.getStringAttribute ("name");

    LogFile::getInstance();
    juce::Logger::writeToLog ("loading: " + PresetDocument::forLog (currentPresetName));

    // A file load records that very file. A document without one (host state, INIT) is matched
    // by name against every preset of the library.
    auto match = sourceFile;
    if (match == juce::File())
    {
        const auto wanted = currentPresetName.toUpperCase();
        for (const auto& file : findPresetFiles ("*", {}))
        {
            if (file.getFileNameWithoutExtension().toUpperCase().compareNatural (wanted) == 0)
            {
                match = file;
                break;
            }
        }
    }

    if (match == juce::File())
        return;

    if (const auto bank = bankOf (match); bank.isNotEmpty())
        setCurrentBank (bank);

    currentPresetFile = match;
    currentPresetName = match.getFileNameWithoutExtension();
    programIndex = findPresetFiles (currentBank, "All").indexOf (match);
}

//==============================================================================
void PresetManager::setCurrentProgram (int index)
{
    if (index < 0)
        return;

    if (isMessageThread())
        loadProgram (index);
    else
        asyncProgramChange.requestProgram (index);
}

void PresetManager::selectBankByIndex (int index)
{
    if (index < 0)
        return;

    if (isMessageThread())
        selectBank (index);
    else
        asyncProgramChange.requestBank (index);
}

void PresetManager::loadProgram (int index)
{
    const auto files = findPresetFiles (currentBank, "All");
    if (juce::isPositiveAndBelow (index, files.size()))
        loadPresetFile (files.getReference (index));
}

void PresetManager::selectBank (int index)
{
    // A bank beyond the list would leave an empty current bank and every later program change
    // would silently load nothing: such a select is ignored.
    const auto banks = getBanks();
    if (juce::isPositiveAndBelow (index, banks.size()))
        setCurrentBank (banks[index]);
}

//==============================================================================
PresetManager::AsyncProgramChange::AsyncProgramChange (PresetManager& owner) : manager (owner)
{
    startTimer (pollIntervalMs);
}

PresetManager::AsyncProgramChange::~AsyncProgramChange() { stopTimer(); }

void PresetManager::AsyncProgramChange::requestProgram (int index) noexcept { pendingProgram.store (index); }

void PresetManager::AsyncProgramChange::requestBank (int index) noexcept { pendingBank.store (index); }

void PresetManager::AsyncProgramChange::applyPending()
{
    // A bank select arrives before the program change that goes with it.
    if (const int bank = pendingBank.exchange (-1); bank >= 0)
        manager.selectBank (bank);
    if (const int program = pendingProgram.exchange (-1); program >= 0)
        manager.loadProgram (program);
}
} // namespace quarn
