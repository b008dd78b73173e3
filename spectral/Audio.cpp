/*
 * Reads, checks and writes spectral models as tagged files, with helpers for one frame's partials
 * and for loop type names. load walks the reader's events in a single loop: the header section
 * fills the plain fields and sizes contents, then each frame section fills the next entry. The
 * header therefore has to come before the frames, and save_to writes them in that order. When the
 * events end, structure_is_playable decides whether the model is accepted. save runs save_to on a
 * temporary file and commits it only after a complete write.
 */
#include "spectral/Audio.h"

#include "spectral/SafeSave.h"
#include "spectral/TaggedFile.h"
#include "spectral/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace VedudIzura
{

namespace
{
[[maybe_unused]] InstanceCounter* const registered_counter = &Audio::instance_counter();

const char* const audio_type = "VedudIzura::Audio";
// load accepts this number only and save_to writes it, so after a change here, files saved with
// the old value come back as invalid format.
constexpr int audio_version = 140;

// Smallest frame section a file can hold: 'B' "frame" NUL 'E'.
constexpr size_t min_frame_section_bytes = 8;

// NaN differs from 0, so the second test alone would let it through; isfinite stops it, along with
// the infinities.
bool usable_rate (float value)
{
    return std::isfinite (value) && value != 0;
}

// Frame steps no encoder produces: a tiny one turns a note's time into frame indices beyond any
// integer, a huge one into a model of a handful of frames per hour.
constexpr float min_frame_step_ms = 0.1f;
constexpr float max_frame_step_ms = 1000.0f;
} // namespace

InstanceCounter& Audio::instance_counter()
{
    static InstanceCounter counter ("VedudIzura::Audio");
    return counter;
}

// ---------------------------------------------------------------- SpectralFrame

double SpectralFrame::estimate_fundamental (int n, double* weight) const
{
    // Only harmonics 1 to 3 have a window below. Any other n gives the neutral ratio 1.0 and
    // leaves *weight untouched.
    if (n < 1 || n > 3)
        return 1.0;

    const size_t partials = std::min (freqs.size(), mags.size());
    // The strongest partial with lo < ratio < hi; false when there is none with m > 0.
    auto strongest = [&] (float lo, float hi, float& ratio, float& mag) {
        // mag starts at 0 and has to be beaten, so silent partials never count and the first of
        // two equally strong ones is kept. ratio keeps its old value when nothing is found, so it
        // is used only after a true result.
        bool found = false;
        mag = 0;
        for (size_t k = 0; k < partials; k++)
        {
            const float r = ifreq_decode (freqs[k]);
            const float m = idb_decode (mags[k]);
            if (r > lo && r < hi && m > mag)
            {
                ratio = r;
                mag = m;
                found = true;
            }
        }
        return found;
    };

    // Each harmonic found votes with its ratio divided by its number, weighted by its magnitude.
    // With n = 2, a partial at 1.01 of magnitude 1 and one at 2.04 of magnitude 0.5 give sum =
    // 1.01 + 1.02 * 0.5 = 1.52 and w = 1.5, so the result is about 1.013.
    double sum = 0, w = 0;
    float r = 0, m = 0;
    if (strongest (0.8f, 1.25f, r, m))
    {
        sum = double (r) * m;
        w = m;
    }
    if (n >= 2 && strongest (1.5f, 2.5f, r, m))
    {
        sum += double (r) * 0.5 * m;
        w += m;
    }
    if (n == 3 && strongest (2.5f, 3.5f, r, m))
    {
        sum += double (r) / 3 * m;
        w += m;
    }
    // The weight is the sum of the magnitudes used. A weight of 0 tells the fallback ratio 1.0
    // from a measured 1.0.
    if (weight != nullptr)
        *weight = w;
    return w > 0 ? sum / w : 1.0;
}

void SpectralFrame::sort_by_frequency()
{
    // Only frequencies and magnitudes are permuted below, so sorting a frame with phases would
    // pair them with the wrong partials.
    if (! phases.empty())
        return;
    const size_t n = std::min (freqs.size(), mags.size());
    // Sorting an index list gives one permutation to apply to both vectors. Codes 30, 10, 20 with
    // magnitudes 1, 2, 3 give the order 1, 2, 0, hence 10, 20, 30 with 2, 3, 1. The stable sort
    // keeps partials of equal frequency in their old order.
    std::vector<size_t> order (n);
    std::iota (order.begin(), order.end(), size_t (0));
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return freqs[a] < freqs[b]; });
    std::vector<std::uint16_t> f (n), m (n);
    for (size_t k = 0; k < n; k++)
    {
        f[k] = freqs[order[k]];
        m[k] = mags[order[k]];
    }
    std::copy (f.begin(), f.end(), freqs.begin());
    std::copy (m.begin(), m.end(), mags.begin());
}

// ---------------------------------------------------------------- loop types

bool Audio::loop_type_name (int type, std::string& name)
{
    switch (type)
    {
        case int (LoopType::None):          name = "loop-none"; return true;
        case int (LoopType::FrameForward):  name = "loop-frame-forward"; return true;
        case int (LoopType::FramePingPong): name = "loop-frame-ping-pong"; return true;
        default: return false;
    }
}

// The reverse of loop_type_name, so both must use the same strings. The match is exact, and type
// is written only on success.
bool Audio::parse_loop_type (const std::string& name, int& type)
{
    if (name == "loop-none")
        type = int (LoopType::None);
    else if (name == "loop-frame-forward")
        type = int (LoopType::FrameForward);
    else if (name == "loop-frame-ping-pong")
        type = int (LoopType::FramePingPong);
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- loading

bool Audio::structure_is_playable() const
{
    // The decoder divides by these and plays from these positions on the audio thread.
    if (! usable_rate (frame_step_ms) || ! usable_rate (mix_freq) || ! usable_rate (fundamental_freq))
        return false;
    // Both limits are allowed. At the 0.1 ms minimum, a one-hour note of 3,600,000 ms spans 36
    // million frames, which still fits an int.
    if (! (frame_step_ms >= min_frame_step_ms && frame_step_ms <= max_frame_step_ms))
        return false;
    // The leading zeros are part of the analysed samples.
    if (zero_values_at_start < 0 || zero_values_at_start > sample_count)
        return false;
    // Loop positions are frame indices, so both must be below the frame count; a looping model
    // without frames is therefore rejected. With other loop types the two fields are not checked.
    if (loop_type == int (LoopType::FrameForward) || loop_type == int (LoopType::FramePingPong))
    {
        const auto frames = std::int64_t (contents.size());
        if (loop_start < 0 || loop_start >= frames || loop_end < 0 || loop_end >= frames)
            return false;
    }
    // Each frequency needs a magnitude, while surplus magnitudes are tolerated. Phases are all or
    // nothing: none, or exactly one per frequency.
    for (const auto& frame : contents)
    {
        if (frame.mags.size() < frame.freqs.size())
            return false;
        if (! frame.phases.empty() && frame.phases.size() != frame.freqs.size())
            return false;
    }
    return true;
}

// Fields are stored as their events arrive and are not reset first, so a failed load can leave the
// model partly overwritten, and a header field absent from the file keeps its earlier value.
FileStatus Audio::load (GenericIn* input)
{
    using Event = TaggedFileReader::Event;

    if (input == nullptr)
        return FileStatus::no_such_file();

    TaggedFileReader reader (input);
    if (reader.file_type() != audio_type || reader.file_version() != audio_version)
        return FileStatus::invalid_format();

    std::string section;
    SpectralFrame* frame = nullptr;   // only set inside a "frame" section
    size_t frame_index = 0;

    for (;;)
    {
        const Event event = reader.event();
        const std::string& name = reader.event_name();

        switch (event)
        {
            case Event::End:
                // Relations between fields, such as a loop position beyond the last frame, can be
                // tested only once everything has been read.
                return structure_is_playable() ? FileStatus::success() : FileStatus::parse_error();

            case Event::SectionBegin:
                section = name;
                frame = nullptr;
                if (section == "frame")
                {
                    // contents has the size that frame_count gave it, so in a fresh model a frame
                    // section ahead of that field fails here too.
                    if (frame_index >= contents.size())   // more frame sections than frame_count
                        return FileStatus::parse_error();
                    frame = &contents[frame_index];
                }
                break;

            case Event::SectionEnd:
                if (section == "frame")
                {
                    frame_index++;
                    frame = nullptr;
                }
                section.clear();
                break;

            case Event::Int:
                if (section == "header")
                {
                    const int v = reader.event_int();
                    if (name == "zeropad") zeropad = v;
                    else if (name == "start") start = v;
                    else if (name == "end") end = v;
                    else if (name == "loop_start") loop_start = v;
                    else if (name == "loop_end") loop_end = v;
                    else if (name == "loop_type") loop_type = v;
                    else if (name == "zero_values_at_start") zero_values_at_start = v;
                    else if (name == "sample_count") sample_count = v;
                    else if (name == "original_start") original_start = v;
                    else if (name == "original_end") original_end = v;
                    else if (name == "original_loop_start") original_loop_start = v;
                    else if (name == "original_loop_end") original_loop_end = v;
                    else if (name == "frame_count")
                    {
                        // Every counted frame needs a section in what is left of the input.
                        if (v < 0 || size_t (v) > reader.bytes_left() / min_frame_section_bytes)
                            return FileStatus::parse_error();
                        // With 80 bytes left, a count of 10 passes and 11 does not, so the
                        // allocation stays in proportion to the input. frame is null during the
                        // header section, so resizing leaves no pointer into the old storage.
                        contents.clear();
                        contents.resize (size_t (v));
                        frame_index = 0;
                    }
                    else
                        std::printf ("unhandled int %s %s\n", section.c_str(), name.c_str());
                }
                break;

            case Event::Float:
                if (section == "header")
                {
                    const float v = reader.event_float();
                    if (name == "mix_freq") mix_freq = v;
                    else if (name == "frame_size_ms") frame_size_ms = v;
                    else if (name == "frame_step_ms") frame_step_ms = v;
                    else if (name == "fundamental_freq") fundamental_freq = v;
                    else if (name == "original_samples_norm_db") original_samples_norm_db = v;
                    else
                        std::printf ("unhandled float %s  %s\n", section.c_str(), name.c_str());
                }
                break;

            case Event::FloatBlock:
                if (section == "header")
                {
                    if (name == "original_samples")
                        original_samples = reader.event_float_block();
                    else
                        std::printf ("unhandled float block %s  %s\n", section.c_str(), name.c_str());
                }
                break;

            case Event::Uint16Block:
            {
                if (frame == nullptr)   // a block outside a frame has nowhere to go
                    return FileStatus::parse_error();
                const auto& block = reader.event_uint16_block();
                if (name == "freqs")
                {
                    // Looks for a neighbouring pair that falls: 100, 200, 200 passes, while 200,
                    // 100 does not.
                    if (std::adjacent_find (block.begin(), block.end(), std::greater<std::uint16_t>()) != block.end())
                    {
                        std::printf ("frequency data is not sorted, can't play file\n");
                        return FileStatus::parse_error();
                    }
                    frame->freqs.insert (frame->freqs.end(), block.begin(), block.end());
                }
                else if (name == "mags")
                    frame->mags.insert (frame->mags.end(), block.begin(), block.end());
                else if (name == "phases")
                    frame->phases.insert (frame->phases.end(), block.begin(), block.end());
                else if (name == "noise")
                    frame->noise.insert (frame->noise.end(), block.begin(), block.end());
                else
                    std::printf ("unhandled int16 block %s %s\n", section.c_str(), name.c_str());
                break;
            }

            case Event::None:
            case Event::Error:
            case Event::Bool:
            case Event::String:
            case Event::Blob:
            case Event::BlobRef:
                return FileStatus::parse_error();
        }
        reader.next_event();
    }
}

FileStatus Audio::load (const std::string& filename)
{
    auto input = GenericIn::open (filename);
    if (input == nullptr)
        return FileStatus::no_such_file();
    return load (input.get());
}

// ---------------------------------------------------------------- saving

FileStatus Audio::save_to (GenericOut* output) const
{
    TaggedFileWriter writer (output, audio_type, audio_version);
    if (! writer.is_open())
        return FileStatus::no_such_file();

    writer.begin_section ("header");
    writer.write_float ("mix_freq", mix_freq);
    writer.write_float ("frame_size_ms", frame_size_ms);
    writer.write_float ("frame_step_ms", frame_step_ms);
    writer.write_float ("fundamental_freq", fundamental_freq);
    writer.write_float ("original_samples_norm_db", original_samples_norm_db);
    writer.write_int ("zeropad", zeropad);
    writer.write_int ("start", start);
    writer.write_int ("end", end);
    writer.write_int ("loop_type", loop_type);
    writer.write_int ("loop_start", loop_start);
    writer.write_int ("loop_end", loop_end);
    writer.write_int ("zero_values_at_start", zero_values_at_start);
    // frame_count has to precede the first frame section, because load sizes contents from it and
    // rejects frames beyond that size.
    writer.write_int ("frame_count", int (contents.size()));
    writer.write_int ("sample_count", sample_count);
    writer.write_int ("original_start", original_start);
    writer.write_int ("original_end", original_end);
    writer.write_int ("original_loop_start", original_loop_start);
    writer.write_int ("original_loop_end", original_loop_end);
    writer.write_float_block ("original_samples", original_samples);
    writer.end_section();

    for (const auto& frame : contents)
    {
        writer.begin_section ("frame");
        writer.write_uint16_block ("noise", frame.noise);
        writer.write_uint16_block ("freqs", frame.freqs);
        writer.write_uint16_block ("mags", frame.mags);
        writer.write_uint16_block ("phases", frame.phases);
        writer.end_section();
    }
    // The single write calls above are not checked; the result of the whole save comes from
    // finish.
    return writer.finish() ? FileStatus::success() : FileStatus::write_error();
}

FileStatus Audio::save (const std::string& filename) const
{
    SafeFileOutput file (filename);
    if (! file.is_open())
    {
        std::fprintf (stderr, "error: can't open output file '%s'.\n", filename.c_str());
        return FileStatus::no_such_file();
    }
    const FileStatus written = save_to (file.output());
    if (! written.ok())
        return written;   // the temporary file is removed, the target stays as it was
    return file.commit();
}

} // namespace VedudIzura
