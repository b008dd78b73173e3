// The spectral engine's files: sample sets and the models embedded in them, each loaded and then
// played through the morph host and a plan voice.

#include "FuzzSupport.h"

#include "content/ContentFolders.h"
#include "spectral/Audio.h"
#include "spectral/GenericIO.h"
#include "spectral/WavSet.h"

namespace lumivane::fuzz
{
namespace
{
    const char* const sourceName = "Fuzz.smset";

    juce::File userSourceFile()
    {
        const auto sources = quarn::ContentFolders::getUserSourcesFolder();
        sources.createDirectory();
        return sources.getChildFile (sourceName);
    }

    Verdict play (bool refused)
    {
        Verdict verdict;
        verdict.refused = refused;
        verdict.fault = playSource (std::string ("sources/") + sourceName);
        userSourceFile().deleteFile();
        return verdict;
    }
} // namespace

Verdict sampleSet (const std::uint8_t* data, std::size_t size)
{
    const auto file = userSourceFile();
    file.replaceWithData (data, size);
    // A set loads without the waves whose models do not: one without any plays nothing.
    const auto set = VedudIzura::load_wav_set_file (file.getFullPathName().toStdString());
    return play (set == nullptr || set->waves.empty());
}

Verdict spectralModel (const std::uint8_t* data, std::size_t size)
{
    auto model = std::make_unique<VedudIzura::Audio>();
    VedudIzura::MMapIn input (data, data + size);
    const bool loaded = model->load (&input).ok();

    const auto file = userSourceFile();
    file.deleteFile();
    if (loaded)
    {
        VedudIzura::WavSet set;
        set.name = set.short_name = "Fuzz";
        VedudIzura::WavSetEntry entry;
        entry.midi_note = 69;
        entry.audio = model.release();
        set.waves.push_back (entry);
        set.save (file.getFullPathName().toStdString(), true);
    }
    return play (! loaded);
}
} // namespace lumivane::fuzz
