// The XML documents and archives that reach the program: preset documents and host states, bank
// archives, the archives of carried user models, curve files.

#include "FuzzSupport.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

#include <juce_events/juce_events.h>

namespace lumivane::fuzz
{
namespace
{
    juce::String asText (const std::uint8_t* data, std::size_t size)
    {
        // The cap of 1 << 30 keeps the cast to int positive. A negative length would tell fromUTF8
        // to read on to a terminating zero, which the fuzzer's bytes need not have.
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<std::size_t> (size, 1 << 30));
    }

    juce::File writeScratchFile (const juce::String& name, const std::uint8_t* data, std::size_t size)
    {
        const auto file = scratchFolder().getChildFile (name);
        // scratchFolder() empties the folder on each call, so this file is the only one in it and
        // stays until the next call.
        file.replaceWithData (data, size);
        return file;
    }

    // The host's way in: the framework's binary block around the document text.
    juce::MemoryBlock stateBlock (const std::uint8_t* data, std::size_t size)
    {
        // Layout: the magic number, the text length with its terminator, the text, then a zero
        // byte. An input of 10 bytes gives a length field of 11 and a block of 4 + 4 + 10 + 1 = 19
        // bytes.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt ((int) size + 1);
        out.write (data, size);
        out.writeByte (0);
        return out.getMemoryBlock();
    }
} // namespace

Verdict presetDocument (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    const LogCount log;
    auto& processor = freshProcessor();
    // Made after freshProcessor(), which creates folders and clears the user sources; an earlier
    // snapshot could report that work as the input's.
    const FileWatch watch (juce::Array<juce::File> { quarn::ContentFolders::getUserSourcesFolder() });

    // As a preset file's text, then as the host's state block, then as raw state bytes.
    const auto document = PresetDocument::parse (asText (data, size));
    // Only the text parse decides this; what the two state calls below make of the same bytes does
    // not alter it.
    verdict.refused = document == nullptr;
    if (document != nullptr)
        processor.loadStateFromXml (*document);

    const auto block = stateBlock (data, size);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 30));

    // Source changes made off the message thread wait for its timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    // The note runs before the folders are compared, so files written while loading, dispatching
    // or rendering all count. A fault in the sound takes precedence over a stray write.
    verdict.fault = playNote (processor);
    if (verdict.fault.empty())
        if (const auto changed = watch.firstChange(); changed.isNotEmpty())
            verdict.fault = "a write outside the user sources: " + changed.toStdString();
    verdict.logLines = log.lines();
    return verdict;
}

Verdict bankImport (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    auto& processor = freshProcessor();
    const auto archive = writeScratchFile ("Fuzz" + juce::String (quarn::ContentFolders::bankExtension), data, size);
    const auto presets = quarn::ContentFolders::getUserPresetsFolder();
    presets.createDirectory();

    // The names present before the import are the only way to tell a new bank from an old one in
    // the loop below.
    juce::StringArray banksBefore;
    for (const auto& entry : juce::RangedDirectoryIterator (presets, false, "*", juce::File::findDirectories))
        banksBefore.add (entry.getFile().getFileName());

    const LogCount log;
    // Changes inside these folders go unreported by the watch, so the loop below has to check by
    // itself what the import left in the presets folder.
    const FileWatch watch ({ presets, quarn::ContentFolders::getUserSourcesFolder(), archive.getParentDirectory() });
    verdict.refused = ! processor.getPresetManager().importBank (juce::URL (archive));
    verdict.logLines = log.lines();

    if (const auto changed = watch.firstChange(); changed.isNotEmpty())
        verdict.fault = "a write outside the user presets and sources: " + changed.toStdString();

    // Only a new bank folder, and only with presets inside its category folders.
    for (const auto& entry : juce::RangedDirectoryIterator (presets, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& item = entry.getFile();
        if (banksBefore.contains (item.getFileName()))
            continue;
        // Only the first fault is kept, but the loop goes on so that every new entry is still
        // deleted.
        if (verdict.refused && verdict.fault.empty())
            verdict.fault = "a refused import left " + item.getFullPathName().toStdString();
        // A file must lie exactly two levels down. For Bank/Bass/a the grandparent is Bank, which
        // passes; Bank/a and Bank/Bass/x/a have other grandparents and are faults.
        for (const auto& inside : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
            if (inside.getFile().getParentDirectory().getParentDirectory() != item && verdict.fault.empty())
                verdict.fault = "a file beside the categories: " + inside.getFile().getFullPathName().toStdString();
        // Left in place, the bank would be among the earlier names at the next input, and a new
        // import under the same name would go unchecked.
        item.deleteRecursively();
    }
    return verdict;
}

Verdict userModel (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    // Called for its effects alone: the user sources are emptied and the folder exists, so
    // whatever is found there later came from this input.
    freshProcessor();
    const auto sources = quarn::ContentFolders::getUserSourcesFolder();
    sources.createDirectory();

    juce::XmlElement userModel ("user_model");
    userModel.setAttribute ("name", "fuzz");
    // The encoding is done here so that the fuzzer mutates the archive's own bytes, not their text
    // form. JUCE writes the byte count and a dot first: 3 bytes become "3." and four characters.
    userModel.addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());

    const LogCount log;
    const FileWatch watch (juce::Array<juce::File> { sources });
    // A count of zero is taken as a refusal. The files are examined below whatever the count says.
    const int written = PresetDocument::extractUserModel (userModel, sources);
    verdict.refused = written == 0;
    verdict.logLines = log.lines();

    if (const auto changed = watch.firstChange(); changed.isNotEmpty())
        verdict.fault = "a write outside the user sources: " + changed.toStdString();

    // Only plain source files, each of which then loads (or fails to) and plays.
    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        // The iterator is recursive and does not skip hidden files, so a subfolder, a file inside
        // one and a file with another extension are each caught. The first fault ends both the
        // checks and the playing.
        if (verdict.fault.empty() && (entry.isDirectory() || file.getParentDirectory() != sources || ! file.hasFileExtension (".smset")))
            verdict.fault = "not a plain source: " + file.getFullPathName().toStdString();
        if (verdict.fault.empty() && ! entry.isDirectory())
            verdict.fault = playSource ("sources/" + file.getFileName().toStdString());
    }
    // No path returns before this line, so unpacked files are removed after a fault too, and the
    // source lists are rebuilt if there were any.
    clearUserSources();
    return verdict;
}

Verdict curveFile (const std::uint8_t* data, std::size_t size)
{
    Verdict verdict;
    auto& processor = freshProcessor();
    auto& manager = processor.getPresetManager();
    const auto curves = quarn::ContentFolders::getUserCurvesFolder();
    const auto file = writeScratchFile ("Fuzz" + juce::String (quarn::ContentFolders::curveExtension), data, size);

    const LogCount log;
    const FileWatch watch ({ curves, file.getParentDirectory() });
    const bool imported = manager.importCurve (juce::URL (file));
    // The name matches the scratch file "Fuzz" without its extension. The load is tried even after
    // a refused import.
    const auto segments = quarn::PresetManager::loadCurve ("User", "Fuzz");
    verdict.refused = ! imported;
    verdict.logLines = log.lines();
    if (const auto changed = watch.firstChange(); changed.isNotEmpty())
        verdict.fault = "a write outside the user curves: " + changed.toStdString();
    // The whole folder goes, so no curve is left for the next input to load by the same name;
    // freshProcessor() creates it again.
    curves.deleteRecursively();

    // Whatever the file gave is played as every kind of curve.
    if (verdict.fault.empty() && ! segments.empty())
    {
        // All three curves are set before a single playNote(), so one render covers them together.
        // The next freshProcessor() loads the initial document over this state.
        processor.setEnvelopeCurve (0, segments, 0, 48000.0);
        processor.setLfoCurve (0, segments);
        processor.setTransformCurve (10, segments);
        verdict.fault = playNote (processor);
    }
    return verdict;
}
} // namespace lumivane::fuzz
