#pragma once

#include <map>

namespace VedudIzura
{

struct FFTPlan;

// A cache of real-transform plans by size. Belongs to one thread at a time; separate
// objects need no locking. Destroying it destroys its plans.
struct FFT
{
    FFT() = default;
    FFT (const FFT&) = delete;
    FFT& operator= (const FFT&) = delete;
    ~FFT();

    std::map<int, FFTPlan*> plans;
};

// n + 2 floats, aligned for the transforms; contents unspecified.
float* fft_new_array (int n);
void fft_free_array (float* array);

// The plan for n, made on first use; null when n is not an even size of at least 2.
FFTPlan* fft_plan_for_size (FFT& fft, int n);

// Forward real transform of n floats, unscaled. Output layout (n floats): out[0] the DC value,
// out[1] the Nyquist value, out[2k] and out[2k + 1] the real and imaginary part of bin k.
// When scratch_size < n the scratch is replaced by a new array of n floats (the old one freed)
// and scratch_size becomes n; the returned pointer is the scratch to keep for the next call.
float* fft_forward_real (FFT& fft, int n, const float* in, float* out, float* scratch, int& scratch_size);

// Inverse of the layout above into n floats, unscaled (inverse of forward gives n times the
// input). The input is left unchanged; scratch may be null.
void fft_inverse_real (FFT& fft, int n, const float* in, float* out, float* scratch);

// Destroys every plan of the object and empties its map.
void fft_cleanup (FFT& fft);

} // namespace VedudIzura
