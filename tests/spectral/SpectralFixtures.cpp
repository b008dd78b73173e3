/*
 * Builds repeatable model data, tagged byte images and temporary files for the spectral tests. The
 * model builders start from base_model, which sizes the frame list, then fill in partials and
 * noise frame by frame as 16-bit codes. model_bytes and load_model pass a model through the
 * engine's save and load, and expect_models_equal compares two models field by field. ByteBuilder
 * appends to one growing vector and returns itself, so the order of chained calls is the order of
 * the bytes. TempFolder owns a directory and forms the full names that the file helpers take.
 */
#include "SpectralFixtures.h"

#include "spectral/Utils.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace spectral_test
{

namespace
{
std::uint16_t idb (double factor) { return VedudIzura::factor_to_idb (factor); }
std::uint16_t ifreq (double ratio) { return std::uint16_t (VedudIzura::freq_to_ifreq (ratio)); }

// Leaves the frames empty but already allocated, so callers index contents and must not push
// further frames.
VedudIzura::Audio base_model (int frames)
{
    VedudIzura::Audio a;
    a.fundamental_freq = 220.0f;
    a.mix_freq = 48000.0f;
    a.frame_size_ms = 40.0f;
    a.frame_step_ms = 10.0f;
    a.zeropad = 4;
    a.start = 0;
    // The end index is inclusive: 5 frames give 4. Zero frames also give 0 rather than -1, so end
    // alone cannot tell an empty model from a one-frame model.
    a.end = frames > 0 ? frames - 1 : 0;
    a.zero_values_at_start = 96;
    // One 10 ms step at 48000 Hz is 480 samples, so 2 frames give 96 + 960 = 1056. Changing
    // mix_freq or frame_step_ms means changing the 480 here and in looped_model.
    a.sample_count = a.zero_values_at_start + frames * 480; // the leading zeros are analysed samples too
    a.original_samples_norm_db = -3.5f;
    a.original_start = 0;
    a.original_end = a.sample_count;
    a.contents.resize (size_t (frames));
    for (int i = 0; i < 24; i++)
        a.original_samples.push_back (float (std::sin (i * 0.3)) * 0.5f);
    return a;
}

// The pattern moves by one band per frame and repeats after five: band 0 gets 0.001 in frame 0,
// 0.002 in frame 1 and 0.001 again in frame 5. Neighbouring frames therefore differ, which exposes
// swapped or repeated frames in a comparison.
void add_noise (VedudIzura::SpectralFrame& frame, int index)
{
    for (int band = 0; band < 32; band++)
        frame.noise.push_back (idb (0.001 * (1 + (band + index) % 5)));
}
} // namespace

VedudIzura::Audio harmonic_model (int frames, int partials, bool with_phases)
{
    auto a = base_model (frames);
    for (int f = 0; f < frames; f++)
    {
        auto& frame = a.contents[size_t (f)];
        for (int k = 1; k <= partials; k++)
        {
            // Partials rise in frequency with k, and the whole set drifts up by 0.05 % per frame:
            // partial 2 is at 2.0 in frame 0 and 2.01 in frame 10.
            frame.freqs.push_back (ifreq (k * (1.0 + 0.0005 * f)));
            // The frame factor falls linearly and reaches zero at frame 100, so models of up to
            // 100 frames keep positive magnitudes. Partial 3 in frame 10 gets 0.25 * 0.9 = 0.225.
            frame.mags.push_back (idb (std::pow (0.5, k - 1) * (1.0 - 0.01 * f)));
            // Phases come from fixed arithmetic instead of a random source, so repeated runs give
            // the same bytes. Partial 1 gets 7919 in frame 0 and 112648 & 0xFFFF = 47112 in frame
            // 1. Without phases the vector stays empty.
            if (with_phases)
                frame.phases.push_back (std::uint16_t ((k * 7919 + f * 104729) & 0xFFFF));
        }
        add_noise (frame, f);
    }
    return a;
}

VedudIzura::Audio single_partial_model (int frames, double ratio)
{
    auto a = base_model (frames);
    for (int f = 0; f < frames; f++)
    {
        auto& frame = a.contents[size_t (f)];
        frame.freqs.push_back (ifreq (ratio));
        frame.mags.push_back (idb (0.8));
        add_noise (frame, f);
    }
    return a;
}

// Each frame holds the same 12 partials, three around each centre. The centres ascend and the
// spread within a cluster is only 0.1 %, so the frequency codes never step downwards.
VedudIzura::Audio inharmonic_model (int frames)
{
    auto a = base_model (frames);
    a.fundamental_freq = 97.0f;
    const double centres[] = { 1.0, 2.76, 5.40, 8.93 };
    for (int f = 0; f < frames; f++)
    {
        auto& frame = a.contents[size_t (f)];
        for (double c : centres)
            for (int j = 0; j < 3; j++)
            {
                // j = 0 and j = 1 share a code: equal neighbours are allowed
                frame.freqs.push_back (ifreq (c * (1.0 + 0.001 * (j / 2))));
                // Magnitude falls with the centre's ratio and is equal within a cluster: 0.3 at
                // ratio 1.0, about 0.034 at 8.93.
                frame.mags.push_back (idb (0.3 / c));
            }
        add_noise (frame, f);
    }
    return a;
}

// The loop points are stored as given, without a check against frames, so a caller can also build
// loops that lie outside the model.
VedudIzura::Audio looped_model (int frames, int loop_start, int loop_end, bool ping_pong)
{
    auto a = harmonic_model (frames, 4, false);
    a.loop_type = int (ping_pong ? VedudIzura::Audio::LoopType::FramePingPong : VedudIzura::Audio::LoopType::FrameForward);
    a.loop_start = loop_start;
    a.loop_end = loop_end;
    // The frame indices are turned into samples at 480 per step, without adding the 96 leading
    // zeros: a loop start of 2 becomes 960.
    a.original_loop_start = loop_start * 480;
    a.original_loop_end = loop_end * 480;
    return a;
}

Bytes model_bytes (const VedudIzura::Audio& audio)
{
    std::vector<char> data;
    VedudIzura::MemOut out (&data);
    // A failed save is recorded without stopping, so the bytes written so far are still returned
    // to the caller.
    EXPECT_EQ (audio.save_to (&out).code, 0);
    return Bytes (data.begin(), data.end());
}

// The input points straight into bytes and lives only for this call. The status is returned
// unchecked so that tests can also load damaged images and look at the error.
VedudIzura::FileStatus load_model (const Bytes& bytes, VedudIzura::Audio& audio)
{
    VedudIzura::MMapIn in (bytes.data(), bytes.data() + bytes.size());
    return audio.load (&in);
}

// Floats are compared exactly, because a save and load must keep their bits and not merely come
// close.
void expect_models_equal (const VedudIzura::Audio& a, const VedudIzura::Audio& b)
{
    EXPECT_EQ (a.fundamental_freq, b.fundamental_freq);
    EXPECT_EQ (a.mix_freq, b.mix_freq);
    EXPECT_EQ (a.frame_size_ms, b.frame_size_ms);
    EXPECT_EQ (a.frame_step_ms, b.frame_step_ms);
    EXPECT_EQ (a.zeropad, b.zeropad);
    EXPECT_EQ (a.loop_type, b.loop_type);
    EXPECT_EQ (a.start, b.start);
    EXPECT_EQ (a.end, b.end);
    EXPECT_EQ (a.loop_start, b.loop_start);
    EXPECT_EQ (a.loop_end, b.loop_end);
    EXPECT_EQ (a.zero_values_at_start, b.zero_values_at_start);
    EXPECT_EQ (a.sample_count, b.sample_count);
    EXPECT_EQ (a.original_samples, b.original_samples);
    EXPECT_EQ (a.original_samples_norm_db, b.original_samples_norm_db);
    EXPECT_EQ (a.original_start, b.original_start);
    EXPECT_EQ (a.original_end, b.original_end);
    EXPECT_EQ (a.original_loop_start, b.original_loop_start);
    EXPECT_EQ (a.original_loop_end, b.original_loop_end);
    // Must stop on a mismatch, since the loop below indexes both lists by the size of the first.
    ASSERT_EQ (a.contents.size(), b.contents.size());
    for (size_t i = 0; i < a.contents.size(); i++)
    {
        EXPECT_EQ (a.contents[i].noise, b.contents[i].noise) << "frame " << i;
        EXPECT_EQ (a.contents[i].freqs, b.contents[i].freqs) << "frame " << i;
        EXPECT_EQ (a.contents[i].mags, b.contents[i].mags) << "frame " << i;
        EXPECT_EQ (a.contents[i].phases, b.contents[i].phases) << "frame " << i;
    }
}

// ---------------------------------------------------------------- ByteBuilder

ByteBuilder& ByteBuilder::raw (std::initializer_list<int> values)
{
    for (int v : values)
        bytes.push_back ((unsigned char) v);
    return *this;
}

ByteBuilder& ByteBuilder::byte (int value)
{
    bytes.push_back ((unsigned char) value);
    return *this;
}

// Low byte first: 140 becomes 8C 00 00 00 and -1 becomes FF FF FF FF. Shifting the unsigned copy
// keeps negative values well defined.
ByteBuilder& ByteBuilder::int32 (std::int32_t value)
{
    const auto v = std::uint32_t (value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((unsigned char) (v >> shift));
    return *this;
}

ByteBuilder& ByteBuilder::float32 (float value)
{
    std::uint32_t bits;
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and ends up as 00
    // 00 80 3F.
    std::memcpy (&bits, &value, 4);
    return int32 (std::int32_t (bits));
}

ByteBuilder& ByteBuilder::str (const std::string& text)
{
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return *this;
}

// The type name takes its length plus one byte, so "T1" with version 7 makes 9 bytes in all.
ByteBuilder& ByteBuilder::header (const std::string& type, int version)
{
    return byte ('T').str (type).byte ('V').int32 (version);
}

// The count is in elements, not bytes, and each value goes low byte first: 0x0102 becomes 02 01.
ByteBuilder& ByteBuilder::u16 (const std::string& name, const std::vector<std::uint16_t>& values)
{
    byte ('6').str (name).int32 (std::int32_t (values.size()));
    for (auto v : values)
        raw ({ v & 0xFF, v >> 8 });
    return *this;
}

ByteBuilder& ByteBuilder::floats (const std::string& name, const std::vector<float>& values)
{
    byte ('F').str (name).int32 (std::int32_t (values.size()));
    for (float v : values)
        float32 (v);
    return *this;
}

// The length counts only the data and comes before the key; the data follows the key's NUL
// directly. The key is written as given, so tests can use short ones such as "k1".
ByteBuilder& ByteBuilder::blob (const std::string& name, const std::string& key, const Bytes& data)
{
    byte ('O').str (name).int32 (std::int32_t (data.size())).str (key);
    bytes.insert (bytes.end(), data.begin(), data.end());
    return *this;
}

// A length of -1 marks a reference: the key names a blob stored earlier, and no data follows.
ByteBuilder& ByteBuilder::blob_ref (const std::string& name, const std::string& key)
{
    return byte ('O').str (name).int32 (-1).str (key);
}

// Ends after the header section without the closing 'Z', so callers can append frames or further
// events. frame_count is only a number here; matching frames are up to the caller.
ByteBuilder model_header (int frame_count)
{
    ByteBuilder b;
    b.header ("VedudIzura::Audio", 140)
        .begin ("header")
        .f ("mix_freq", 48000.0f)
        .f ("frame_step_ms", 10.0f)
        .f ("fundamental_freq", 440.0f)
        .i ("frame_count", frame_count)
        .end_section();
    return b;
}

// ---------------------------------------------------------------- files

TempFolder::TempFolder()
{
    // Named by process and a random part: test programs may run in parallel.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::File dir;
    do
        dir = base.getChildFile ("lumivane-spectral-" + juce::String ((int) getpid()) + "-"
                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    while (dir.exists());
    dir.createDirectory();
    folder = dir.getFullPathName().toStdString() + "/";
}

TempFolder::~TempFolder()
{
    // Takes off the '/' that the constructor added before naming the directory to delete.
    juce::File (folder.substr (0, folder.size() - 1)).deleteRecursively();
}

void write_file (const std::string& filename, const Bytes& bytes)
{
    // Creates missing parent folders first, because an ofstream does not; names such as "a/b.bin"
    // inside a TempFolder then work.
    juce::File (filename).getParentDirectory().createDirectory();
    std::ofstream out (filename, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    ASSERT_TRUE (out.good()) << filename;
}

// A file that cannot be opened yields an empty result, the same as an empty file; use file_exists
// to tell them apart.
Bytes read_file (const std::string& filename)
{
    std::ifstream in (filename, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

bool file_exists (const std::string& filename)
{
    return juce::File (filename).existsAsFile();
}

// Lists files and folders of one level only, in the order the file system gives them. Sort the
// result before comparing it with a fixed list.
std::vector<std::string> folder_entries (const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), false, "*",
                                                             juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    return names;
}

void fill_encoder_style_set (VedudIzura::WavSet& set, const std::string& source_name, int midi_note,
                             const VedudIzura::Audio& model)
{
    set.name = source_name;
    set.short_name = source_name;
    VedudIzura::WavSetEntry entry;
    entry.midi_note = midi_note;
    entry.channel = 0;
    entry.velocity_range_min = 0;
    entry.velocity_range_max = 127;
    // The entry gets its own heap copy, so the caller's model may change or go away afterwards.
    // This function never deletes it; the pointer stays with the set.
    entry.audio = new VedudIzura::Audio (model);
    set.waves.push_back (entry);
}

} // namespace spectral_test
