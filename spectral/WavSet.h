#pragma once

#include "spectral/Audio.h"
#include "spectral/FileStatus.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace VedudIzura
{

// Caps on one frame of a loaded model, so the decoder's scratch memory can be sized ahead of any
// render: beyond max_frame_partials only the loudest partials stay (in frequency order), beyond
// max_frame_noise_values the extra noise values go.
constexpr std::size_t max_frame_partials = 2048;
constexpr std::size_t max_frame_noise_values = 256;

// Holds every frame of the model to the caps above; true when something was dropped.
bool limit_frames (Audio& audio);

struct WavSetEntry
{
    int midi_note = -1;
    int channel = 0;
    int velocity_range_min = 0;
    int velocity_range_max = 127;
    std::string path;
    Audio* audio = nullptr;   // owned by the set; several entries may share one model
};

// A sample set: wave entries, each tying a note, channel and velocity range to a model.
class WavSet
{
public:
    std::string name;
    std::string short_name;
    std::vector<WavSetEntry> waves;

    WavSet() = default;
    ~WavSet();
    WavSet (const WavSet&) = delete;
    WavSet& operator= (const WavSet&) = delete;

    // Saves through a temporary file that replaces filename only when all was written.
    // Every wave's model is embedded from memory; with embed_files set, a wave without a
    // model fails the save (nothing is embedded from disk).
    FileStatus save (const std::string& filename, bool embed_files) const;

    // Loads a set named relative to a sources folder (see resolve_source_path); a path that
    // does not resolve gives 1. A wave whose model fails to load is dropped.
    FileStatus load (const std::string& path);
    // Loads a file by its own name, without resolution.
    FileStatus load_file (const std::string& filename);

    // Deletes every distinct model once and removes all entries; the names stay.
    void clear();

private:
    FileStatus load_from (const std::string& filename);
};

// Resolves a source path to a file. "sources/..." and "/sources/..." name the user sources
// folder, anything else (an optional leading '/' then the rest) the factory sources folder.
// Refused (false): an empty path or tail, an empty, "." or ".." component, an absolute tail,
// a folder that is not set, or a result outside its folder.
bool resolve_source_path (const std::string& path, std::string& resolved);

// A new set loaded from a source path, or null after printing "failed to read: <path>". While
// the factory content is about to be installed, a factory source whose file is not there yet is
// null without a report: the reload that ends the installation loads it.
std::shared_ptr<WavSet> load_wav_set (const std::string& path);
// The same for a file named by its own (absolute) name, without resolution.
std::shared_ptr<WavSet> load_wav_set_file (const std::string& filename);

// Whether the factory content is about to be installed (see load_wav_set); returns what it was.
bool set_factory_installation_pending (bool pending);

} // namespace VedudIzura
