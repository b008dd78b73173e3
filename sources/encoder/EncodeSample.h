#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace VedudIzura
{

class Encoder;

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

// What one encoding leaves for the next encoding of the same sample. The pitch detection reads
// nothing but the values, their layout and rate, and the analysis nothing more than those and
// the root frequency: the markers, the loop and Normalize come after it. So an encoding of the
// same values after such an edit starts from the last one's answer and frames, and writes the
// same set a whole encoding would. Another sample replaces what is kept. One encoding at a time
// uses it.
struct EncodingReuse
{
    std::vector<float> samples;   // as they were given
    int n_channels = 0;
    float mix_freq = 0;
    bool detected = false;        // detection holds the pitch detection's answer (not one cut short)
    double detection = -1;
    float f0 = 0;                 // the root frequency of the frames
    std::shared_ptr<Encoder> frames;   // the analysed frames, none when no analysis ended
};

// Encodes a sample (interleaved frames of n_channels values, markers in sample frames) into a
// one-wave sample set at path, the model embedded. note_out holds the root note to assume (0 to
// 127, else 69) and receives the wave's note before the analysis starts (-1 when a detection
// fails); volume_out receives the normalisation level in dB when normalize is set and the
// encoding completes. Runs on the caller's thread; cancel is polled between and inside the
// stages (an empty one never stops), and once before the model is built from reused frames.
// reuse, when given, is read and updated as above. Refused input is reported on standard error.
EncodeResult encode_sample (std::span<const float> samples, int n_channels, float mix_freq, int bit_depth,
                            int start, int end, int loop_type, int loop_start, int loop_end,
                            bool normalize, float& volume_out, bool auto_pitch,
                            const std::string& name, const std::string& path, int& note_out,
                            std::function<bool()> cancel, EncodingReuse* reuse = nullptr);

} // namespace VedudIzura
