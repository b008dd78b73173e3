// lumivane_factory: writes the factory content archive the program installs on its first run.
//
//   lumivane_factory --presets DESCRIPTIONS --out ARCHIVE.zip [--sources FOLDER] [--loop LOOP.mp3]
//
// The archive holds "sources/" (the encoded sources from FOLDER and the exact synthetic waves),
// "presets/" (every description written by the program's own preset writer, then loaded again to
// check that it plays what was written) and "loops/tabla.mp3".

#include "FactoryPresets.h"
#include "tools/factory/FactoryArchive.h"

#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
juce::File argumentFile (const juce::String& text) { return juce::File::getCurrentWorkingDirectory().getChildFile (text); }

// Every path in the environment that the program's folders follow, inside work: writing the
// content must not touch the user's own library, log or settings.
void pointFoldersInto (const juce::File& work)
{
    const auto set = [] (const char* name, const juce::File& folder) {
        folder.createDirectory();
        setenv (name, folder.getFullPathName().toRawUTF8(), 1);
    };
    set ("HOME", work.getChildFile ("home"));
    set ("XDG_DATA_HOME", work.getChildFile ("home/.local/share"));
    set ("XDG_CONFIG_HOME", work.getChildFile ("home/.config"));
    set ("LUMIVANE_FACTORY_ROOT", work.getChildFile ("factory"));
    set ("LUMIVANE_USER_ROOT", work.getChildFile ("user"));
}

juce::String firstDifference (const juce::String& a, const juce::String& b)
{
    const auto left = juce::StringArray::fromLines (a), right = juce::StringArray::fromLines (b);
    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
        if (left[i] != right[i])
            return "line " + juce::String (i + 1) + ": '" + left[i].trim() + "' against '" + right[i].trim() + "'";
    return {};
}

std::unique_ptr<TavorineAudioProcessor> preparedProcessor()
{
    auto p = std::make_unique<TavorineAudioProcessor>();
    p->prepareToPlay (44100.0, 512);
    return p;
}

// Writes every preset, then loads each into another instance and writes it again: the two texts
// must be the same, so the preset is what the instance that wrote it played.
bool writePresets (const juce::File& descriptions, const juce::File& presets)
{
    juce::StringArray errors;
    const auto list = lumivane::factory::readDescriptions (descriptions, errors);

    auto writer = preparedProcessor();
    auto reader = preparedProcessor();
    for (const auto& d : list)
    {
        lumivane::factory::applyDescription (*writer, d, errors);
        const auto text = lumivane::factory::presetText (*writer, d);

        auto document = PresetDocument::parse (text);
        reader->loadStateFromXml (*document);
        if (const auto again = lumivane::factory::presetText (*reader, d); again != text)
            errors.add (d.file.getFileName() + ": loads back differently, " + firstDifference (text, again));

        const auto file = presets.getChildFile (d.bank).getChildFile (d.category).getChildFile (d.name + ".lumivane2preset");
        file.getParentDirectory().createDirectory();
        if (! file.replaceWithText (text))
            errors.add ("cannot write " + file.getFullPathName());
    }

    for (const auto& e : errors)
        std::cerr << e << "\n";
    return errors.isEmpty();
}

// The archive's entries in path order, all with one time stamp, so that the same content gives
// the same bytes.
bool writeArchive (const juce::File& root, const juce::File& out)
{
    auto files = root.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });

    const juce::Time stamp (2026, 0, 1, 0, 0, 0, 0, false);
    juce::ZipFile::Builder zip;
    for (const auto& file : files)
        zip.addEntry (new juce::FileInputStream (file), file.hasFileExtension ("mp3") ? 0 : 9,
                      file.getRelativePathFrom (root).replaceCharacter ('\\', '/'), stamp);

    return lumivane::fixtures::write_zip (zip, out);
}

int usage()
{
    std::cerr << "usage: lumivane_factory --presets DESCRIPTIONS --out ARCHIVE.zip [--sources FOLDER] [--loop LOOP.mp3]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::File descriptions, out, encoded, loop;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const auto value = argumentFile (juce::String::fromUTF8 (argv[i + 1]));
        if (option == "--presets") descriptions = value;
        else if (option == "--out") out = value;
        else if (option == "--sources") encoded = value;
        else if (option == "--loop") loop = value;
        else return usage();
    }
    if (argc % 2 == 0 || descriptions == juce::File() || out == juce::File())
        return usage();

    const auto work = out.getSiblingFile (out.getFileNameWithoutExtension() + " work");
    work.deleteRecursively();
    pointFoldersInto (work);
    const auto root = work.getChildFile ("factory");
    const auto sources = root.getChildFile ("sources");

    bool ok = true;
    if (encoded != juce::File() && ! encoded.copyDirectoryTo (sources))
    {
        std::cerr << "cannot copy the sources from " << encoded.getFullPathName() << "\n";
        ok = false;
    }
    if (juce::String error; ok && ! lumivane::fixtures::write_synthetic_sources (sources.getChildFile ("Synth"), error))
    {
        std::cerr << error << "\n";
        ok = false;
    }
    if (ok && loop != juce::File() && ! (root.getChildFile ("loops").createDirectory() && loop.copyFileTo (root.getChildFile ("loops/tabla.mp3"))))
    {
        std::cerr << "cannot copy the loop " << loop.getFullPathName() << "\n";
        ok = false;
    }

    if (ok)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ok = writePresets (descriptions, root.getChildFile ("presets"));
    }

    ok = ok && writeArchive (root, out);
    if (! ok)
        std::cerr << "could not write " << out.getFullPathName() << "\n";
    work.deleteRecursively();
    return ok ? 0 : 1;
}
