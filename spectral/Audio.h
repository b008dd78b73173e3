#pragma once

#include "spectral/FileStatus.h"
#include "spectral/GenericIO.h"
#include "spectral/InstanceTracker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VedudIzura
{

// One analysed frame: sine partials (frequency codes relative to the model's fundamental,
// magnitude codes, optional phases) and the noise envelope (one idb code per mel band).
struct SpectralFrame
{
    std::vector<std::uint16_t> noise;
    std::vector<std::uint16_t> freqs;    // ifreq codes, non-decreasing
    std::vector<std::uint16_t> mags;     // idb codes, one per entry of freqs
    std::vector<std::uint16_t> phases;   // 2 pi / 65536 units, one per entry of freqs, or empty
    std::vector<float> debug_samples;    // analysis aids, not stored in files
    std::vector<float> original_fft;

    // Weighted estimate of the fundamental as a ratio from the strongest partials near
    // 1, 2 and 3 (n = 1..3 of them); 1.0 when nothing fits. The weight goes to *weight.
    double estimate_fundamental (int n, double* weight = nullptr) const;
    // Orders the partials by frequency code, magnitudes carried along; frames with phases stay as they are.
    void sort_by_frequency();
};

// One spectral model.
class Audio : private TrackedInstance<Audio>
{
public:
    // Plain enum, so the int field compares with its values directly.
    enum LoopType : int
    {
        None = 0,
        FrameForward = 1,
        FramePingPong = 2
    };

    float fundamental_freq = 0;
    float mix_freq = 0;
    float frame_size_ms = 0;
    float frame_step_ms = 0;
    int zeropad = 0;
    int loop_type = 0;
    int start = 0;
    int end = 0;
    int loop_start = 0;
    int loop_end = 0;
    int zero_values_at_start = 0;
    int sample_count = 0;
    std::vector<float> original_samples;
    float original_samples_norm_db = 0;
    int original_start = 0;
    int original_end = 0;
    int original_loop_start = 0;
    int original_loop_end = 0;
    std::vector<SpectralFrame> contents;

    Audio() = default;
    Audio (const Audio&) = default;
    Audio& operator= (const Audio&) = default;
    ~Audio() = default;

    // Loads ".sm" data. 1: no input, 2: not type "VedudIzura::Audio" version 140, 3: read error,
    // an event a model does not take, or a structure the decoder could not play.
    FileStatus load (GenericIn* input);
    FileStatus load (const std::string& filename);

    // Writes ".sm" data; a write error when the output did not take every byte.
    FileStatus save_to (GenericOut* output) const;
    // Saves through a temporary file, so a failed save leaves an older file unchanged.
    FileStatus save (const std::string& filename) const;

    // Corrections the encoder applies to a finished model (its codes only).
    static bool estimate_pitch_correction (const Audio& model, double& factor);
    static void scale_frequencies (Audio& model, double factor);
    static double average_energy (const Audio& model);
    static void normalize_energy (double energy, Audio& model);
    static float apply_gain (double gain, Audio& model);   // the new original_samples_norm_db

    static bool loop_type_name (int type, std::string& name);
    static bool parse_loop_type (const std::string& name, int& type);

    static InstanceCounter& instance_counter();

private:
    bool structure_is_playable() const;
};

} // namespace VedudIzura
