#pragma once

// The synthetic sources that the factory content archive holds, and a small archive of them with
// the default preset that tests write into their factory roots. Header only: the factory tool and
// the test support library both use it.

#include "core/PresetDocument.h"
#include "tools/SyntheticSets.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace lumivane::fixtures
{
// The default preset of the factory bank: the INIT sound under that name.
inline constexpr const char* default_bank = "Sarvik";
inline constexpr const char* default_preset = "4 WAY VELLOR";

// A harmonic series (all or odd harmonics), each partial at first / k^power.
inline Wave harmonic_series (int count, double power, bool odd_only, double first)
{
    Wave w;
    w.fundamental = 220.0f;
    w.noise_level = 0.0;
    w.partials.clear();
    for (int k = 1; k <= count; ++k)
    {
        if (odd_only && k % 2 == 0)
            continue;
        w.partials.push_back ({ (double) k, first / std::pow ((double) k, power) });
    }
    return w;
}

inline juce::String default_preset_text()
{
    auto document = PresetDocument::parse (PresetDocument::initDocumentText());
    if (document == nullptr)
        return {};
    document->setAttribute ("name", default_preset);
    return document->toString();
}

// Writes the archive to out through a temporary file beside it, so that out is either the whole
// archive or what it was before; false when it cannot.
inline bool write_zip (juce::ZipFile::Builder& zip, const juce::File& out)
{
    const auto temp = out.getSiblingFile (out.getFileName() + ".part");
    bool ok = false;
    {
        juce::FileOutputStream stream (temp);
        if (stream.openedOk())
        {
            stream.setPosition (0);
            stream.truncate();
            ok = zip.writeToStream (stream, nullptr);
        }
    }
    ok = ok && temp.moveFileTo (out);
    if (! ok)
        temp.deleteFile();
    return ok;
}

// The basic waveforms as exact models, "Sine", "Saw", "Square" and "Triangle", written into
// folder; false with a message on failure.
inline bool write_synthetic_sources (const juce::File& folder, juce::String& error)
{
    auto sine = one_partial (440.0f, 1.0, true);
    sine.noise_level = 0.0;
    struct Entry
    {
        const char* name;
        Wave wave;
    };
    const Entry entries[] = {
        { "Sine", sine },
        { "Saw", harmonic_series (64, 1.0, false, 0.5) },
        { "Square", harmonic_series (64, 1.0, true, 0.6) },
        { "Triangle", harmonic_series (31, 2.0, true, 0.8) },
    };

    for (const auto& e : entries)
    {
        const auto file = folder.getChildFile (juce::String (e.name) + ".smset");
        if (! write_set (file.getFullPathName().toStdString(), e.name, { e.wave }))
        {
            error = "could not write " + file.getFullPathName();
            return false;
        }
    }
    return true;
}

// Writes a small archive of the synthetic sources and the factory bank's default preset (the INIT
// sound under that name) to out, through a temporary file beside it; false with a message on
// failure.
inline bool write_factory_archive (const juce::File& out, juce::String& error)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumivane-factory", "");
    const auto sources = root.getChildFile ("sources").getChildFile ("Synth");
    if (! write_synthetic_sources (sources, error))
    {
        root.deleteRecursively();
        return false;
    }

    auto files = sources.findChildFiles (juce::File::findFiles, false, "*.smset");
    files.sort();
    juce::ZipFile::Builder zip;
    for (const auto& file : files)
        zip.addFile (file, 9, "sources/Synth/" + file.getFileName());

    const auto presetPath = juce::String ("presets/") + default_bank + "/Synth/" + default_preset + ".lumivane2preset";
    const auto preset = root.getChildFile (presetPath);
    preset.getParentDirectory().createDirectory();
    const auto text = default_preset_text();
    if (text.isEmpty() || ! preset.replaceWithText (text))
    {
        error = "could not write " + preset.getFullPathName();
        root.deleteRecursively();
        return false;
    }
    zip.addFile (preset, 9, presetPath);

    const bool ok = write_zip (zip, out);
    root.deleteRecursively();
    if (! ok)
        error = "could not write " + out.getFullPathName();
    return ok;
}
} // namespace lumivane::fixtures
