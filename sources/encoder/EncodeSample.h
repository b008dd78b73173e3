#pragma once

#include <functional>
#include <span>
#include <string>

namespace VedudIzura
{

enum class EncodeResult
{
    Written,     // the set is on disk
    Cancelled,   // the cancel check answered true; no file was written
    Failed       // refused input, a failed save or no memory; no file was written
};

// Sample rates the encoder takes, in Hz.
constexpr float min_encoder_rate = 8000.0f;
constexpr float max_encoder_rate = 384000.0f;

// How many threads an encoding works on, the calling one included: 0 (the default) for one per
// core. Applies to encodings that start afterwards; the written set does not depend on it.
void set_encoder_threads (int count);
int encoder_threads();

// Encodes a sample (interleaved frames of n_channels values, markers in sample frames) into a
// one-wave sample set at path, the model embedded. note_out holds the root note to assume (0 to
// 127, else 69) and receives the wave's note before the analysis starts (-1 when a detection
// fails); volume_out receives the normalisation level in dB when normalize is set and the
// encoding completes. Runs on the caller's thread; cancel is polled between and inside the
// stages (an empty one never stops). Refused input is reported on standard error.
EncodeResult encode_sample (std::span<const float> samples, int n_channels, float mix_freq, int bit_depth,
                            int start, int end, int loop_type, int loop_start, int loop_end,
                            bool normalize, float& volume_out, bool auto_pitch,
                            const std::string& name, const std::string& path, int& note_out,
                            std::function<bool()> cancel);

} // namespace VedudIzura
