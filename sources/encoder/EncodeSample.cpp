/*
 * Turns one sample into a sample set on disk and reports the outcome as an EncodeResult. The root
 * note is settled first; the frames are then analysed for it or taken from the reuse record; loop,
 * markers, tuning and normalisation go into the model built from them, and the save comes last.
 * Reuse rests on that order: what depends on markers or Normalize happens after the frames are
 * stored. The thread count is process-wide state, read when an encoding starts its pool.
 */
#include "sources/encoder/EncodeSample.h"

#include "sources/encoder/Encoder.h"
#include "sources/encoder/EncoderPool.h"
#include "sources/encoder/EncoderSettings.h"
#include "sources/encoder/ModelCorrection.h"
#include "sources/encoder/PitchDetection.h"
#include "sources/encoder/SampleData.h"

#include "spectral/Utils.h"
#include "spectral/WavSet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>

namespace VedudIzura
{

namespace
{
constexpr int default_note = 69;

// Atomic because it can be set while an encoding on another thread reads it; 0 stands for one
// thread per core.
std::atomic<int> thread_setting { 0 };

bool input_is_usable (int n_channels, float mix_freq)
{
    if (! std::isfinite (mix_freq) || mix_freq < min_encoder_rate || mix_freq > max_encoder_rate)
    {
        std::fprintf (stderr, "error: can't encode at a sample rate of %g Hz (%g to %g Hz)\n",
                      double (mix_freq), double (min_encoder_rate), double (max_encoder_rate));
        return false;
    }
    if (n_channels < 1)
    {
        std::fprintf (stderr, "error: can't encode a sample with %d channels\n", n_channels);
        return false;
    }
    return true;
}

// An existing file without write permission stays as it is, whoever runs the encoder.
bool target_is_read_only (const std::string& path)
{
    std::error_code ec;
    // The path is UTF-8. A file that does not exist or cannot be queried does not count as
    // read-only and is left to the save.
    const auto status = std::filesystem::status (std::filesystem::path (std::u8string (path.begin(), path.end())), ec);
    if (ec || ! std::filesystem::is_regular_file (status))
        return false;
    return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool same_sample (const EncodingReuse& reuse, std::span<const float> samples, int n_channels, float mix_freq)
{
    // Bytes are compared, not values: a NaN sample still matches itself, and 0 and -0 count as
    // different, so a match means identical input to the analysis.
    return reuse.n_channels == n_channels && reuse.mix_freq == mix_freq && reuse.samples.size() == samples.size()
        && (samples.empty() || std::memcmp (reuse.samples.data(), samples.data(), samples.size() * sizeof (float)) == 0);
}

// The model frame of a marker in sample frames, clamped to [0, highest].
int marker_frame (int position, float mix_freq, double leading_ms, float frame_step_ms, std::int64_t highest)
{
    // Sample position to milliseconds, plus the zeros put in front of the sample, then to frames.
    // With a 10 ms step and 34 ms of zeros, position 4800 at 48000 Hz is 100 + 34 = 134 ms, so
    // frame 13.
    const double frame = std::nearbyint ((double (position) * 1000 / double (mix_freq) + leading_ms) / double (frame_step_ms));
    return int (std::min (std::max (frame, 0.0), double (highest)));
}

void place_markers (Audio& model, float mix_freq, int start, int end, int loop_start, int loop_end)
{
    const double leading_ms = double (float (model.zero_values_at_start) / model.mix_freq) * 1000;
    const std::int64_t last = model.contents.empty() ? 0 : std::int64_t (model.contents.size()) - 1;

    model.start = marker_frame (start, mix_freq, leading_ms, model.frame_step_ms, last);
    model.end = marker_frame (end, mix_freq, leading_ms, model.frame_step_ms, last);
    model.loop_start = marker_frame (loop_start, mix_freq, leading_ms, model.frame_step_ms, last);
    // The loop end stays two frames before the last one. In a model of fewer than three frames
    // that limit is negative, which puts the end before the start and so turns the loop off below.
    model.loop_end = marker_frame (loop_end, mix_freq, leading_ms, model.frame_step_ms, last - 2);
    // A loop that ends before it starts would be played as no loop; store it as one.
    if (model.loop_end < model.loop_start)
        model.loop_type = Audio::None;

    model.original_start = start;
    model.original_end = end;
    model.original_loop_start = loop_start;
    model.original_loop_end = loop_end;
}
} // namespace

void set_encoder_threads (int count)
{
    thread_setting = std::max (count, 0);
}

int encoder_threads()
{
    const int count = thread_setting.load();
    return count > 0 ? count : int (std::max (1u, std::thread::hardware_concurrency()));
}

EncodeResult encode_sample (std::span<const float> samples, int n_channels, float mix_freq, int bit_depth,
                            int start, int end, int loop_type, int loop_start, int loop_end,
                            bool normalize, float& volume_out, bool auto_pitch,
                            const std::string& name, const std::string& path, int& note_out,
                            std::function<bool()> cancel, EncodingReuse* reuse)
{
    if (! input_is_usable (n_channels, mix_freq))
        return EncodeResult::Failed;

    try
    {
        init_tables();   // the codes decode through them
        const SampleData input (samples, n_channels, mix_freq, bit_depth);
        EncoderPool pool (encoder_threads());
        // A different sample empties the record, detection and frames included, before the new
        // values go in. A run cancelled after this leaves a record that fits the sample but has no
        // frames yet.
        if (reuse != nullptr && ! same_sample (*reuse, samples, n_channels, mix_freq))
        {
            *reuse = {};
            reuse->samples.assign (samples.begin(), samples.end());
            reuse->n_channels = n_channels;
            reuse->mix_freq = mix_freq;
        }

        // The assumed note also serves a failed detection: f0 keeps its frequency for the analysis
        // while the wave is written with note -1.
        int note = note_out >= 0 && note_out <= 127 ? note_out : default_note;
        float f0 = note_to_freq (note);
        if (auto_pitch)
        {
            double detected = -1;
            if (reuse != nullptr && reuse->detected)
                detected = reuse->detection;
            else
            {
                // Latched, because detect_pitch returns a number either way: a stop that was
                // answered once must not pass for a detection.
                bool asked_to_stop = false;
                detected = detect_pitch (input, [&] { return asked_to_stop = asked_to_stop || (cancel && cancel()); }, &pool);
                // Nothing after the detection is wanted any more: the editor is waiting for this run to end.
                if (asked_to_stop)
                {
                    note_out = -1;
                    return EncodeResult::Cancelled;
                }
                if (reuse != nullptr)
                {
                    reuse->detected = true;
                    reuse->detection = detected;
                }
            }
            if (detected < 0)
            {
                std::fprintf (stderr, "pitch detection failed\n");
                note = -1;
            }
            else
            {
                note = std::clamp (int (std::nearbyint (detected)), 0, 127);
                f0 = note_to_freq (note);
            }
            print_formatted ("Detected midi note %.2f, rounded to %d, fundamental frequency %.2f.\n", detected, note, double (f0));
        }
        note_out = note;

        std::shared_ptr<Encoder> encoder;
        // The frames depend on the root frequency through the settings, so they are taken over
        // only for exactly the same f0. A changed note leads to a new analysis that replaces them.
        if (reuse != nullptr && reuse->frames != nullptr && reuse->f0 == f0)
        {
            if (cancel && cancel())
                return EncodeResult::Cancelled;
            encoder = reuse->frames;
        }
        else
        {
            EncoderSettings settings;
            settings.setup (input, f0);
            std::string window = EncoderSettings::default_window;
            settings.get_string ("window", window);
            settings.window = make_window (window, settings.frame_size, settings.block_size);
            settings.set_cancel_function (cancel);

            encoder = std::make_shared<Encoder> (settings);
            encoder->pool = &pool;
            // Channel 0 alone is analysed, with one refinement pass and partial tracking. On a
            // cancel the record keeps any older frames together with their own f0.
            if (! encoder->encode (input, 0, 1, true))
                return EncodeResult::Cancelled;
            if (reuse != nullptr)
            {
                // The model needs no more than the partials and the noise of each frame.
                encoder->pool = nullptr;
                // The pool dies with this call and the cancel function may refer to things that do
                // too, but the encoder lives on in the record, so it must hold neither.
                encoder->settings.set_cancel_function ({});
                for (auto& frame : encoder->frames)
                    std::vector<float>().swap (frame.frame_samples);
                reuse->frames = encoder;
                reuse->f0 = f0;
            }
        }

        encoder->set_loop (loop_type, loop_start, loop_end);
        std::unique_ptr<Audio> model (encoder->create_audio());
        encoder.reset();

        // Must follow create_audio, which stores the loop in sample frames; this overwrites it in
        // model frames.
        place_markers (*model, mix_freq, start, end, loop_start, loop_end);
        if (auto_pitch)
            tune_fundamental (*model);
        if (normalize)
        {
            normalize_volume (*model);
            volume_out = model->original_samples_norm_db;
        }

        WavSet set;
        set.name = name;
        set.short_name = name;
        WavSetEntry wave;
        wave.midi_note = note;
        set.waves.push_back (wave);
        // Released after push_back, which may throw: until then the unique_ptr still frees the
        // audio.
        set.waves.back().audio = model.release();   // the set owns the model from here on

        if (target_is_read_only (path))
        {
            std::fprintf (stderr, "error: can't replace read-only file '%s'.\n", path.c_str());
            return EncodeResult::Failed;
        }
        return set.save (path, true).ok() ? EncodeResult::Written : EncodeResult::Failed;
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf (stderr, "error: not enough memory to encode '%s'\n", path.c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "error: encoding '%s' failed: %s\n", path.c_str(), e.what());
    }
    catch (...)
    {
        std::fprintf (stderr, "error: encoding '%s' failed\n", path.c_str());
    }
    return EncodeResult::Failed;
}

} // namespace VedudIzura
