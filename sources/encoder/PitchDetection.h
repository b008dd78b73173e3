#pragma once

#include "sources/encoder/SampleData.h"

#include "spectral/FFT.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace VedudIzura
{

class EncoderPool;

struct SegmentPeak
{
    double freq = 0;    // Hz
    double mag = 0;     // linear amplitude
    double phase = 0;   // radians at the segment's first sample
};

// The state of one per-position fundamental estimate (two-way mismatch).
struct FundamentalSearch
{
    double fmax = 0;
    std::vector<SegmentPeak> peaks;   // ascending frequency
    double amax = 0;
    double best_error = 1e300;
    double best_freq = 0;

    // True when the candidate beat the best so far (ties keep the earlier one).
    bool try_candidate (double freq);

private:
    // Per peak, what every candidate's error needs: amplitude / amax and freq^-0.5.
    std::vector<double> relative, weight;
    std::vector<double> harmonic_weight;   // h^-0.5 for h = 1, 2, ...

};

// The plan cache and arrays that the transforms of one detection share, so that every segment
// size is planned once.
struct SegmentTransform
{
    SegmentTransform() = default;
    ~SegmentTransform();
    SegmentTransform (const SegmentTransform&) = delete;
    SegmentTransform& operator= (const SegmentTransform&) = delete;

    // Arrays for a transform of n values (throws std::bad_alloc when they cannot be had).
    void reserve (int n);

    FFT fft;
    float* in = nullptr;
    float* out = nullptr;
    float* scratch = nullptr;
    int capacity = 0;
    int scratch_size = 0;
};

// The spectral peaks of n values x under window w, in ascending frequency.
std::vector<SegmentPeak> find_segment_peaks (SegmentTransform& transform, double rate, const float* x, const float* w, size_t n);
std::vector<SegmentPeak> find_segment_peaks (double rate, const std::vector<float>& x, const std::vector<float>& w);

// (frequency, error) of the best fundamental for a peak list; (-1, -1) for an empty list.
std::pair<double, double> estimate_frame_fundamental (const std::vector<SegmentPeak>& peaks);

// A fractional MIDI note for a one-channel record, negative when nothing could be estimated or
// the cancel check answered true. The positions of the analysis are spread over the pool's
// threads where there is one; the cancel check is asked on the calling thread only.
double estimate_note (const SampleData& mono, const std::function<bool()>& cancel, EncoderPool* pool = nullptr);

// The same for any record: the channels are appended one after another, not mixed.
double detect_pitch (const SampleData& input, std::function<bool()> cancel, EncoderPool* pool = nullptr);

} // namespace VedudIzura
