/*
 * Checks the real FFT and its inverse against known signals, a direct DFT and each other. A
 * spectrum of n floats is packed: slot 0 holds DC, slot 1 the Nyquist value, and slots 2k and 2k +
 * 1 the real and imaginary part of bin k. Neither direction scales, so a round trip returns n
 * times the input. The forward call takes a scratch array and its size, may replace it, and
 * returns the one that the caller must free in the end. Plans are cached in the FFT object, one
 * per size.
 */
#include "spectral/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace VedudIzura;

namespace
{
// FFT arrays released at scope end.
struct Array
{
    explicit Array (int size) : n (size), data (fft_new_array (size)) {}
    ~Array() { fft_free_array (data); }
    // A copy would free the same array a second time.
    Array (const Array&) = delete;
    float& operator[] (int i) { return data[i]; }
    int n;
    float* data;
};

std::vector<float> random_signal (int n, unsigned seed)
{
    // A fixed seed repeats the same signal, so a failure can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// The packed spectrum by a direct double-precision DFT (negative exponent).
std::vector<double> naive_packed_dft (const std::vector<float>& x)
{
    const int n = int (x.size());
    std::vector<double> c (static_cast<size_t> (n)), s (static_cast<size_t> (n));
    for (int i = 0; i < n; i++)
    {
        c[size_t (i)] = std::cos (2 * M_PI * i / n);
        s[size_t (i)] = std::sin (2 * M_PI * i / n);
    }
    std::vector<double> out (static_cast<size_t> (n));
    for (int k = 0; k <= n / 2; k++)
    {
        double re = 0, im = 0;
        size_t idx = 0;
        for (int j = 0; j < n; j++)
        {
            re += x[size_t (j)] * c[idx];
            im -= x[size_t (j)] * s[idx];
            // idx is j * k modulo n, kept up by addition. Since k is at most n / 2, one
            // subtraction is enough to bring it back into the table, and the angles never grow
            // large enough to lose precision.
            idx += size_t (k);
            if (idx >= size_t (n))
                idx -= size_t (n);
        }
        // For real input the imaginary parts of bins 0 and n / 2 are zero, so the Nyquist value
        // can take slot 1. With n = 8, bins 1 to 3 fill slots 2 to 7; writing bin 4 in the normal
        // way would run past the end.
        if (k == 0)
            out[0] = re;
        else if (k == n / 2)
            out[1] = re;
        else
        {
            out[size_t (2 * k)] = re;
            out[size_t (2 * k + 1)] = im;
        }
    }
    return out;
}

std::vector<float> forward (FFT& fft, const std::vector<float>& x)
{
    const int n = int (x.size());
    Array in (n), out (n);
    std::copy (x.begin(), x.end(), in.data);
    int scratch_size = 0;
    // With no scratch given, the call allocates one and returns it, so it has to be freed here
    // even though it isn't reused.
    float* scratch = fft_forward_real (fft, n, in.data, out.data, nullptr, scratch_size);
    fft_free_array (scratch);
    return std::vector<float> (out.data, out.data + n);
}
} // namespace

TEST (FFT, ConstantSignalGoesToDcOnly)
{
    FFT fft;
    const std::vector<float> ones (32, 1.0f);
    const auto spectrum = forward (fft, ones);
    EXPECT_FLOAT_EQ (spectrum[0], 32.0f);
    for (int i = 1; i < 32; i++)
        EXPECT_NEAR (spectrum[size_t (i)], 0.0f, 1e-5f) << "slot " << i;

    Array in (32), out (32);
    std::copy (spectrum.begin(), spectrum.end(), in.data);
    fft_inverse_real (fft, 32, in.data, out.data, nullptr);
    // A DC value of 32 comes back as 32 everywhere, which is n times the original 1.
    for (int i = 0; i < 32; i++)
        EXPECT_NEAR (out[i], 32.0f, 1e-4f);
}

TEST (FFT, AlternatingSignalGoesToNyquistSlot)
{
    FFT fft;
    for (int n : { 32, 64, 256 })
    {
        std::vector<float> x (static_cast<size_t> (n));
        // The sign changes at each sample, the fastest change that n samples can hold. All terms
        // add up in bin n / 2, giving n in slot 1.
        for (int i = 0; i < n; i++)
            x[size_t (i)] = i % 2 == 0 ? 1.0f : -1.0f;
        const auto spectrum = forward (fft, x);
        EXPECT_NEAR (spectrum[1], float (n), 1e-4f);
        for (int i = 0; i < n; i++)
            EXPECT_NEAR (spectrum[size_t (i)], i == 1 ? float (n) : 0.0f, 1e-4f) << "n " << n << " slot " << i;
    }
}

TEST (FFT, InverseOfForwardIsNTimesInput)
{
    FFT fft;
    for (int n : { 32, 1024, 4096 })
    {
        const auto x = random_signal (n, unsigned (n));
        Array in (n), spectrum (n), back (n);
        std::copy (x.begin(), x.end(), in.data);
        int scratch_size = 0;
        float* scratch = fft_forward_real (fft, n, in.data, spectrum.data, nullptr, scratch_size);
        // The inverse borrows the scratch of the forward call and doesn't take it over, so it is
        // freed once, below.
        fft_inverse_real (fft, n, spectrum.data, back.data, scratch);
        fft_free_array (scratch);

        // Error relative to the largest value of n * x: single precision keeps it near 1e-6.
        double max_error = 0, peak = 0;
        for (int i = 0; i < n; i++)
        {
            const double expected = double (n) * x[size_t (i)];
            max_error = std::max (max_error, std::abs (back[i] - expected));
            peak = std::max (peak, std::abs (expected));
            EXPECT_EQ (in[i], x[size_t (i)]);   // the forward transform keeps its input
        }
        const double max_rel = max_error / peak;
        EXPECT_LT (max_rel, 1e-5) << "n " << n;
    }
}

TEST (FFT, PackedOutputMatchesDirectDft)
{
    FFT fft;
    for (int n : { 16, 8192 })
    {
        const auto x = random_signal (n, 7);
        const auto got = forward (fft, x);
        const auto want = naive_packed_dft (x);
        // Rounding error grows with the size, so the limit follows its square root: 0.0004 for n =
        // 16 and about 0.009 for 8192.
        const double tolerance = 1e-5 * std::sqrt (double (n)) * 10;
        for (int i = 0; i < n; i++)
            ASSERT_NEAR (got[size_t (i)], want[size_t (i)], tolerance) << "n " << n << " slot " << i;
    }
}

TEST (FFT, UnalignedAndInPlaceArraysGiveTheSameResult)
{
    FFT fft;
    const int n = 64;
    const auto x = random_signal (n, 3);
    const auto reference = forward (fft, x);

    // Arrays one float off FFTW's alignment, and in == out.
    Array big_in (n + 2), big_out (n + 2);
    // The two spare floats make room for the shift by one.
    std::copy (x.begin(), x.end(), big_in.data + 1);
    int scratch_size = 0;
    float* scratch = fft_forward_real (fft, n, big_in.data + 1, big_out.data + 1, nullptr, scratch_size);
    for (int i = 0; i < n; i++)
        EXPECT_FLOAT_EQ (big_out[i + 1], reference[size_t (i)]);

    Array same (n);
    std::copy (x.begin(), x.end(), same.data);
    // The scratch from the call above is passed in again, and the returned pointer replaces it in
    // case it was exchanged.
    scratch = fft_forward_real (fft, n, same.data, same.data, scratch, scratch_size);
    for (int i = 0; i < n; i++)
        EXPECT_FLOAT_EQ (same[i], reference[size_t (i)]);

    // The inverse keeps its input and writes no more than n floats, wherever they lie.
    std::vector<float> spectrum (reference);
    // The output starts at index 1, so its 64 floats end at index 64. The -7 at index 0 and at 65
    // show whether anything was written outside.
    std::vector<float> out (size_t (n) + 3, -7.0f);
    fft_inverse_real (fft, n, spectrum.data(), out.data() + 1, nullptr);
    EXPECT_EQ (spectrum, reference);
    EXPECT_EQ (out[0], -7.0f);
    EXPECT_EQ (out[size_t (n) + 1], -7.0f);
    for (int i = 0; i < n; i++)
        EXPECT_NEAR (out[size_t (i) + 1], n * x[size_t (i)], 1e-3f);

    // This array still holds the spectrum from the in-place forward transform, so the whole round
    // trip happens in one array.
    fft_inverse_real (fft, n, same.data, same.data, nullptr);
    for (int i = 0; i < n; i++)
        EXPECT_NEAR (same[i], n * x[size_t (i)], 1e-3f);
    fft_free_array (scratch);
}

TEST (FFT, ScratchIsReplacedOnlyWhenTooSmall)
{
    FFT fft;
    Array in (256), out (256);
    for (int i = 0; i < 256; i++)
        in[i] = float (i % 7);

    int scratch_size = 0;
    float* scratch = fft_forward_real (fft, 256, in.data, out.data, nullptr, scratch_size);
    ASSERT_NE (scratch, nullptr);
    EXPECT_EQ (scratch_size, 256);

    // Size 128 fits into the scratch made for 256, so the pointer comes back unchanged and the
    // recorded size doesn't shrink.
    float* again = fft_forward_real (fft, 128, in.data, out.data, scratch, scratch_size);
    EXPECT_EQ (again, scratch);
    EXPECT_EQ (scratch_size, 256);

    // A larger size replaces (and frees) the old scratch.
    Array in512 (512), out512 (512);
    std::fill (in512.data, in512.data + 512, 0.25f);
    // From here on scratch is a dangling pointer, and only bigger may be used or freed.
    float* bigger = fft_forward_real (fft, 512, in512.data, out512.data, scratch, scratch_size);
    ASSERT_NE (bigger, nullptr);
    EXPECT_EQ (scratch_size, 512);
    // DC is the sum of the input: 512 * 0.25 = 128.
    EXPECT_FLOAT_EQ (out512[0], 128.0f);
    fft_free_array (bigger);
}

TEST (FFT, PlansAreMadeOncePerSizeAndCleanedUp)
{
    FFT fft;
    FFTPlan* p32 = fft_plan_for_size (fft, 32);
    ASSERT_NE (p32, nullptr);
    EXPECT_EQ (fft_plan_for_size (fft, 32), p32);
    EXPECT_NE (fft_plan_for_size (fft, 64), nullptr);
    // Asking twice for 32 added only one entry, next to the one for 64.
    EXPECT_EQ (fft.plans.size(), 2u);
    EXPECT_EQ (fft_plan_for_size (fft, 31), nullptr);   // the packed layout needs an even size
    // This empties the cache, so p32 must not be used after it. The last check only asks for a new
    // plan.
    fft_cleanup (fft);
    EXPECT_TRUE (fft.plans.empty());
    EXPECT_NE (fft_plan_for_size (fft, 32), nullptr);   // usable again after a clean-up
}

// Every thread plans and transforms with its own plan cache at the same time; the planner
// is shared inside FFTW and must be made thread safe.
TEST (FFTConcurrency, PlanningFromSeveralThreads)
{
    constexpr int thread_count = 6;
    std::vector<std::thread> threads;
    // Each thread writes only its own counter and the vector never changes its size, so no lock is
    // needed.
    std::vector<int> failures (thread_count, 0);

    for (int t = 0; t < thread_count; t++)
        threads.emplace_back ([t, &failures] {
            for (int round = 0; round < 3; round++)
            {
                // A new cache in each round forces the plans to be made again, which keeps the
                // threads busy in the planner.
                FFT fft;
                for (int n : { 32, 64, 96, 128, 512, 1024, 2048 })
                {
                    // The shift of 0, 32 or 64 makes threads plan different sizes at the same
                    // time: thread 1 in round 1 turns 32 into 96.
                    const int size = n + 32 * ((t + round) % 3);
                    auto x = random_signal (size, unsigned (t * 100 + round));
                    Array in (size), spectrum (size), back (size);
                    std::copy (x.begin(), x.end(), in.data);
                    int scratch_size = 0;
                    float* scratch = fft_forward_real (fft, size, in.data, spectrum.data, nullptr, scratch_size);
                    fft_inverse_real (fft, size, spectrum.data, back.data, scratch);
                    fft_free_array (scratch);
                    // Wrong samples are only counted here and reported by the main thread. The
                    // loop stops at the first one, so a transform adds at most one failure, and
                    // the limit grows with the size because the result is scaled by it.
                    for (int i = 0; i < size; i++)
                        if (std::abs (back[i] - size * x[size_t (i)]) > 1e-3f * size)
                        {
                            failures[size_t (t)]++;
                            break;
                        }
                }
            }
        });
    // The counters may be read only once all threads have finished.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < thread_count; t++)
        EXPECT_EQ (failures[size_t (t)], 0) << "thread " << t;
}
