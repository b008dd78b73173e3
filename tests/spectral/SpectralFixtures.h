#pragma once

// Fixtures for the spectral engine tests: models made with the engine's own types, byte
// images written through its writer, hand-assembled tagged bytes, and temporary folders.

#include "spectral/Audio.h"
#include "spectral/GenericIO.h"
#include "spectral/WavSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace spectral_test
{

using Bytes = std::vector<unsigned char>;

// Models ---------------------------------------------------------------------------------

// Partials at ratios 1..partials with magnitudes falling by 6 dB each, 32 noise bands.
VedudIzura::Audio harmonic_model (int frames, int partials, bool with_phases = true);
// One partial at the given ratio.
VedudIzura::Audio single_partial_model (int frames, double ratio);
// Partials clustered around a few inharmonic ratios, some of them equal neighbours.
VedudIzura::Audio inharmonic_model (int frames);
// A harmonic model looping forward (or ping-pong) from loop_start to loop_end.
VedudIzura::Audio looped_model (int frames, int loop_start, int loop_end, bool ping_pong = false);

// The model's ".sm" bytes through a MemOut.
Bytes model_bytes (const VedudIzura::Audio& audio);
// Loads bytes through an MMapIn.
VedudIzura::FileStatus load_model (const Bytes& bytes, VedudIzura::Audio& audio);

void expect_models_equal (const VedudIzura::Audio& a, const VedudIzura::Audio& b);

// Hand assembly of tagged bytes, independent of the engine's writer --------------------------

struct ByteBuilder
{
    Bytes bytes;

    ByteBuilder& raw (std::initializer_list<int> values);
    ByteBuilder& byte (int value);
    ByteBuilder& int32 (std::int32_t value);
    ByteBuilder& float32 (float value);
    ByteBuilder& str (const std::string& text);   // text and NUL

    ByteBuilder& header (const std::string& type, int version);
    ByteBuilder& begin (const std::string& name) { return byte ('B').str (name); }
    ByteBuilder& end_section() { return byte ('E'); }
    ByteBuilder& i (const std::string& name, std::int32_t v) { return byte ('i').str (name).int32 (v); }
    ByteBuilder& f (const std::string& name, float v) { return byte ('f').str (name).float32 (v); }
    ByteBuilder& s (const std::string& name, const std::string& v) { return byte ('s').str (name).str (v); }
    ByteBuilder& b (const std::string& name, int v) { return byte ('b').str (name).byte (v); }
    ByteBuilder& u16 (const std::string& name, const std::vector<std::uint16_t>& values);
    ByteBuilder& floats (const std::string& name, const std::vector<float>& values);
    ByteBuilder& blob (const std::string& name, const std::string& key, const Bytes& data);
    ByteBuilder& blob_ref (const std::string& name, const std::string& key);
    ByteBuilder& z() { return byte ('Z'); }
};

// A minimal playable model header: mix_freq 48000, step 10 ms, fundamental 440, frame_count.
ByteBuilder model_header (int frame_count);

// Files and folders ---------------------------------------------------------------------

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const std::string& path() const { return folder; }   // ends with '/'
    std::string file (const std::string& relative) const { return folder + relative; }

private:
    std::string folder;
};

void write_file (const std::string& filename, const Bytes& bytes);
Bytes read_file (const std::string& filename);
bool file_exists (const std::string& filename);
std::vector<std::string> folder_entries (const std::string& folder);

// A one-wave set as the sample encoder writes it: names, note, channel 0, 0..127, model in memory.
void fill_encoder_style_set (VedudIzura::WavSet& set, const std::string& source_name, int midi_note,
                             const VedudIzura::Audio& model);

} // namespace spectral_test
